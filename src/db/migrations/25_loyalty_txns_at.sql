-- A customer's ledger by time: his card's window and expiry sums, and his
-- newest rows first, without reading every other customer's rows.
CREATE INDEX idx_loyalty_txns_customer_at ON loyalty_txns (customer_id, at);
