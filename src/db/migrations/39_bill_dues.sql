-- A bill's balance is what of it its customer still owes, spread again over
-- the customer's open bills whenever the khata moves: the khata's entries are
-- walked newest first, and only the open bills of one customer are touched.
CREATE INDEX idx_udhaar_customer_time ON udhaar_transactions (customer_id, timestamp, id);
CREATE INDEX idx_bills_customer_open ON bills (customer_id) WHERE balance_paise > 0;

-- A customer whose khata is closed owes nothing on any bill.
UPDATE bills SET balance_paise = 0
WHERE balance_paise > 0 AND customer_id IN (SELECT id FROM customers WHERE udhaar_paise <= 0);
