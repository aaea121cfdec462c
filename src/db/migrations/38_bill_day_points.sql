-- The day totals keep apart what loyalty points paid (a credit note numbered
-- "PTS-"), so the bill list names points as points; the table and its
-- triggers are made again with that sum.
DROP TRIGGER bill_day_totals_insert;
DROP TRIGGER bill_day_totals_delete;
DROP TRIGGER bill_day_totals_update;
DROP TABLE bill_day_totals;

CREATE TABLE bill_day_totals (
  day INTEGER NOT NULL, -- floor(timestamp / 86400000)
  payment_mode TEXT NOT NULL,
  bills INTEGER NOT NULL,
  total_paise INTEGER NOT NULL,
  credit_paise INTEGER NOT NULL,
  credit_note_paise INTEGER NOT NULL, -- the positive credits alone
  points_paise INTEGER NOT NULL, -- of those, what points paid
  PRIMARY KEY (day, payment_mode)
) WITHOUT ROWID;

INSERT INTO bill_day_totals
SELECT (b.timestamp - (b.timestamp % 86400000 + 86400000) % 86400000) / 86400000, b.payment_mode, count(*),
       sum(b.total_paise), sum(b.credit_paise), sum(max(b.credit_paise, 0)),
       sum(CASE WHEN substr(n.number, 1, 4) = 'PTS-' THEN max(b.credit_paise, 0) ELSE 0 END)
FROM bills b LEFT JOIN credit_notes n ON n.id = b.credit_note_id WHERE b.is_deleted = 0 GROUP BY 1, 2;

CREATE TRIGGER bill_day_totals_insert AFTER INSERT ON bills WHEN new.is_deleted = 0 BEGIN
  INSERT INTO bill_day_totals VALUES (
    (new.timestamp - (new.timestamp % 86400000 + 86400000) % 86400000) / 86400000, new.payment_mode, 1,
    new.total_paise, new.credit_paise, max(new.credit_paise, 0),
    COALESCE((SELECT max(new.credit_paise, 0) FROM credit_notes n
              WHERE n.id = new.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0))
  ON CONFLICT (day, payment_mode) DO UPDATE SET bills = bills + 1, total_paise = total_paise + excluded.total_paise,
    credit_paise = credit_paise + excluded.credit_paise,
    credit_note_paise = credit_note_paise + excluded.credit_note_paise,
    points_paise = points_paise + excluded.points_paise;
END;

CREATE TRIGGER bill_day_totals_delete AFTER DELETE ON bills WHEN old.is_deleted = 0 BEGIN
  UPDATE bill_day_totals SET bills = bills - 1, total_paise = total_paise - old.total_paise,
    credit_paise = credit_paise - old.credit_paise, credit_note_paise = credit_note_paise - max(old.credit_paise, 0),
    points_paise = points_paise - COALESCE((SELECT max(old.credit_paise, 0) FROM credit_notes n
                                            WHERE n.id = old.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0)
  WHERE day = (old.timestamp - (old.timestamp % 86400000 + 86400000) % 86400000) / 86400000
    AND payment_mode = old.payment_mode;
END;

CREATE TRIGGER bill_day_totals_update
AFTER UPDATE OF timestamp, is_deleted, payment_mode, total_paise, credit_paise, credit_note_id ON bills
WHEN (old.timestamp, old.is_deleted, old.payment_mode, old.total_paise, old.credit_paise, old.credit_note_id) IS NOT
     (new.timestamp, new.is_deleted, new.payment_mode, new.total_paise, new.credit_paise, new.credit_note_id) BEGIN
  UPDATE bill_day_totals SET bills = bills - 1, total_paise = total_paise - old.total_paise,
    credit_paise = credit_paise - old.credit_paise, credit_note_paise = credit_note_paise - max(old.credit_paise, 0),
    points_paise = points_paise - COALESCE((SELECT max(old.credit_paise, 0) FROM credit_notes n
                                            WHERE n.id = old.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0)
  WHERE old.is_deleted = 0
    AND day = (old.timestamp - (old.timestamp % 86400000 + 86400000) % 86400000) / 86400000
    AND payment_mode = old.payment_mode;
  INSERT INTO bill_day_totals
  SELECT (new.timestamp - (new.timestamp % 86400000 + 86400000) % 86400000) / 86400000, new.payment_mode, 1,
    new.total_paise, new.credit_paise, max(new.credit_paise, 0),
    COALESCE((SELECT max(new.credit_paise, 0) FROM credit_notes n
              WHERE n.id = new.credit_note_id AND substr(n.number, 1, 4) = 'PTS-'), 0)
  WHERE new.is_deleted = 0
  ON CONFLICT (day, payment_mode) DO UPDATE SET bills = bills + 1, total_paise = total_paise + excluded.total_paise,
    credit_paise = credit_paise + excluded.credit_paise,
    credit_note_paise = credit_note_paise + excluded.credit_note_paise,
    points_paise = points_paise + excluded.points_paise;
END;
