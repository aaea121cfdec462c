-- growth: campaigns and automations. Nothing but who was messaged is
-- recorded: who came back and what they spent is worked out from the bills.
-- Local to this PC: not synced.

CREATE TABLE campaigns (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL DEFAULT 'campaign', -- or the kind of the automation it records
  name TEXT NOT NULL DEFAULT '',
  audience TEXT NOT NULL DEFAULT '',
  message TEXT NOT NULL DEFAULT '',
  offer TEXT NOT NULL DEFAULT '',
  coupon_code TEXT NOT NULL DEFAULT '',
  window_days INTEGER NOT NULL DEFAULT 14, -- a visit within it counts as came back
  created_at INTEGER NOT NULL
);

-- One row per message handed to the queue, whatever its outcome. The
-- cascade is declared only: foreign keys are off, so it never runs.
CREATE TABLE campaign_recipients (
  id INTEGER PRIMARY KEY,
  campaign_id INTEGER NOT NULL REFERENCES campaigns(id) ON DELETE CASCADE,
  customer_id INTEGER NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  outcome TEXT NOT NULL DEFAULT '',
  wa_message_id INTEGER NOT NULL DEFAULT 0, -- 0: nothing was queued
  sent_at INTEGER NOT NULL
);

-- One row per automation kind; a kind without a row has the defaults.
CREATE TABLE automations (
  kind TEXT PRIMARY KEY,
  enabled INTEGER NOT NULL DEFAULT 0,
  days INTEGER NOT NULL DEFAULT 0, -- the kind's timing number
  message TEXT NOT NULL DEFAULT '', -- '': the standard text
  offer TEXT NOT NULL DEFAULT '',
  coupon_code TEXT NOT NULL DEFAULT '',
  campaign_id INTEGER NOT NULL DEFAULT 0, -- 0 until the first send
  changed_at INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX campaign_recipients_campaign ON campaign_recipients (campaign_id);
CREATE INDEX campaign_recipients_customer ON campaign_recipients (customer_id, sent_at);
