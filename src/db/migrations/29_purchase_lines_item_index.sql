-- The slow-stock tip names each item's latest supplier through its purchase
-- lines; without this every item reads every purchase line.
CREATE INDEX idx_purchase_lines_item ON purchase_lines (item_id);
