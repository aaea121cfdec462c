-- The customer's profile as this PC last knew the cloud copy to hold it
-- (NULL name: not known), sent beside an edit so that the copy keeps a field
-- another device changed later than this PC's edit, or that this PC left as
-- it was.
ALTER TABLE customers ADD COLUMN base_name TEXT;
ALTER TABLE customers ADD COLUMN base_phone TEXT;
ALTER TABLE customers ADD COLUMN base_address TEXT;
ALTER TABLE customers ADD COLUMN base_deleted INTEGER;
