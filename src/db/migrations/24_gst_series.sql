-- GST invoice numbers: each series keeps the highest serial read so far, so
-- a new number reads only the bills saved since, not every bill of the year.

-- `top` is the highest serial among the bills up to `through_id` whose number
-- begins with the prefix (NULL: none of them has one).
CREATE TABLE gst_series (
  prefix TEXT PRIMARY KEY,
  top INTEGER,
  through_id INTEGER NOT NULL
);

-- A number changed or gone on a bill already read, or a bill put in below
-- the mark, makes every kept serial doubtful: they are read again from all
-- bills.
CREATE TRIGGER gst_series_number_changed AFTER UPDATE OF id, gst_invoice_no ON bills
WHEN NEW.id IS NOT OLD.id OR NEW.gst_invoice_no IS NOT OLD.gst_invoice_no
BEGIN
  DELETE FROM gst_series;
END;

CREATE TRIGGER gst_series_bill_deleted AFTER DELETE ON bills
BEGIN
  DELETE FROM gst_series;
END;

CREATE TRIGGER gst_series_bill_below AFTER INSERT ON bills
WHEN NEW.id <= (SELECT MAX(through_id) FROM gst_series)
BEGIN
  DELETE FROM gst_series;
END;

-- The buyer's credit note of a bill is found by its bill, not by a scan.
CREATE INDEX idx_credit_notes_bill ON credit_notes (bill_id);
