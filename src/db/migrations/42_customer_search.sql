-- The counter's customer search walks the live customers seen last first
-- and stops at eight matches, reading only this index.
CREATE INDEX idx_customers_recent ON customers (last_visit DESC, id DESC, name, phone) WHERE is_deleted = 0;

-- Three-character pieces of each name and number, so a text the recent
-- customers lack finds its few matches without reading every row. Two
-- characters of 1 end each text, so every one or two characters of it begin
-- a piece: a short text is found by the pieces it begins.
CREATE VIEW customers_search_text AS
  SELECT id, name || char(1, 1) AS name, COALESCE(phone, '') || char(1, 1) AS phone FROM customers;
CREATE VIRTUAL TABLE customers_fts USING fts5(
  name, phone, content = 'customers_search_text', content_rowid = 'id', tokenize = 'trigram'
);
CREATE VIRTUAL TABLE customers_fts_pieces USING fts5vocab(customers_fts, instance);
INSERT INTO customers_fts (customers_fts) VALUES ('rebuild');

CREATE TRIGGER customers_fts_ai AFTER INSERT ON customers BEGIN
  INSERT INTO customers_fts (rowid, name, phone)
  VALUES (new.id, new.name || char(1, 1), COALESCE(new.phone, '') || char(1, 1));
END;
CREATE TRIGGER customers_fts_ad AFTER DELETE ON customers BEGIN
  INSERT INTO customers_fts (customers_fts, rowid, name, phone)
  VALUES ('delete', old.id, old.name || char(1, 1), COALESCE(old.phone, '') || char(1, 1));
END;
CREATE TRIGGER customers_fts_au AFTER UPDATE OF name, phone ON customers BEGIN
  INSERT INTO customers_fts (customers_fts, rowid, name, phone)
  VALUES ('delete', old.id, old.name || char(1, 1), COALESCE(old.phone, '') || char(1, 1));
  INSERT INTO customers_fts (rowid, name, phone)
  VALUES (new.id, new.name || char(1, 1), COALESCE(new.phone, '') || char(1, 1));
END;
