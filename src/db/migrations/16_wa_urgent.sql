-- WhatsApp messaging: a message sent by hand at the counter goes out without
-- waiting for the end of the quiet hours; spacing and the daily limit apply.

-- 0 normal, 1 urgent, 2 a one-time code.
ALTER TABLE wa_messages ADD COLUMN urgent INTEGER NOT NULL DEFAULT 0;
