-- billing: why a bill was deleted, as the user who deleted it gave it.

ALTER TABLE bill_versions ADD COLUMN reason TEXT NOT NULL DEFAULT '';
