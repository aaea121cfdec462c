-- loyalty: the programme's members, tiers, bonus offers, coupons and rewards.

ALTER TABLE loyalty_txns ADD COLUMN spend_paise INTEGER NOT NULL DEFAULT 0;
ALTER TABLE loyalty_txns ADD COLUMN reason TEXT NOT NULL DEFAULT '';
ALTER TABLE loyalty_txns ADD COLUMN by_user TEXT NOT NULL DEFAULT '';

-- Rows earned before tiers existed count the bill's paid amount.
UPDATE loyalty_txns
SET spend_paise = COALESCE((SELECT b.amount_paid_paise FROM bills b WHERE b.id = loyalty_txns.bill_id), 0)
WHERE note = 'earned';

-- No row: membership not decided yet.
CREATE TABLE loyalty_members (
  customer_id INTEGER PRIMARY KEY,
  status TEXT NOT NULL DEFAULT 'in', -- in, out or none
  joined_at INTEGER NOT NULL DEFAULT 0,
  changed_at INTEGER NOT NULL DEFAULT 0,
  birthday TEXT NOT NULL DEFAULT '', -- MM-DD
  tier_id INTEGER NOT NULL DEFAULT 0 -- 0: the tier follows the spend
);

CREATE TABLE loyalty_tiers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  min_spend_paise INTEGER NOT NULL DEFAULT 0,
  multiplier REAL NOT NULL DEFAULT 1,
  perks TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT ''
);

CREATE TABLE loyalty_offers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL, -- multiplier or bonus
  value REAL NOT NULL,
  min_bill_paise INTEGER NOT NULL DEFAULT 0,
  days INTEGER NOT NULL DEFAULT 0, -- weekday mask, Sunday = 1; 0: every day
  starts_at INTEGER NOT NULL DEFAULT 0,
  ends_at INTEGER NOT NULL DEFAULT 0, -- 0: no end
  min_tier_id INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL DEFAULT 0
);

-- A row with reward_points above 0 is a reward: each purchase with points
-- issues a one-time coupon whose parent_id points back to it.
CREATE TABLE coupons (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE COLLATE NOCASE,
  title TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL, -- percent or flat
  percent REAL NOT NULL DEFAULT 0,
  flat_paise INTEGER NOT NULL DEFAULT 0,
  max_discount_paise INTEGER NOT NULL DEFAULT 0, -- 0: no cap
  min_bill_paise INTEGER NOT NULL DEFAULT 0,
  starts_at INTEGER NOT NULL DEFAULT 0,
  ends_at INTEGER NOT NULL DEFAULT 0, -- 0: no end
  max_uses INTEGER NOT NULL DEFAULT 0, -- 0: no limit
  per_customer INTEGER NOT NULL DEFAULT 0, -- 0: no limit
  customer_id INTEGER, -- set: only this customer
  members_only INTEGER NOT NULL DEFAULT 0,
  min_tier_id INTEGER NOT NULL DEFAULT 0,
  reward_points INTEGER NOT NULL DEFAULT 0,
  valid_days INTEGER NOT NULL DEFAULT 30,
  parent_id INTEGER NOT NULL DEFAULT 0,
  source TEXT NOT NULL DEFAULT 'manual', -- manual or reward
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE coupon_uses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  coupon_id INTEGER NOT NULL,
  customer_id INTEGER,
  bill_id INTEGER NOT NULL,
  discount_paise INTEGER NOT NULL,
  at INTEGER NOT NULL,
  reversed INTEGER NOT NULL DEFAULT 0 -- 1: the bill was deleted
);

CREATE INDEX idx_loyalty_bill ON loyalty_txns (bill_id);
CREATE INDEX idx_coupons_customer ON coupons (customer_id);
CREATE INDEX idx_coupon_uses_coupon ON coupon_uses (coupon_id);
CREATE INDEX idx_coupon_uses_bill ON coupon_uses (bill_id);

-- Ids 1, 2, 3. No trigger watches this table yet, so the seeds never count
-- as a change of the programme.
INSERT INTO loyalty_tiers (name, min_spend_paise, multiplier, perks, color) VALUES
  ('Silver', 0, 1, '', 'silver'),
  ('Gold', 1500000, 1.25, '', 'gold'),
  ('Platinum', 4000000, 1.5, '', 'platinum');
