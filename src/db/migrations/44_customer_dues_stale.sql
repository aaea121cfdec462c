-- A customer whose khata moved and whose bills' dues are not yet worked out
-- again from his entries. Each writer marks him; the end of the command, of
-- the pulled page, of the restore and the next start recount the marked.
ALTER TABLE customers ADD COLUMN dues_stale INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_customers_dues_stale ON customers (id) WHERE dues_stale = 1;

-- Bills saved before their dues were recounted keep the dues they were saved
-- with: every customer is recounted once.
UPDATE customers SET dues_stale = 1;
