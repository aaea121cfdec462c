-- billing: the per-unit rate at which a phone sold a bill line.

-- 0: not known (every line made on this PC); readers then use the price.
ALTER TABLE bill_items ADD COLUMN rate_paise INTEGER NOT NULL DEFAULT 0;
