-- suppliers and purchases: shaped like the phone app's tables so the records
-- travel through the cloud copy unchanged. remote_id is the phone app's own
-- row number. Suppliers, purchases and payments are only marked deleted.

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
);

-- A purchase bill or a return of goods; amounts are positive either way.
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
);

-- Lines travel inside their bill's document: no change-tracking columns.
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

CREATE INDEX idx_purchases_supplier ON purchases (supplier_id);
CREATE INDEX idx_purchase_lines_purchase ON purchase_lines (purchase_id);
CREATE INDEX idx_supplier_payments_supplier ON supplier_payments (supplier_id);
