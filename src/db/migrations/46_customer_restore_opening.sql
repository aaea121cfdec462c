-- A restored customer's opening balance and payments, kept until the end of
-- the restore works his balance out from them and his restored entries: the
-- document's totals miss an entry written after it was read.
ALTER TABLE customers ADD COLUMN restore_opening_paise INTEGER;
ALTER TABLE customers ADD COLUMN restore_opening_paid_paise INTEGER;
