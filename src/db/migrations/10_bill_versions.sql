-- billing: every earlier state of an edited or deleted bill, so that an edit
-- never breaks the bills' hash chain.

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
);

CREATE INDEX idx_bill_versions_bill ON bill_versions (bill_id, id);
