-- Every tail of each live customer's number, so a run of digits that the
-- recent customers lack finds exactly the numbers holding it by one range
-- read per place. The index of pieces keeps the names alone: pieces of
-- digits that every number shares ("900", "000") made its reads long.
DROP TRIGGER customers_fts_ai;
DROP TRIGGER customers_fts_ad;
DROP TRIGGER customers_fts_au;
DROP TABLE customers_fts_pieces;
DROP TABLE customers_fts;
DROP VIEW customers_search_text;

CREATE VIEW customers_search_text AS SELECT id, name || char(1, 1) AS name FROM customers;
CREATE VIRTUAL TABLE customers_fts USING fts5(
  name, content = 'customers_search_text', content_rowid = 'id', tokenize = 'trigram'
);
CREATE VIRTUAL TABLE customers_fts_pieces USING fts5vocab(customers_fts, instance);
INSERT INTO customers_fts (customers_fts) VALUES ('rebuild');

CREATE TRIGGER customers_fts_ai AFTER INSERT ON customers BEGIN
  INSERT INTO customers_fts (rowid, name) VALUES (new.id, new.name || char(1, 1));
END;
CREATE TRIGGER customers_fts_ad AFTER DELETE ON customers BEGIN
  INSERT INTO customers_fts (customers_fts, rowid, name) VALUES ('delete', old.id, old.name || char(1, 1));
END;
CREATE TRIGGER customers_fts_au AFTER UPDATE OF name ON customers BEGIN
  INSERT INTO customers_fts (customers_fts, rowid, name) VALUES ('delete', old.id, old.name || char(1, 1));
  INSERT INTO customers_fts (rowid, name) VALUES (new.id, new.name || char(1, 1));
END;

-- LIKE folds A to Z, and so does lower().
CREATE INDEX idx_customers_phone_tail_1 ON customers (lower(substr(phone, 1))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_2 ON customers (lower(substr(phone, 2))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_3 ON customers (lower(substr(phone, 3))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_4 ON customers (lower(substr(phone, 4))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_5 ON customers (lower(substr(phone, 5))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_6 ON customers (lower(substr(phone, 6))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_7 ON customers (lower(substr(phone, 7))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_8 ON customers (lower(substr(phone, 8))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_9 ON customers (lower(substr(phone, 9))) WHERE is_deleted = 0;
CREATE INDEX idx_customers_phone_tail_10 ON customers (lower(substr(phone, 10))) WHERE is_deleted = 0;
-- A number longer than ten characters (none passes the mobile-number rule)
-- is read whole.
CREATE INDEX idx_customers_long_phone ON customers (id) WHERE is_deleted = 0 AND length(phone) > 10;
