-- customers and khata: a customer's profile changed on this PC, so that a
-- sale here never overwrites a name changed on the phone.

ALTER TABLE customers ADD COLUMN profile_dirty INTEGER NOT NULL DEFAULT 0;
