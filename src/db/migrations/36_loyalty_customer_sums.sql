-- A customer's ledger by time carries the spend and points his sums read
-- (the tier window, his balance, his card), so they are summed from the
-- index alone; it leads with the customer, so the index on the customer
-- alone is dropped and every new row writes one index less.
DROP INDEX idx_loyalty_customer;
DROP INDEX idx_loyalty_txns_customer_at;
CREATE INDEX idx_loyalty_txns_customer_at ON loyalty_txns (customer_id, at, spend_paise, points);
