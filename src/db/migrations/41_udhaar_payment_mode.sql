-- How a khata payment was paid (CASH, UPI, OTHER; empty when not asked or
-- not a payment), kept beside its note so that editing the note cannot move
-- the money between the drawer and UPI.
ALTER TABLE udhaar_transactions ADD COLUMN mode TEXT NOT NULL DEFAULT '';

-- Payments made before the column carry their mode only at the end of their
-- note, as the khata wrote it.
UPDATE udhaar_transactions
SET mode = CASE
  WHEN substr(note, -6) = ' (UPI)' THEN 'UPI'
  WHEN substr(note, -8) = ' (Other)' THEN 'OTHER'
  WHEN substr(note, -7) = ' (Cash)' THEN 'CASH'
  ELSE '' END
WHERE upper(type) = 'GIVE' AND COALESCE(bill_id, 0) = 0;
