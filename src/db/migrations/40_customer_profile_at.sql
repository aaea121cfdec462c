-- When this PC last changed a customer's name, phone or address (Unix ms, 0
-- when it never did), so that of two PCs' edits of one customer the later
-- is the one kept.
ALTER TABLE customers ADD COLUMN profile_at INTEGER NOT NULL DEFAULT 0;
