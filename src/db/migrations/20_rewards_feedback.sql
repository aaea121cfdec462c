-- growth: rewarding automations, feedback and referrals.

ALTER TABLE automations ADD COLUMN reward_kind TEXT NOT NULL DEFAULT ''; -- '', percent or flat
ALTER TABLE automations ADD COLUMN reward_value INTEGER NOT NULL DEFAULT 0;
ALTER TABLE automations ADD COLUMN reward_days INTEGER NOT NULL DEFAULT 30;
ALTER TABLE automations ADD COLUMN min_bill_paise INTEGER NOT NULL DEFAULT 0;
-- Bills before it don't count for stamps, feedback and referral.
ALTER TABLE automations ADD COLUMN started_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE campaign_recipients ADD COLUMN ref_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE campaign_recipients ADD COLUMN coupon_code TEXT NOT NULL DEFAULT '';
-- Kept on this PC only.
ALTER TABLE customers ADD COLUMN referred_by INTEGER;

-- One row per feedback request the queue accepted. Not synced.
CREATE TABLE feedback (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER,
  phone TEXT NOT NULL,
  bill_id INTEGER NOT NULL DEFAULT 0,
  asked_at INTEGER NOT NULL,
  rating INTEGER NOT NULL DEFAULT 0, -- 1 to 5; 0: no answer yet
  comment TEXT NOT NULL DEFAULT '',
  answered_at INTEGER NOT NULL DEFAULT 0,
  handled INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX feedback_phone ON feedback (phone, asked_at);
CREATE INDEX feedback_customer ON feedback (customer_id, asked_at);
