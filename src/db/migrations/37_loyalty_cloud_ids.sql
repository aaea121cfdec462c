-- A ledger row gets its cloud id when it is first uploaded: until then the
-- cloud-id index need not hold it, and a member's bill writes one index
-- page less. Rows waiting for an id are found by the waiting index.
DROP INDEX idx_loyalty_txns_cloud;
CREATE UNIQUE INDEX idx_loyalty_txns_cloud ON loyalty_txns (cloud_id) WHERE cloud_id IS NOT NULL;
