-- reports: a sale's returned amount and an item's last sale are looked up
-- for every bill and every item, so neither may scan its table.
CREATE INDEX idx_bills_return_of ON bills (return_of) WHERE return_of IS NOT NULL;
CREATE INDEX idx_bill_items_product ON bill_items (product_id);
