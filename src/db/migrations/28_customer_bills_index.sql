-- The customer statistics group every bill by its customer; with the
-- figures they read in the index, no bill row is read for them.
DROP INDEX idx_bills_customer;
CREATE INDEX idx_bills_customer ON bills (customer_id, is_deleted, kind, timestamp, total_paise);
