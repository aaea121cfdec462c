-- shop setup: cash shifts of this PC's counter and cash put in or taken out.
-- Local records: not synced. A bill belongs to a shift only by its time.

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
