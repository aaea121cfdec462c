-- counter users: a counter user can be one of the shop's cloud staff.

ALTER TABLE counter_users ADD COLUMN staff_phone TEXT NOT NULL DEFAULT '';
