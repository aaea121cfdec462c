-- billing: customer returns and exchanges. A return is its own bill with
-- negative quantities and total, each line pointing at the sold line so that
-- nothing is returned twice; a credit note can be redeemed on a sale.

ALTER TABLE bills ADD COLUMN kind TEXT NOT NULL DEFAULT 'sale';
ALTER TABLE bills ADD COLUMN return_of INTEGER;
ALTER TABLE bill_items ADD COLUMN returned_item_id INTEGER;
ALTER TABLE bills ADD COLUMN credit_note_id INTEGER;
ALTER TABLE bills ADD COLUMN credit_paise INTEGER NOT NULL DEFAULT 0;

CREATE INDEX idx_bill_items_returned ON bill_items (returned_item_id) WHERE returned_item_id IS NOT NULL;
CREATE UNIQUE INDEX idx_credit_notes_number ON credit_notes (number);
