-- The item's profile columns as this PC last knew the cloud copy to hold
-- them (a JSON object by column name; NULL: not known), sent beside an edit
-- so that the copy keeps a field this PC left as it was, or one another
-- device changed later; and when this PC last edited the profile, in the
-- copy's shared time (0: never, a new item's creation is no edit).
ALTER TABLE items ADD COLUMN base_profile TEXT;
ALTER TABLE items ADD COLUMN profile_at INTEGER NOT NULL DEFAULT 0;
