-- billing: season sale rules, a percentage off a category, a brand or
-- everything between two dates. Not synced.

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
