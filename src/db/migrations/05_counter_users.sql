-- counter users: people who bill at this PC, each with a PIN and rights.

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
);
