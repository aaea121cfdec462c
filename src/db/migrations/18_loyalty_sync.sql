-- cloud download and loyalty sync: loyalty goes to the cloud. Every loyalty
-- row gets a cloud id and a revision; rev above synced_rev means waiting to
-- upload; deleting a row that has a cloud id leaves a tombstone.

ALTER TABLE loyalty_txns ADD COLUMN cloud_id TEXT;
ALTER TABLE loyalty_txns ADD COLUMN bill_cloud_id TEXT NOT NULL DEFAULT '';
ALTER TABLE loyalty_txns ADD COLUMN rev INTEGER NOT NULL DEFAULT 1;
ALTER TABLE loyalty_txns ADD COLUMN synced_rev INTEGER NOT NULL DEFAULT 0;
-- Members have no cloud id: they travel under their customer's.
ALTER TABLE loyalty_members ADD COLUMN rev INTEGER NOT NULL DEFAULT 1;
ALTER TABLE loyalty_members ADD COLUMN synced_rev INTEGER NOT NULL DEFAULT 0;
ALTER TABLE coupons ADD COLUMN cloud_id TEXT;
ALTER TABLE coupons ADD COLUMN rev INTEGER NOT NULL DEFAULT 1;
ALTER TABLE coupons ADD COLUMN synced_rev INTEGER NOT NULL DEFAULT 0;
ALTER TABLE coupon_uses ADD COLUMN cloud_id TEXT;
ALTER TABLE coupon_uses ADD COLUMN bill_cloud_id TEXT NOT NULL DEFAULT '';
ALTER TABLE coupon_uses ADD COLUMN rev INTEGER NOT NULL DEFAULT 1;
ALTER TABLE coupon_uses ADD COLUMN synced_rev INTEGER NOT NULL DEFAULT 0;

CREATE UNIQUE INDEX idx_loyalty_txns_cloud ON loyalty_txns (cloud_id);
CREATE UNIQUE INDEX idx_coupons_cloud ON coupons (cloud_id);
CREATE UNIQUE INDEX idx_coupon_uses_cloud ON coupon_uses (cloud_id);

-- Deleted loyalty rows whose delete marker still has to reach the cloud.
CREATE TABLE loyalty_tombstones (
  collection TEXT NOT NULL, -- loyalty_txns, loyalty_coupons or loyalty_coupon_uses
  cloud_id TEXT NOT NULL,
  at INTEGER NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (collection, cloud_id)
);

-- Seeded before the triggers below exist, so seeding is no change. Only a
-- shop that saved its own programme settings uploads them: a PC that never
-- set up loyalty must not overwrite a configured one with the defaults.
INSERT OR IGNORE INTO settings (key, value)
SELECT 'loyalty.cfg_rev',
       CASE WHEN EXISTS (SELECT 1 FROM settings WHERE key = 'loyalty.json') THEN '1' ELSE '0' END;
INSERT OR IGNORE INTO settings (key, value) VALUES ('loyalty.cfg_synced', '0');
INSERT OR IGNORE INTO settings (key, value)
SELECT 'loyalty.cfg_at',
       CASE WHEN EXISTS (SELECT 1 FROM settings WHERE key = 'loyalty.json')
            THEN CAST(unixepoch() * 1000 AS TEXT) ELSE '0' END;

-- Revisions. The WHEN guard lets a writer that sets rev itself (the cloud
-- download) store a row without the trigger raising it again.
CREATE TRIGGER loyalty_txns_changed
AFTER UPDATE OF customer_id, bill_id, points, at, note, spend_paise, reason, by_user ON loyalty_txns
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE loyalty_txns SET rev = rev + 1 WHERE id = NEW.id;
END;

CREATE TRIGGER loyalty_members_changed
AFTER UPDATE OF status, joined_at, changed_at, birthday, tier_id ON loyalty_members
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE loyalty_members SET rev = rev + 1 WHERE customer_id = NEW.customer_id;
END;

CREATE TRIGGER coupons_changed
AFTER UPDATE OF code, title, kind, percent, flat_paise, max_discount_paise, min_bill_paise,
  starts_at, ends_at, max_uses, per_customer, customer_id, members_only, min_tier_id,
  reward_points, valid_days, parent_id, source, active ON coupons
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE coupons SET rev = rev + 1 WHERE id = NEW.id;
END;

CREATE TRIGGER coupon_uses_changed
AFTER UPDATE OF coupon_id, customer_id, bill_id, discount_paise, at, reversed ON coupon_uses
WHEN NEW.rev = OLD.rev
BEGIN
  UPDATE coupon_uses SET rev = rev + 1 WHERE id = NEW.id;
END;

-- Tombstones: only rows that reached the cloud need a delete marker.
CREATE TRIGGER loyalty_txns_deleted AFTER DELETE ON loyalty_txns
WHEN OLD.cloud_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO loyalty_tombstones (collection, cloud_id, at, is_synced)
  VALUES ('loyalty_txns', OLD.cloud_id, unixepoch() * 1000, 0);
END;

CREATE TRIGGER coupons_deleted AFTER DELETE ON coupons
WHEN OLD.cloud_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO loyalty_tombstones (collection, cloud_id, at, is_synced)
  VALUES ('loyalty_coupons', OLD.cloud_id, unixepoch() * 1000, 0);
END;

CREATE TRIGGER coupon_uses_deleted AFTER DELETE ON coupon_uses
WHEN OLD.cloud_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO loyalty_tombstones (collection, cloud_id, at, is_synced)
  VALUES ('loyalty_coupon_uses', OLD.cloud_id, unixepoch() * 1000, 0);
END;

-- The programme (loyalty.json, tiers, offers) travels as one document whose
-- revision is loyalty.cfg_rev.
CREATE TRIGGER loyalty_cfg_json_ins AFTER INSERT ON settings
WHEN NEW.key = 'loyalty.json'
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_json_upd AFTER UPDATE ON settings
WHEN NEW.key = 'loyalty.json' AND NEW.value <> OLD.value
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_tier_ins AFTER INSERT ON loyalty_tiers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_tier_upd AFTER UPDATE ON loyalty_tiers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_tier_del AFTER DELETE ON loyalty_tiers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_offer_ins AFTER INSERT ON loyalty_offers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_offer_upd AFTER UPDATE ON loyalty_offers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;

CREATE TRIGGER loyalty_cfg_offer_del AFTER DELETE ON loyalty_offers
BEGIN
  UPDATE settings SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'loyalty.cfg_rev';
  UPDATE settings SET value = CAST(unixepoch() * 1000 AS TEXT) WHERE key = 'loyalty.cfg_at';
END;
