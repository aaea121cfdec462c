-- billing: offers (buy X get Y, N for a price) on an item or a category.
-- Not synced.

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
