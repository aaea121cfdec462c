-- suppliers and purchases: the supplier's UPI id and the purchase-bill photo.

ALTER TABLE suppliers ADD COLUMN upi_id TEXT NOT NULL DEFAULT '';
ALTER TABLE purchases ADD COLUMN attachment_path TEXT NOT NULL DEFAULT '';
ALTER TABLE purchases ADD COLUMN attachment_type TEXT NOT NULL DEFAULT '';
