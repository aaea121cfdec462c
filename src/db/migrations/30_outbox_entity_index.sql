-- The upload reads and clears the outbox record by record (entity and row
-- id) under the database lock; without this each acknowledgement and each
-- batch reads the whole backlog several times.
CREATE INDEX idx_sync_outbox_entity ON sync_outbox (entity, entity_id);
