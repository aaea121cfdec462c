-- Running figures of each customer's entries, oldest first (by time, then
-- id), so the khata's answers about his whole history are one probe at the
-- newest entry: credit given, net change and payments through the entry, and
-- when the run of money owed that the entry is in began (0: none owed).
-- Worked out only by the khata's dues recount; the triggers mark where they
-- go stale.
ALTER TABLE udhaar_transactions ADD COLUMN run_credit INTEGER;
ALTER TABLE udhaar_transactions ADD COLUMN run_net INTEGER;
ALTER TABLE udhaar_transactions ADD COLUMN run_pays INTEGER;
ALTER TABLE udhaar_transactions ADD COLUMN owed_since INTEGER;
-- ledger_from: the figures from this time on are stale (NULL: none are).
-- ledger_offset: the stored balance less the entries' net when they were
-- worked out (NULL: not usable). dues_credit: the credit given that the last
-- dues recount found settled (NULL: unknown, the next recount reads all).
ALTER TABLE customers ADD COLUMN ledger_from INTEGER;
ALTER TABLE customers ADD COLUMN ledger_offset INTEGER;
ALTER TABLE customers ADD COLUMN dues_credit INTEGER;
-- A bill's credit entries by their running credit: what still owes is the
-- newest run of them.
CREATE INDEX idx_udhaar_run_credit ON udhaar_transactions (customer_id, run_credit) WHERE bill_id IS NOT NULL;

CREATE TRIGGER udhaar_figures_ai AFTER INSERT ON udhaar_transactions BEGIN
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, NEW.timestamp), NEW.timestamp)
  WHERE id = NEW.customer_id;
END;
CREATE TRIGGER udhaar_figures_au AFTER UPDATE OF customer_id, type, amount_paise, timestamp, bill_id
ON udhaar_transactions
WHEN NEW.customer_id IS NOT OLD.customer_id OR NEW.type IS NOT OLD.type OR NEW.amount_paise IS NOT OLD.amount_paise
  OR NEW.timestamp IS NOT OLD.timestamp OR NEW.bill_id IS NOT OLD.bill_id BEGIN
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, OLD.timestamp), OLD.timestamp), dues_credit = NULL
  WHERE id = OLD.customer_id;
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, NEW.timestamp), NEW.timestamp), dues_credit = NULL
  WHERE id = NEW.customer_id;
END;
CREATE TRIGGER udhaar_figures_ad AFTER DELETE ON udhaar_transactions BEGIN
  UPDATE customers SET ledger_from = min(COALESCE(ledger_from, OLD.timestamp), OLD.timestamp), dues_credit = NULL
  WHERE id = OLD.customer_id;
END;

UPDATE customers SET ledger_from = -9223372036854775808
WHERE EXISTS (SELECT 1 FROM udhaar_transactions t WHERE t.customer_id = customers.id);
-- A bill's own entries, for working out its due alone.
CREATE INDEX idx_udhaar_bill ON udhaar_transactions (bill_id, customer_id);
