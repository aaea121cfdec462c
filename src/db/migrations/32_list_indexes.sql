-- The bills list's count, sum and modes over a period read the time index
-- alone, with no bill row; every read of a period keeps it as before.
DROP INDEX idx_bills_timestamp;
CREATE INDEX idx_bills_timestamp ON bills (timestamp, is_deleted, payment_mode, total_paise, credit_paise);
-- A queued message's duplicate check finds its key and number in one seek;
-- the key alone is a prefix of it.
DROP INDEX idx_wa_dedupe;
CREATE INDEX idx_wa_dedupe ON wa_messages (dedupe_key, to_phone);
