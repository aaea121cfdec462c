-- customers and khata: parity with the phone app.

-- Cloud ids of deleted ledger entries awaiting deletion in the cloud.
CREATE TABLE txn_tombstones (
  cloud_id TEXT PRIMARY KEY,
  at INTEGER NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0
);

-- Last payment reminder per customer sent from this PC. Not synced.
CREATE TABLE customer_reminders (
  customer_id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL
);
