-- shell and database core: settings; with the base tables of shop setup,
-- catalog, customers, billing, counter users, cloud upload and download.
--
-- Rules for every table: money is INTEGER paise, times are INTEGER Unix ms.
-- Rows copied to the cloud carry the change-tracking columns (cloud_id,
-- is_synced, is_deleted, updated_at, device_id, created_by) as far as the
-- table has them. Tables mirror the phone app's tables in snake_case. Links
-- are plain ids and foreign keys stay off, so no cascade ever runs: a cloud
-- restore must never wipe child rows.

-- shell and database core: key-value settings, keys compared byte for byte.
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

-- shop setup: the shop itself, one row at most, created by the first save.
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

-- catalog: one row per product or variant; never removed, so bills and
-- stock movements always resolve their item.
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
);

-- customers and khata: the customer register.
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
);

-- billing: sale and return bills; deletion only sets is_deleted.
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
);

-- billing: bill lines, in bill order by id.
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
);

-- customers and khata: ledger entries; TAKE (or DEBIT) raises the balance,
-- GIVE (or CREDIT) lowers it.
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
);

-- catalog: append-only log of every stock change.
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

-- billing: unused, held carts live in the setting held_bills_json.
CREATE TABLE held_bills (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  created_at INTEGER NOT NULL,
  cart_json TEXT NOT NULL
);

-- counter users: append-only activity log, read newest first by id.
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

-- cloud upload: one row per local change waiting for the cloud copy.
CREATE TABLE sync_outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  entity TEXT NOT NULL,
  entity_id INTEGER NOT NULL,
  op TEXT NOT NULL DEFAULT 'upsert',
  created_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT ''
);

-- cloud download: newest syncedAt pulled per cloud collection.
CREATE TABLE sync_cursors (
  collection TEXT PRIMARY KEY,
  synced_at_ms INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX idx_items_barcode ON items (barcode) WHERE barcode <> '';
CREATE INDEX idx_items_name ON items (name);
CREATE INDEX idx_items_pin ON items (pin_rank) WHERE pin_rank > 0;
CREATE INDEX idx_customers_name ON customers (name);
CREATE INDEX idx_bills_timestamp ON bills (timestamp);
CREATE INDEX idx_bills_customer ON bills (customer_id);
CREATE INDEX idx_bill_items_bill ON bill_items (bill_id);
CREATE INDEX idx_udhaar_customer ON udhaar_transactions (customer_id);
CREATE INDEX idx_udhaar_timestamp ON udhaar_transactions (timestamp);
CREATE INDEX idx_stock_item ON stock_movements (item_id);
CREATE INDEX idx_stock_timestamp ON stock_movements (timestamp);
CREATE INDEX idx_audit_timestamp ON audit_log (timestamp);

-- catalog: full-text item search. External content: the index holds no copy
-- of the text, the triggers keep it in step with items.
CREATE VIRTUAL TABLE items_fts USING fts5(
  name, variant, aliases, barcode, sku, category,
  content = 'items',
  content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '1 2 3'
);

CREATE TRIGGER items_fts_ai AFTER INSERT ON items BEGIN
  INSERT INTO items_fts (rowid, name, variant, aliases, barcode, sku, category)
  VALUES (new.id, new.name, new.variant, new.aliases, new.barcode, new.sku, new.category);
END;

CREATE TRIGGER items_fts_ad AFTER DELETE ON items BEGIN
  INSERT INTO items_fts (items_fts, rowid, name, variant, aliases, barcode, sku, category)
  VALUES ('delete', old.id, old.name, old.variant, old.aliases, old.barcode, old.sku, old.category);
END;

-- Only the six indexed columns: a price or stock change leaves the index alone.
CREATE TRIGGER items_fts_au AFTER UPDATE OF name, variant, aliases, barcode, sku, category ON items BEGIN
  INSERT INTO items_fts (items_fts, rowid, name, variant, aliases, barcode, sku, category)
  VALUES ('delete', old.id, old.name, old.variant, old.aliases, old.barcode, old.sku, old.category);
  INSERT INTO items_fts (rowid, name, variant, aliases, barcode, sku, category)
  VALUES (new.id, new.name, new.variant, new.aliases, new.barcode, new.sku, new.category);
END;
