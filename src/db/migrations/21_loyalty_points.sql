-- cloud download and loyalty sync: the PC puts each member's points and tier
-- on the customer's cloud document, for bills made on phones.

-- Members waiting for their points line to be uploaded. n counts changes,
-- so a change made during an upload is not lost.
CREATE TABLE loyalty_points_dirty (
  customer_id INTEGER PRIMARY KEY,
  n INTEGER NOT NULL DEFAULT 1
);

CREATE TRIGGER loyalty_points_txn_ins AFTER INSERT ON loyalty_txns
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

-- The new customer, then the old one: a row moved to another customer
-- marks both.
CREATE TRIGGER loyalty_points_txn_upd AFTER UPDATE OF customer_id, points ON loyalty_txns
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (OLD.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_txn_del AFTER DELETE ON loyalty_txns
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (OLD.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_member_ins AFTER INSERT ON loyalty_members
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

CREATE TRIGGER loyalty_points_member_upd AFTER UPDATE OF status, tier_id ON loyalty_members
BEGIN
  INSERT INTO loyalty_points_dirty (customer_id) VALUES (NEW.customer_id)
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

-- Changed programme settings can change every member's points line.
CREATE TRIGGER loyalty_points_cfg AFTER UPDATE ON settings
WHEN NEW.key = 'loyalty.json' AND NEW.value <> OLD.value
BEGIN
  -- WHERE true: an upsert after SELECT needs it to parse.
  INSERT INTO loyalty_points_dirty (customer_id) SELECT customer_id FROM loyalty_members WHERE true
  ON CONFLICT (customer_id) DO UPDATE SET n = n + 1;
END;

INSERT INTO loyalty_points_dirty (customer_id, n)
SELECT customer_id, 1 FROM loyalty_members WHERE status = 'in';
