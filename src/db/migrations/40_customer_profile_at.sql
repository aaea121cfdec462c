-- When this PC last changed a customer's name, phone or address (Unix ms, 0
-- when it never did), so that of two PCs' edits of one customer the later
-- is the one kept.
ALTER TABLE customers ADD COLUMN profile_at INTEGER NOT NULL DEFAULT 0;

-- Customers made here and never uploaded send their whole profile first,
-- now that only a profile changed here goes up whole.
UPDATE customers SET profile_dirty = 1 WHERE COALESCE(cloud_id, '') = '';
