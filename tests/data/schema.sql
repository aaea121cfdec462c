-- user_version 51

CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

-- index sqlite_autoindex_settings_1 on settings

CREATE TABLE owner (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  shop_name TEXT NOT NULL DEFAULT '',
  owner_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL DEFAULT '',
  upi_id TEXT NOT NULL DEFAULT '',
  logo_path TEXT NOT NULL DEFAULT '',
  gst_type TEXT NOT NULL DEFAULT '',
  gstin TEXT NOT NULL DEFAULT '',
  gst_default_rate REAL NOT NULL DEFAULT 0,
  gst_bill_default INTEGER NOT NULL DEFAULT 0,
  gst_exclusive INTEGER NOT NULL DEFAULT 0,
  round_off INTEGER NOT NULL DEFAULT 1,
  show_mrp INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  name TEXT NOT NULL,
  variant TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '',
  aliases TEXT NOT NULL DEFAULT '',
  barcode TEXT NOT NULL DEFAULT '',
  sku TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'Pcs',
  price_paise INTEGER NOT NULL DEFAULT 0,
  mrp_paise INTEGER NOT NULL DEFAULT 0,
  purchase_price_paise INTEGER NOT NULL DEFAULT 0,
  gst_rate REAL NOT NULL DEFAULT -1, -- -1: the shop's default rate
  hsn TEXT NOT NULL DEFAULT '',
  stock REAL NOT NULL DEFAULT 0,
  min_stock_alert REAL NOT NULL DEFAULT 5,
  track_stock INTEGER NOT NULL DEFAULT 0,
  loose INTEGER NOT NULL DEFAULT 0,
  discount_value REAL NOT NULL DEFAULT 0,
  discount_type TEXT NOT NULL DEFAULT 'PERCENTAGE',
  pin_rank INTEGER NOT NULL DEFAULT 0, -- above 0: a quick item
  use_count INTEGER NOT NULL DEFAULT 0,
  last_used INTEGER NOT NULL DEFAULT 0,
  image_url TEXT NOT NULL DEFAULT '',
  is_available_online INTEGER NOT NULL DEFAULT 1,
  -- fashion: a style's variants
  style_id INTEGER,
  size TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '',
  brand TEXT NOT NULL DEFAULT '',
  season TEXT NOT NULL DEFAULT '',
  is_deleted INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  device_id TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL DEFAULT ''
, restore_stock_opening REAL, base_profile TEXT, profile_at INTEGER NOT NULL DEFAULT 0);

-- index sqlite_autoindex_items_1 on items

CREATE TABLE sqlite_sequence(name,seq);

CREATE TABLE customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  phone TEXT UNIQUE, -- NULL for no number; deleted rows hold a unique tag
  address TEXT NOT NULL DEFAULT '',
  udhaar_paise INTEGER NOT NULL DEFAULT 0, -- above 0: the customer owes
  paid_paise INTEGER NOT NULL DEFAULT 0,
  last_visit INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL DEFAULT 0,
  bill_count INTEGER NOT NULL DEFAULT 0,
  price_level TEXT NOT NULL DEFAULT '',
  is_deleted INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  device_id TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL DEFAULT ''
, profile_dirty INTEGER NOT NULL DEFAULT 0, referred_by INTEGER, profile_at INTEGER NOT NULL DEFAULT 0, dues_stale INTEGER NOT NULL DEFAULT 0, base_name TEXT, base_phone TEXT, base_address TEXT, base_deleted INTEGER, restore_opening_paise INTEGER, restore_opening_paid_paise INTEGER, restore_counted_until INTEGER, ledger_from INTEGER, ledger_offset INTEGER, dues_credit INTEGER);

-- index sqlite_autoindex_customers_1 on customers

-- index sqlite_autoindex_customers_2 on customers

CREATE TABLE bills (
  id INTEGER PRIMARY KEY AUTOINCREMENT, -- the hash chain orders bills by it
  cloud_id TEXT UNIQUE,
  timestamp INTEGER NOT NULL,
  customer_id INTEGER,
  bill_type TEXT NOT NULL DEFAULT 'SALE', -- SALE, RETURN, EXCHANGE; unused
  subtotal_paise INTEGER NOT NULL,
  item_discount_paise INTEGER NOT NULL DEFAULT 0,
  discount_paise INTEGER NOT NULL DEFAULT 0,
  gst_pricing TEXT NOT NULL DEFAULT '', -- '', INCL, EXCL
  taxable_paise INTEGER NOT NULL DEFAULT 0,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  tax_paise INTEGER NOT NULL DEFAULT 0,
  added_tax_paise INTEGER NOT NULL DEFAULT 0,
  round_off_paise INTEGER NOT NULL DEFAULT 0,
  total_paise INTEGER NOT NULL,
  amount_paid_paise INTEGER NOT NULL DEFAULT 0,
  balance_paise INTEGER NOT NULL DEFAULT 0,
  payment_mode TEXT NOT NULL, -- CASH, CARD, UPI, UDHAAR, SPLIT; a refund mode on returns
  payments_json TEXT NOT NULL DEFAULT '[]',
  cash_given_paise INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'completed',
  note TEXT NOT NULL DEFAULT '',
  gst_type TEXT NOT NULL DEFAULT '',
  gst_invoice_no TEXT NOT NULL DEFAULT '',
  shop_gstin TEXT NOT NULL DEFAULT '',
  customer_gstin TEXT NOT NULL DEFAULT '',
  buyer_name TEXT NOT NULL DEFAULT '',
  prev_due_paise INTEGER NOT NULL DEFAULT 0,
  prev_due_paid_paise INTEGER NOT NULL DEFAULT 0,
  salesman_id INTEGER,
  shift_id INTEGER,
  counter TEXT NOT NULL DEFAULT '',
  branch_id TEXT NOT NULL DEFAULT '',
  hash TEXT NOT NULL DEFAULT '',
  prev_hash TEXT NOT NULL DEFAULT '',
  is_deleted INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  device_id TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL DEFAULT ''
, kind TEXT NOT NULL DEFAULT 'sale', return_of INTEGER, credit_note_id INTEGER, credit_paise INTEGER NOT NULL DEFAULT 0);

-- index sqlite_autoindex_bills_1 on bills

CREATE TABLE bill_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bill_id INTEGER NOT NULL,
  cloud_id TEXT UNIQUE,
  product_id INTEGER NOT NULL DEFAULT 0, -- 0: not linked to an item
  item_name TEXT NOT NULL,
  variant TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  price_paise INTEGER NOT NULL,
  qty REAL NOT NULL, -- negative on a return line
  discount REAL NOT NULL DEFAULT 0,
  discount_type TEXT NOT NULL DEFAULT 'FIXED',
  total_paise INTEGER NOT NULL,
  gst_rate REAL NOT NULL DEFAULT 0,
  hsn TEXT NOT NULL DEFAULT '',
  taxable_paise INTEGER NOT NULL DEFAULT 0,
  tax_paise INTEGER NOT NULL DEFAULT 0,
  mrp_paise INTEGER NOT NULL DEFAULT 0,
  salesman_id INTEGER,
  scheme_id INTEGER,
  returned_line_cloud_id TEXT NOT NULL DEFAULT ''
, returned_item_id INTEGER, rate_paise INTEGER NOT NULL DEFAULT 0);

-- index sqlite_autoindex_bill_items_1 on bill_items

CREATE TABLE udhaar_transactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  customer_id INTEGER NOT NULL,
  amount_paise INTEGER NOT NULL,
  type TEXT NOT NULL,
  timestamp INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  bill_id INTEGER, -- set: the entry belongs to billing
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  device_id TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL DEFAULT ''
, mode TEXT NOT NULL DEFAULT '', run_credit INTEGER, run_net INTEGER, run_pays INTEGER, owed_since INTEGER);

-- index sqlite_autoindex_udhaar_transactions_1 on udhaar_transactions

CREATE TABLE stock_movements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_id INTEGER NOT NULL,
  change REAL NOT NULL,
  balance_after REAL NOT NULL,
  reason TEXT NOT NULL,
  bill_id INTEGER,
  purchase_id INTEGER,
  note TEXT NOT NULL DEFAULT '',
  timestamp INTEGER NOT NULL,
  branch_id TEXT NOT NULL DEFAULT ''
);

CREATE TABLE held_bills (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  created_at INTEGER NOT NULL,
  cart_json TEXT NOT NULL
);

CREATE TABLE audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  timestamp INTEGER NOT NULL,
  user TEXT NOT NULL DEFAULT '',
  device_id TEXT NOT NULL DEFAULT '',
  action TEXT NOT NULL,
  entity TEXT NOT NULL DEFAULT '',
  entity_id INTEGER,
  detail_json TEXT NOT NULL DEFAULT '{}'
);

CREATE TABLE sync_outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  entity TEXT NOT NULL,
  entity_id INTEGER NOT NULL,
  op TEXT NOT NULL DEFAULT 'upsert',
  created_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT ''
);

CREATE TABLE sync_cursors (
  collection TEXT PRIMARY KEY,
  synced_at_ms INTEGER NOT NULL DEFAULT 0
);

-- index sqlite_autoindex_sync_cursors_1 on sync_cursors

CREATE INDEX idx_items_barcode ON items (barcode) WHERE barcode <> '';

CREATE INDEX idx_items_name ON items (name);

CREATE INDEX idx_items_pin ON items (pin_rank) WHERE pin_rank > 0;

CREATE INDEX idx_customers_name ON customers (name);

CREATE INDEX idx_bill_items_bill ON bill_items (bill_id);

CREATE INDEX idx_udhaar_customer ON udhaar_transactions (customer_id);

CREATE INDEX idx_udhaar_timestamp ON udhaar_transactions (timestamp);

CREATE INDEX idx_stock_item ON stock_movements (item_id);

CREATE INDEX idx_stock_timestamp ON stock_movements (timestamp);

CREATE INDEX idx_audit_timestamp ON audit_log (timestamp);

CREATE VIRTUAL TABLE items_fts USING fts5(
  name, variant, aliases, barcode, sku, category,
  content = 'items',
  content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '1 2 3'
);

CREATE TABLE 'items_fts_data'(id INTEGER PRIMARY KEY, block BLOB);

CREATE TABLE 'items_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;

CREATE TABLE 'items_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB);

CREATE TABLE 'items_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID;

CREATE TRIGGER items_fts_ai AFTER INSERT ON items BEGIN
  INSERT INTO items_fts (rowid, name, variant, aliases, barcode, sku, category)
  VALUES (new.id, new.name, new.variant, new.aliases, new.barcode, new.sku, new.category);
END;

CREATE TRIGGER items_fts_ad AFTER DELETE ON items BEGIN
  INSERT INTO items_fts (items_fts, rowid, name, variant, aliases, barcode, sku, category)
  VALUES ('delete', old.id, old.name, old.variant, old.aliases, old.barcode, old.sku, old.category);
END;

CREATE TRIGGER items_fts_au AFTER UPDATE OF name, variant, aliases, barcode, sku, category ON items BEGIN
  INSERT INTO items_fts (items_fts, rowid, name, variant, aliases, barcode, sku, category)
  VALUES ('delete', old.id, old.name, old.variant, old.aliases, old.barcode, old.sku, old.category);
  INSERT INTO items_fts (rowid, name, variant, aliases, barcode, sku, category)
  VALUES (new.id, new.name, new.variant, new.aliases, new.barcode, new.sku, new.category);
END;

CREATE TABLE styles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  name TEXT NOT NULL,
  design_no TEXT NOT NULL DEFAULT '',
  brand TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '',
  season TEXT NOT NULL DEFAULT '',
  sizes_json TEXT NOT NULL DEFAULT '[]', -- grid order
  colors_json TEXT NOT NULL DEFAULT '[]', -- grid order
  price_paise INTEGER NOT NULL DEFAULT 0,
  mrp_paise INTEGER NOT NULL DEFAULT 0,
  purchase_price_paise INTEGER NOT NULL DEFAULT 0,
  gst_rate REAL NOT NULL DEFAULT -1, -- -1: the shop's default rate
  hsn TEXT NOT NULL DEFAULT '',
  is_deleted INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0
);

-- index sqlite_autoindex_styles_1 on styles

CREATE TABLE salesmen (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  commission_pct REAL NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0
);

-- index sqlite_autoindex_salesmen_1 on salesmen

CREATE TABLE credit_notes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  number TEXT NOT NULL,
  customer_id INTEGER,
  bill_id INTEGER NOT NULL, -- 0 for a loyalty redemption note
  amount_paise INTEGER NOT NULL,
  used_paise INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0
);

-- index sqlite_autoindex_credit_notes_1 on credit_notes

CREATE INDEX idx_items_style ON items (style_id) WHERE style_id IS NOT NULL;

CREATE UNIQUE INDEX idx_salesmen_code ON salesmen (code) WHERE is_active = 1;

CREATE INDEX idx_bill_items_returned ON bill_items (returned_item_id) WHERE returned_item_id IS NOT NULL;

CREATE UNIQUE INDEX idx_credit_notes_number ON credit_notes (number);

CREATE TABLE sale_rules (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  pct REAL NOT NULL,
  category TEXT NOT NULL DEFAULT '', -- '': any
  brand TEXT NOT NULL DEFAULT '', -- '': any
  starts_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE counter_users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  role TEXT NOT NULL, -- owner, manager or cashier
  pin_hash TEXT NOT NULL, -- '' while no PIN is set
  pin_salt TEXT NOT NULL,
  perms_json TEXT NOT NULL DEFAULT '{}',
  is_active INTEGER NOT NULL DEFAULT 1, -- switched off, never deleted
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL DEFAULT 0
, staff_phone TEXT NOT NULL DEFAULT '');

CREATE TABLE shifts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  opened_at INTEGER NOT NULL,
  opened_by TEXT NOT NULL DEFAULT '',
  opening_paise INTEGER NOT NULL DEFAULT 0,
  closed_at INTEGER, -- NULL while open
  expected_paise INTEGER,
  counted_paise INTEGER,
  note TEXT NOT NULL DEFAULT ''
);

CREATE TABLE cash_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  shift_id INTEGER NOT NULL,
  at INTEGER NOT NULL,
  kind TEXT NOT NULL, -- IN or OUT
  amount_paise INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT ''
);

CREATE INDEX idx_cash_moves_shift ON cash_moves (shift_id);

CREATE TABLE schemes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL, -- BUY_GET or MULTI_PRICE
  x INTEGER NOT NULL,
  y INTEGER NOT NULL DEFAULT 0,
  price_paise INTEGER NOT NULL DEFAULT 0,
  product_id INTEGER, -- NULL: the offer is on a category
  category TEXT NOT NULL DEFAULT '',
  starts_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE loyalty_txns (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id INTEGER NOT NULL,
  bill_id INTEGER,
  points INTEGER NOT NULL,
  at INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT ''
, spend_paise INTEGER NOT NULL DEFAULT 0, reason TEXT NOT NULL DEFAULT '', by_user TEXT NOT NULL DEFAULT '', cloud_id TEXT, bill_cloud_id TEXT NOT NULL DEFAULT '', rev INTEGER NOT NULL DEFAULT 1, synced_rev INTEGER NOT NULL DEFAULT 0);

CREATE TABLE suppliers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  remote_id INTEGER,
  name TEXT NOT NULL,
  contact_person TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  gstin TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '',
  credit_days INTEGER NOT NULL DEFAULT 0,
  opening_paise INTEGER NOT NULL DEFAULT 0, -- above 0: the shop owes
  notes TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0
, upi_id TEXT NOT NULL DEFAULT '');

-- index sqlite_autoindex_suppliers_1 on suppliers

CREATE TABLE purchases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  remote_id INTEGER,
  supplier_id INTEGER NOT NULL,
  type TEXT NOT NULL DEFAULT 'PURCHASE', -- PURCHASE or RETURN
  bill_number TEXT NOT NULL DEFAULT '',
  bill_date INTEGER NOT NULL,
  due_date INTEGER NOT NULL DEFAULT 0, -- 0: no due date
  subtotal_paise INTEGER NOT NULL DEFAULT 0,
  tax_paise INTEGER NOT NULL DEFAULT 0,
  discount_paise INTEGER NOT NULL DEFAULT 0,
  other_charges_paise INTEGER NOT NULL DEFAULT 0,
  total_paise INTEGER NOT NULL DEFAULT 0,
  stock_applied INTEGER NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0
, attachment_path TEXT NOT NULL DEFAULT '', attachment_type TEXT NOT NULL DEFAULT '');

-- index sqlite_autoindex_purchases_1 on purchases

CREATE TABLE purchase_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  purchase_id INTEGER NOT NULL,
  item_id INTEGER, -- NULL: a line typed as free text
  item_name TEXT NOT NULL,
  unit TEXT NOT NULL DEFAULT '',
  qty REAL NOT NULL,
  rate_paise INTEGER NOT NULL,
  tax_pct REAL NOT NULL DEFAULT 0,
  line_total_paise INTEGER NOT NULL,
  selling_price_paise INTEGER NOT NULL DEFAULT 0 -- 0: no new price
);

CREATE TABLE supplier_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  remote_id INTEGER,
  supplier_id INTEGER NOT NULL,
  purchase_id INTEGER, -- NULL: paid on account
  amount_paise INTEGER NOT NULL,
  mode TEXT NOT NULL DEFAULT 'CASH',
  reference TEXT NOT NULL DEFAULT '',
  payment_date INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  is_synced INTEGER NOT NULL DEFAULT 0
);

-- index sqlite_autoindex_supplier_payments_1 on supplier_payments

CREATE INDEX idx_purchases_supplier ON purchases (supplier_id);

CREATE INDEX idx_purchase_lines_purchase ON purchase_lines (purchase_id);

CREATE INDEX idx_supplier_payments_supplier ON supplier_payments (supplier_id);

CREATE TABLE bill_versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT, -- orders the versions of one bill
  bill_id INTEGER NOT NULL,
  at INTEGER NOT NULL,
  kind TEXT NOT NULL, -- edit, delete, phone or cloud_id
  by_name TEXT NOT NULL DEFAULT '',
  device_id TEXT NOT NULL DEFAULT '',
  before_json TEXT NOT NULL,
  before_content TEXT NOT NULL, -- the hashed content before the change
  after_digest TEXT NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0
, reason TEXT NOT NULL DEFAULT '');

CREATE INDEX idx_bill_versions_bill ON bill_versions (bill_id, id);

CREATE TABLE txn_tombstones (
  cloud_id TEXT PRIMARY KEY,
  at INTEGER NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0
);

-- index sqlite_autoindex_txn_tombstones_1 on txn_tombstones

CREATE TABLE customer_reminders (
  customer_id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL
);

CREATE TABLE wa_messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel TEXT NOT NULL, -- linked or cloud, fixed when queued
  to_phone TEXT NOT NULL, -- digits only, with country code
  customer_id INTEGER,
  kind TEXT NOT NULL,
  ref_id INTEGER,
  body TEXT NOT NULL DEFAULT '',
  media_path TEXT NOT NULL DEFAULT '',
  template_params TEXT NOT NULL DEFAULT '[]',
  dedupe_key TEXT NOT NULL DEFAULT '', -- '': no duplicate check
  status TEXT NOT NULL DEFAULT 'queued',
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT '',
  provider_id TEXT NOT NULL DEFAULT '',
  not_before INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  sent_at INTEGER NOT NULL DEFAULT 0
, urgent INTEGER NOT NULL DEFAULT 0);

CREATE TABLE wa_optout (
  phone TEXT PRIMARY KEY,
  at INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT ''
);

-- index sqlite_autoindex_wa_optout_1 on wa_optout

CREATE INDEX idx_wa_queue ON wa_messages (status, not_before, id);

CREATE INDEX idx_wa_phone ON wa_messages (to_phone, sent_at);

CREATE TABLE loyalty_members (
  customer_id INTEGER PRIMARY KEY,
  status TEXT NOT NULL DEFAULT 'in', -- in, out or none
  joined_at INTEGER NOT NULL DEFAULT 0,
  changed_at INTEGER NOT NULL DEFAULT 0,
  birthday TEXT NOT NULL DEFAULT '', -- MM-DD
  tier_id INTEGER NOT NULL DEFAULT 0 -- 0: the tier follows the spend
, rev INTEGER NOT NULL DEFAULT 1, synced_rev INTEGER NOT NULL DEFAULT 0);

CREATE TABLE loyalty_tiers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  min_spend_paise INTEGER NOT NULL DEFAULT 0,
  multiplier REAL NOT NULL DEFAULT 1,
  perks TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT ''
);

CREATE TABLE loyalty_offers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL, -- multiplier or bonus
  value REAL NOT NULL,
  min_bill_paise INTEGER NOT NULL DEFAULT 0,
  days INTEGER NOT NULL DEFAULT 0, -- weekday mask, Sunday = 1; 0: every day
  starts_at INTEGER NOT NULL DEFAULT 0,
  ends_at INTEGER NOT NULL DEFAULT 0, -- 0: no end
  min_tier_id INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE coupons (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE COLLATE NOCASE,
  title TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL, -- percent or flat
  percent REAL NOT NULL DEFAULT 0,
  flat_paise INTEGER NOT NULL DEFAULT 0,
  max_discount_paise INTEGER NOT NULL DEFAULT 0, -- 0: no cap
  min_bill_paise INTEGER NOT NULL DEFAULT 0,
  starts_at INTEGER NOT NULL DEFAULT 0,
  ends_at INTEGER NOT NULL DEFAULT 0, -- 0: no end
  max_uses INTEGER NOT NULL DEFAULT 0, -- 0: no limit
  per_customer INTEGER NOT NULL DEFAULT 0, -- 0: no limit
  customer_id INTEGER, -- set: only this customer
  members_only INTEGER NOT NULL DEFAULT 0,
  min_tier_id INTEGER NOT NULL DEFAULT 0,
  reward_points INTEGER NOT NULL DEFAULT 0,
  valid_days INTEGER NOT NULL DEFAULT 30,
  parent_id INTEGER NOT NULL DEFAULT 0,
  source TEXT NOT NULL DEFAULT 'manual', -- manual or reward
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL DEFAULT 0
, cloud_id TEXT, rev INTEGER NOT NULL DEFAULT 1, synced_rev INTEGER NOT NULL DEFAULT 0);

-- index sqlite_autoindex_coupons_1 on coupons

CREATE TABLE coupon_uses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  coupon_id INTEGER NOT NULL,
  customer_id INTEGER,
  bill_id INTEGER NOT NULL,
  discount_paise INTEGER NOT NULL,
  at INTEGER NOT NULL,
  reversed INTEGER NOT NULL DEFAULT 0 -- 1: the bill was deleted
, cloud_id TEXT, bill_cloud_id TEXT NOT NULL DEFAULT '', rev INTEGER NOT NULL DEFAULT 1, synced_rev INTEGER NOT NULL DEFAULT 0);

CREATE INDEX idx_loyalty_bill ON loyalty_txns (bill_id);

CREATE INDEX idx_coupons_customer ON coupons (customer_id);

CREATE INDEX idx_coupon_uses_coupon ON coupon_uses (coupon_id);

CREATE INDEX idx_coupon_uses_bill ON coupon_uses (bill_id);

CREATE UNIQUE INDEX idx_coupons_cloud ON coupons (cloud_id);

CREATE UNIQUE INDEX idx_coupon_uses_cloud ON coupon_uses (cloud_id);

CREATE TABLE loyalty_tombstones (
  collection TEXT NOT NULL, -- loyalty_txns, loyalty_coupons or loyalty_coupon_uses
  cloud_id TEXT NOT NULL,
  at INTEGER NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (collection, cloud_id)
);

-- index sqlite_autoindex_loyalty_tombstones_1 on loyalty_tombstones

CREATE TRIGGER loyalty_txns_changed
AFTER UPDATE OF customer_id, bill_id, points, at, note, spend_paise, reason, by_user ON loyalty_txns
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE loyalty_txns SET rev = rev + 1 WHERE id = NEW.id;
END;

CREATE TRIGGER loyalty_members_changed
AFTER UPDATE OF status, joined_at, changed_at, birthday, tier_id ON loyalty_members
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE loyalty_members SET rev = rev + 1 WHERE customer_id = NEW.customer_id;
END;

CREATE TRIGGER coupons_changed
AFTER UPDATE OF code, title, kind, percent, flat_paise, max_discount_paise, min_bill_paise,
  starts_at, ends_at, max_uses, per_customer, customer_id, members_only, min_tier_id,
  reward_points, valid_days, parent_id, source, active ON coupons
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE coupons SET rev = rev + 1 WHERE id = NEW.id;
END;

CREATE TRIGGER coupon_uses_changed
AFTER UPDATE OF coupon_id, customer_id, bill_id, discount_paise, at, reversed ON coupon_uses
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE coupon_uses SET rev = rev + 1 WHERE id = NEW.id;
END;

CREATE TRIGGER loyalty_txns_deleted AFTER DELETE ON loyalty_txns
WHEN OLD.cloud_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO loyalty_tombstones (collection, cloud_id, at, is_synced)
  VALUES ('loyalty_txns', OLD.cloud_id, unixepoch() * 1000, 0);
END;

CREATE TRIGGER coupons_deleted AFTER DELETE ON coupons
WHEN OLD.cloud_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO loyalty_tombstones (collection, cloud_id, at, is_synced)
  VALUES ('loyalty_coupons', OLD.cloud_id, unixepoch() * 1000, 0);
END;

CREATE TRIGGER coupon_uses_deleted AFTER DELETE ON coupon_uses
WHEN OLD.cloud_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO loyalty_tombstones (collection, cloud_id, at, is_synced)
  VALUES ('loyalty_coupon_uses', OLD.cloud_id, unixepoch() * 1000, 0);
END;

CREATE TRIGGER loyalty_cfg_json_ins AFTER INSERT ON settings
WHEN NEW.key = 'loyalty.json'
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_json_upd AFTER UPDATE ON settings
WHEN NEW.key = 'loyalty.json' AND NEW.value <> OLD.value
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_tier_ins AFTER INSERT ON loyalty_tiers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_tier_upd AFTER UPDATE ON loyalty_tiers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_tier_del AFTER DELETE ON loyalty_tiers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_offer_ins AFTER INSERT ON loyalty_offers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_offer_upd AFTER UPDATE ON loyalty_offers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_offer_del AFTER DELETE ON loyalty_offers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TABLE campaigns (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL DEFAULT 'campaign', -- or the kind of the automation it records
  name TEXT NOT NULL DEFAULT '',
  audience TEXT NOT NULL DEFAULT '',
  message TEXT NOT NULL DEFAULT '',
  offer TEXT NOT NULL DEFAULT '',
  coupon_code TEXT NOT NULL DEFAULT '',
  window_days INTEGER NOT NULL DEFAULT 14, -- a visit within it counts as came back
  created_at INTEGER NOT NULL
);

CREATE TABLE campaign_recipients (
  id INTEGER PRIMARY KEY,
  campaign_id INTEGER NOT NULL REFERENCES campaigns(id) ON DELETE CASCADE,
  customer_id INTEGER NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  outcome TEXT NOT NULL DEFAULT '',
  wa_message_id INTEGER NOT NULL DEFAULT 0, -- 0: nothing was queued
  sent_at INTEGER NOT NULL
, ref_id INTEGER NOT NULL DEFAULT 0, coupon_code TEXT NOT NULL DEFAULT '');

CREATE TABLE automations (
  kind TEXT PRIMARY KEY,
  enabled INTEGER NOT NULL DEFAULT 0,
  days INTEGER NOT NULL DEFAULT 0, -- the kind's timing number
  message TEXT NOT NULL DEFAULT '', -- '': the standard text
  offer TEXT NOT NULL DEFAULT '',
  coupon_code TEXT NOT NULL DEFAULT '',
  campaign_id INTEGER NOT NULL DEFAULT 0, -- 0 until the first send
  changed_at INTEGER NOT NULL DEFAULT 0
, reward_kind TEXT NOT NULL DEFAULT '', reward_value INTEGER NOT NULL DEFAULT 0, reward_days INTEGER NOT NULL DEFAULT 30, min_bill_paise INTEGER NOT NULL DEFAULT 0, started_at INTEGER NOT NULL DEFAULT 0);

-- index sqlite_autoindex_automations_1 on automations

CREATE INDEX campaign_recipients_customer ON campaign_recipients (customer_id, sent_at);

CREATE TABLE feedback (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER,
  phone TEXT NOT NULL,
  bill_id INTEGER NOT NULL DEFAULT 0,
  asked_at INTEGER NOT NULL,
  rating INTEGER NOT NULL DEFAULT 0, -- 1 to 5; 0: no answer yet
  comment TEXT NOT NULL DEFAULT '',
  answered_at INTEGER NOT NULL DEFAULT 0,
  handled INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX feedback_phone ON feedback (phone, asked_at);

CREATE INDEX feedback_customer ON feedback (customer_id, asked_at);

CREATE TABLE loyalty_points_dirty (
  customer_id INTEGER PRIMARY KEY,
  n INTEGER NOT NULL DEFAULT 1
);

CREATE TRIGGER loyalty_points_txn_ins AFTER INSERT ON loyalty_txns
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_txn_upd AFTER UPDATE OF customer_id, points ON loyalty_txns
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (OLD.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_txn_del AFTER DELETE ON loyalty_txns
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (OLD.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_member_ins AFTER INSERT ON loyalty_members
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_member_upd AFTER UPDATE OF status, tier_id ON loyalty_members
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_cfg AFTER UPDATE ON settings
WHEN NEW.key = 'loyalty.json' AND NEW.value <> OLD.value
BEGIN
  -- WHERE true: an upsert after SELECT needs it to parse.
  INSERT INTO loyalty_points_dirty (customer_id) SELECT customer_id FROM loyalty_members WHERE true
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TABLE gst_series (
  prefix TEXT PRIMARY KEY,
  top INTEGER,
  through_id INTEGER NOT NULL
);

-- index sqlite_autoindex_gst_series_1 on gst_series

CREATE TRIGGER gst_series_number_changed AFTER UPDATE OF id, gst_invoice_no ON bills
WHEN NEW.id IS NOT OLD.id OR NEW.gst_invoice_no IS NOT OLD.gst_invoice_no
BEGIN
  DELETE FROM gst_series;
END;

CREATE TRIGGER gst_series_bill_deleted AFTER DELETE ON bills
BEGIN
  DELETE FROM gst_series;
END;

CREATE TRIGGER gst_series_bill_below AFTER INSERT ON bills
WHEN NEW.id <= (SELECT MAX(through_id) FROM gst_series)
BEGIN
  DELETE FROM gst_series;
END;

CREATE INDEX idx_credit_notes_bill ON credit_notes (bill_id);

CREATE INDEX idx_bills_return_of ON bills (return_of) WHERE return_of IS NOT NULL;

CREATE INDEX idx_bill_items_product ON bill_items (product_id);

CREATE INDEX idx_wa_next ON wa_messages (status, urgent, channel, not_before, id);

CREATE INDEX idx_wa_sent ON wa_messages (status, channel, sent_at);

CREATE INDEX idx_bills_customer ON bills (customer_id, is_deleted, kind, timestamp, total_paise);

CREATE INDEX idx_purchase_lines_item ON purchase_lines (item_id);

CREATE INDEX idx_sync_outbox_entity ON sync_outbox (entity, entity_id);

CREATE TABLE pull_kept (
  collection TEXT NOT NULL,
  cloud_id TEXT NOT NULL,
  synced_at_ms INTEGER NOT NULL,
  kept_at INTEGER NOT NULL, -- when it was first kept (ms)
  PRIMARY KEY (collection, cloud_id)
) WITHOUT ROWID;

CREATE INDEX idx_stock_remote_note ON stock_movements (note) WHERE reason = 'REMOTE';

CREATE INDEX idx_bills_timestamp ON bills (timestamp, is_deleted, payment_mode, total_paise, credit_paise);

CREATE INDEX idx_wa_dedupe ON wa_messages (dedupe_key, to_phone);

CREATE INDEX idx_loyalty_txns_waiting ON loyalty_txns (id) WHERE rev > synced_rev;

CREATE INDEX idx_loyalty_members_waiting ON loyalty_members (customer_id) WHERE rev > synced_rev;

CREATE INDEX idx_coupon_uses_waiting ON coupon_uses (id) WHERE rev > synced_rev;

CREATE INDEX idx_loyalty_tombstones_waiting ON loyalty_tombstones (at) WHERE is_synced = 0;

CREATE INDEX campaign_recipients_results ON campaign_recipients (campaign_id, outcome, customer_id, sent_at, wa_message_id);

CREATE INDEX idx_loyalty_txns_customer_at ON loyalty_txns (customer_id, at, spend_paise, points);

CREATE UNIQUE INDEX idx_loyalty_txns_cloud ON loyalty_txns (cloud_id) WHERE cloud_id IS NOT NULL;

CREATE TABLE bill_day_totals (
  day INTEGER NOT NULL, -- floor(timestamp / 86400000)
  payment_mode TEXT NOT NULL,
  bills INTEGER NOT NULL,
  total_paise INTEGER NOT NULL,
  credit_paise INTEGER NOT NULL,
  credit_note_paise INTEGER NOT NULL, -- the positive credits alone
  points_paise INTEGER NOT NULL, -- of those, what points paid
  PRIMARY KEY (day, payment_mode)
) WITHOUT ROWID;

CREATE TRIGGER bill_day_totals_insert AFTER INSERT ON bills WHEN new.is_deleted = 0 BEGIN
  INSERT INTO bill_day_totals VALUES (
    (new.timestamp - (new.timestamp % 86400000 + 86400000) % 86400000) / 86400000, new.payment_mode, 1,
    new.total_paise, new.credit_paise, max(new.credit_paise, 0),
    COALESCE((SELECT max(new.credit_paise, 0) FROM credit_notes n
              WHERE n.id = new.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0))
  ON CONFLICT (day, payment_mode) DO UPDATE SET bills = bills + 1, total_paise = total_paise + excluded.total_paise,
    credit_paise = credit_paise + excluded.credit_paise,
    credit_note_paise = credit_note_paise + excluded.credit_note_paise,
    points_paise = points_paise + excluded.points_paise;
END;

CREATE TRIGGER bill_day_totals_delete AFTER DELETE ON bills WHEN old.is_deleted = 0 BEGIN
  UPDATE bill_day_totals SET bills = bills - 1, total_paise = total_paise - old.total_paise,
    credit_paise = credit_paise - old.credit_paise, credit_note_paise = credit_note_paise - max(old.credit_paise, 0),
    points_paise = points_paise - COALESCE((SELECT max(old.credit_paise, 0) FROM credit_notes n
                                            WHERE n.id = old.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0)
  WHERE day = (old.timestamp - (old.timestamp % 86400000 + 86400000) % 86400000) / 86400000
    AND payment_mode = old.payment_mode;
END;

CREATE TRIGGER bill_day_totals_update
AFTER UPDATE OF timestamp, is_deleted, payment_mode, total_paise, credit_paise, credit_note_id ON bills
WHEN (old.timestamp, old.is_deleted, old.payment_mode, old.total_paise, old.credit_paise, old.credit_note_id) IS NOT
     (new.timestamp, new.is_deleted, new.payment_mode, new.total_paise, new.credit_paise, new.credit_note_id) BEGIN
  UPDATE bill_day_totals SET bills = bills - 1, total_paise = total_paise - old.total_paise,
    credit_paise = credit_paise - old.credit_paise, credit_note_paise = credit_note_paise - max(old.credit_paise, 0),
    points_paise = points_paise - COALESCE((SELECT max(old.credit_paise, 0) FROM credit_notes n
                                            WHERE n.id = old.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0)
  WHERE old.is_deleted = 0
    AND day = (old.timestamp - (old.timestamp % 86400000 + 86400000) % 86400000) / 86400000
    AND payment_mode = old.payment_mode;
  INSERT INTO bill_day_totals
  SELECT (new.timestamp - (new.timestamp % 86400000 + 86400000) % 86400000) / 86400000, new.payment_mode, 1,
    new.total_paise, new.credit_paise, max(new.credit_paise, 0),
    COALESCE((SELECT max(new.credit_paise, 0) FROM credit_notes n
              WHERE n.id = new.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0)
  WHERE new.is_deleted = 0
  ON CONFLICT (day, payment_mode) DO UPDATE SET bills = bills + 1, total_paise = total_paise + excluded.total_paise,
    credit_paise = credit_paise + excluded.credit_paise,
    credit_note_paise = credit_note_paise + excluded.credit_note_paise,
    points_paise = points_paise + excluded.points_paise;
END;

CREATE INDEX idx_udhaar_customer_time ON udhaar_transactions (customer_id, timestamp, id);

CREATE INDEX idx_bills_customer_open ON bills (customer_id) WHERE balance_paise > 0;

CREATE INDEX idx_customers_recent ON customers (last_visit DESC, id DESC, name, phone) WHERE is_deleted = 0;

CREATE INDEX idx_udhaar_walk ON udhaar_transactions (customer_id, timestamp, id, type, amount_paise);

CREATE INDEX idx_udhaar_payments ON udhaar_transactions (customer_id, timestamp)
  WHERE upper(type) IN ('GIVE', 'CREDIT');

CREATE INDEX idx_customers_dues_stale ON customers (id) WHERE dues_stale = 1;

CREATE TABLE items_search_log (
  seq INTEGER PRIMARY KEY,
  item_id INTEGER NOT NULL,
  mark INTEGER NOT NULL,
  indexed INTEGER NOT NULL
);

CREATE TRIGGER items_search_log_ai AFTER INSERT ON items BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (new.id, random(), 1);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;

CREATE TRIGGER items_search_log_ad AFTER DELETE ON items BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (old.id, random(), 1);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;

CREATE TRIGGER items_search_log_au AFTER UPDATE OF name, variant, aliases, barcode, sku, category ON items
WHEN new.name IS NOT old.name OR new.variant IS NOT old.variant OR new.aliases IS NOT old.aliases
  OR new.barcode IS NOT old.barcode OR new.sku IS NOT old.sku OR new.category IS NOT old.category BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (new.id, random(), 1);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;

CREATE TRIGGER items_search_log_use AFTER UPDATE OF use_count, is_deleted ON items
WHEN new.use_count IS NOT old.use_count OR new.is_deleted IS NOT old.is_deleted BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (new.id, random(), 0);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;

CREATE INDEX idx_udhaar_run_credit ON udhaar_transactions (customer_id, run_credit) WHERE bill_id IS NOT NULL;

CREATE TRIGGER udhaar_figures_ai AFTER INSERT ON udhaar_transactions BEGIN
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, NEW.timestamp), NEW.timestamp)
  WHERE id = NEW.customer_id;
END;

CREATE TRIGGER udhaar_figures_au AFTER UPDATE OF customer_id, type, amount_paise, timestamp, bill_id
ON udhaar_transactions
WHEN NEW.customer_id IS NOT OLD.customer_id OR NEW.type IS NOT OLD.type OR NEW.amount_paise IS NOT OLD.amount_paise
  OR NEW.timestamp IS NOT OLD.timestamp OR NEW.bill_id IS NOT OLD.bill_id BEGIN
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, OLD.timestamp), OLD.timestamp), dues_credit = NULL
  WHERE id = OLD.customer_id;
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, NEW.timestamp), NEW.timestamp), dues_credit = NULL
  WHERE id = NEW.customer_id;
END;

CREATE TRIGGER udhaar_figures_ad AFTER DELETE ON udhaar_transactions BEGIN
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, OLD.timestamp), OLD.timestamp), dues_credit = NULL
  WHERE id = OLD.customer_id;
END;

CREATE INDEX idx_udhaar_bill ON udhaar_transactions (bill_id, customer_id);

CREATE VIEW customers_search_text AS SELECT id, name || char(1, 1) AS name FROM customers;

CREATE VIRTUAL TABLE customers_fts USING fts5(
  name, content = 'customers_search_text', content_rowid = 'id', tokenize = 'trigram'
);

CREATE TABLE 'customers_fts_data'(id INTEGER PRIMARY KEY, block BLOB);

CREATE TABLE 'customers_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;

CREATE TABLE 'customers_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB);

CREATE TABLE 'customers_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID;

CREATE VIRTUAL TABLE customers_fts_pieces USING fts5vocab(customers_fts, instance);

CREATE TRIGGER customers_fts_ai AFTER INSERT ON customers BEGIN
  INSERT INTO customers_fts (rowid, name) VALUES (new.id, new.name || char(1, 1));
END;

CREATE TRIGGER customers_fts_ad AFTER DELETE ON customers BEGIN
  INSERT INTO customers_fts (customers_fts, rowid, name) VALUES ('delete', old.id, old.name || char(1, 1));
END;

CREATE TRIGGER customers_fts_au AFTER UPDATE OF name ON customers BEGIN
  INSERT INTO customers_fts (customers_fts, rowid, name) VALUES ('delete', old.id, old.name || char(1, 1));
  INSERT INTO customers_fts (rowid, name) VALUES (new.id, new.name || char(1, 1));
END;

CREATE INDEX idx_customers_phone_tail_1 ON customers (lower(substr(phone, 1))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_2 ON customers (lower(substr(phone, 2))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_3 ON customers (lower(substr(phone, 3))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_4 ON customers (lower(substr(phone, 4))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_5 ON customers (lower(substr(phone, 5))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_6 ON customers (lower(substr(phone, 6))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_7 ON customers (lower(substr(phone, 7))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_8 ON customers (lower(substr(phone, 8))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_9 ON customers (lower(substr(phone, 9))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_phone_tail_10 ON customers (lower(substr(phone, 10))) WHERE is_deleted = 0;

CREATE INDEX idx_customers_long_phone ON customers (id) WHERE is_deleted = 0 AND length(phone) > 10;

