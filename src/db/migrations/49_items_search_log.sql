-- The recent changes of items that a kept search answer depends on: a row
-- of the index (indexed = 1), or only the use count or the deletion mark
-- (indexed = 0). Each row carries a random mark, so a reader that finds the
-- row it last read under another mark knows a write it saw was rolled back.
-- Only the last 4,096 changes are kept; a reader further behind starts over.
CREATE TABLE items_search_log (
  seq INTEGER PRIMARY KEY,
  item_id INTEGER NOT NULL,
  mark INTEGER NOT NULL,
  indexed INTEGER NOT NULL
);

CREATE TRIGGER items_search_log_ai AFTER INSERT ON items BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (new.id, random(), 1);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;

CREATE TRIGGER items_search_log_ad AFTER DELETE ON items BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (old.id, random(), 1);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;

-- Only a real change counts: a pulled item sets every column, mostly to what
-- it held, and each logged row drops the kept answers.
CREATE TRIGGER items_search_log_au AFTER UPDATE OF name, variant, aliases, barcode, sku, category ON items
WHEN new.name IS NOT old.name OR new.variant IS NOT old.variant OR new.aliases IS NOT old.aliases
  OR new.barcode IS NOT old.barcode OR new.sku IS NOT old.sku OR new.category IS NOT old.category BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (new.id, random(), 1);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;

CREATE TRIGGER items_search_log_use AFTER UPDATE OF use_count, is_deleted ON items
WHEN new.use_count IS NOT old.use_count OR new.is_deleted IS NOT old.is_deleted BEGIN
  INSERT INTO items_search_log (item_id, mark, indexed) VALUES (new.id, random(), 0);
  DELETE FROM items_search_log WHERE seq <= (SELECT max(seq) FROM items_search_log) - 4096;
END;
