-- A campaign's results read each recipient's outcome, customer, time and
-- queue row; this holds them in campaign order, so the read needs no row of
-- the table. It leads with the campaign as the index it replaces did.
DROP INDEX campaign_recipients_campaign;
CREATE INDEX campaign_recipients_results ON campaign_recipients (campaign_id, outcome, customer_id, sent_at, wa_message_id);
