-- WhatsApp messaging: the worker's next message is the first due one of its
-- channel, urgent first, and the pacing rule counts only the channel's sent
-- rows; both are read from the front of an index range.

-- urgent is 0, 1 or 2 (a one-time code): one short range per level, in the
-- order messages are sent.
CREATE INDEX idx_wa_next ON wa_messages (status, urgent, channel, not_before, id);
CREATE INDEX idx_wa_sent ON wa_messages (status, channel, sent_at);
