-- catalog, shop setup and billing: fashion styles, salesmen, credit notes.
-- A style groups variant items that stay ordinary items, one per size and
-- colour with its own barcode and stock.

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

-- Never deleted: one who leaves is made inactive and frees the code.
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

-- A voucher from a return (or a points redemption) spent on later sales.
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

CREATE INDEX idx_items_style ON items (style_id) WHERE style_id IS NOT NULL;
-- Two active salesmen never share a code; inactive rows may.
CREATE UNIQUE INDEX idx_salesmen_code ON salesmen (code) WHERE is_active = 1;
