-- WhatsApp messaging: the outbound message queue and the opt-out list.

CREATE TABLE wa_messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel TEXT NOT NULL, -- linked or cloud, fixed when queued
  to_phone TEXT NOT NULL, -- digits only, with country code
  customer_id INTEGER,
  kind TEXT NOT NULL,
  ref_id INTEGER,
  body TEXT NOT NULL DEFAULT '',
  media_path TEXT NOT NULL DEFAULT '',
  template_params TEXT NOT NULL DEFAULT '[]',
  dedupe_key TEXT NOT NULL DEFAULT '', -- '': no duplicate check
  status TEXT NOT NULL DEFAULT 'queued',
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT '',
  provider_id TEXT NOT NULL DEFAULT '',
  not_before INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  sent_at INTEGER NOT NULL DEFAULT 0
);

-- Never messaged automatically again.
CREATE TABLE wa_optout (
  phone TEXT PRIMARY KEY,
  at INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT ''
);

CREATE INDEX idx_wa_queue ON wa_messages (status, not_before, id);
CREATE INDEX idx_wa_phone ON wa_messages (to_phone, sent_at);
CREATE INDEX idx_wa_dedupe ON wa_messages (dedupe_key);
