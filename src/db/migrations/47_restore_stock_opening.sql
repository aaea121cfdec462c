-- A restored item's stock before every movement, kept until the end of the
-- restore works its stock out from it, the restored stock events and bills:
-- the document's stock misses a sale made after it was read.
ALTER TABLE items ADD COLUMN restore_stock_opening REAL;
-- The `syncedAt` of a restored customer's document that carried no opening:
-- its totals count the entries synced until then, and no later one.
ALTER TABLE customers ADD COLUMN restore_counted_until INTEGER;
