-- A customer's khata is read from its newest end: the walk back over the
-- present run of money owed reads only this index, and the payments have
-- their own, so neither reads the whole history.
CREATE INDEX idx_udhaar_walk ON udhaar_transactions (customer_id, timestamp, id, type, amount_paise);
CREATE INDEX idx_udhaar_payments ON udhaar_transactions (customer_id, timestamp)
  WHERE upper(type) IN ('GIVE', 'CREDIT');
