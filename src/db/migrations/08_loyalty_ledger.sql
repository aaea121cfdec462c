-- loyalty: the points ledger. A balance is never stored: it is always the
-- sum of the customer's rows, and note carries each row's kind.

CREATE TABLE loyalty_txns (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id INTEGER NOT NULL,
  bill_id INTEGER,
  points INTEGER NOT NULL,
  at INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT ''
);

CREATE INDEX idx_loyalty_customer ON loyalty_txns (customer_id);
