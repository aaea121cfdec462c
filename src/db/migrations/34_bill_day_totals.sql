-- The bills not deleted, counted and summed per UTC day and payment mode,
-- kept by the triggers below on every write to `bills`, so a bill list over
-- months or years sums days instead of walking every bill. A migration that
-- rebuilds `bills` must make the triggers again.
CREATE TABLE bill_day_totals (
  day INTEGER NOT NULL, -- floor(timestamp / 86400000)
  payment_mode TEXT NOT NULL,
  bills INTEGER NOT NULL,
  total_paise INTEGER NOT NULL,
  credit_paise INTEGER NOT NULL,
  credit_note_paise INTEGER NOT NULL, -- the positive credits alone
  PRIMARY KEY (day, payment_mode)
) WITHOUT ROWID;

INSERT INTO bill_day_totals
SELECT (timestamp - (timestamp % 86400000 + 86400000) % 86400000) / 86400000, payment_mode, count(*),
       sum(total_paise), sum(credit_paise), sum(max(credit_paise, 0))
FROM bills WHERE is_deleted = 0 GROUP BY 1, 2;

CREATE TRIGGER bill_day_totals_insert AFTER INSERT ON bills WHEN new.is_deleted = 0 BEGIN
  INSERT INTO bill_day_totals VALUES (
    (new.timestamp - (new.timestamp % 86400000 + 86400000) % 86400000) / 86400000, new.payment_mode, 1,
    new.total_paise, new.credit_paise, max(new.credit_paise, 0))
  ON CONFLICT (day, payment_mode) DO UPDATE SET bills = bills + 1, total_paise = total_paise + excluded.total_paise,
    credit_paise = credit_paise + excluded.credit_paise,
    credit_note_paise = credit_note_paise + excluded.credit_note_paise;
END;

CREATE TRIGGER bill_day_totals_delete AFTER DELETE ON bills WHEN old.is_deleted = 0 BEGIN
  UPDATE bill_day_totals SET bills = bills - 1, total_paise = total_paise - old.total_paise,
    credit_paise = credit_paise - old.credit_paise, credit_note_paise = credit_note_paise - max(old.credit_paise, 0)
  WHERE day = (old.timestamp - (old.timestamp % 86400000 + 86400000) % 86400000) / 86400000
    AND payment_mode = old.payment_mode;
END;

CREATE TRIGGER bill_day_totals_update
AFTER UPDATE OF timestamp, is_deleted, payment_mode, total_paise, credit_paise ON bills
WHEN (old.timestamp, old.is_deleted, old.payment_mode, old.total_paise, old.credit_paise) IS NOT
     (new.timestamp, new.is_deleted, new.payment_mode, new.total_paise, new.credit_paise) BEGIN
  UPDATE bill_day_totals SET bills = bills - 1, total_paise = total_paise - old.total_paise,
    credit_paise = credit_paise - old.credit_paise, credit_note_paise = credit_note_paise - max(old.credit_paise, 0)
  WHERE old.is_deleted = 0
    AND day = (old.timestamp - (old.timestamp % 86400000 + 86400000) % 86400000) / 86400000
    AND payment_mode = old.payment_mode;
  INSERT INTO bill_day_totals
  SELECT (new.timestamp - (new.timestamp % 86400000 + 86400000) % 86400000) / 86400000, new.payment_mode, 1,
    new.total_paise, new.credit_paise, max(new.credit_paise, 0)
  WHERE new.is_deleted = 0
  ON CONFLICT (day, payment_mode) DO UPDATE SET bills = bills + 1, total_paise = total_paise + excluded.total_paise,
    credit_paise = credit_paise + excluded.credit_paise,
    credit_note_paise = credit_note_paise + excluded.credit_note_paise;
END;
