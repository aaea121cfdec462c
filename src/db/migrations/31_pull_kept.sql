-- The cloud download's kept documents: one that was skipped because a record
-- it names (its customer, item, sale, return or supplier) is not on this PC
-- yet. `sync_cursors` answers the collection from the oldest kept `syncedAt`
-- so that the document is read again; it leaves when it applies, is skipped
-- for another reason, or after 7 days (with a line in the problem log).
CREATE TABLE pull_kept (
  collection TEXT NOT NULL,
  cloud_id TEXT NOT NULL,
  synced_at_ms INTEGER NOT NULL,
  kept_at INTEGER NOT NULL, -- when it was first kept (ms)
  PRIMARY KEY (collection, cloud_id)
) WITHOUT ROWID;

-- The pull looks a stock event up by its note among the 'REMOTE' movements.
CREATE INDEX idx_stock_remote_note ON stock_movements (note) WHERE reason = 'REMOTE';
