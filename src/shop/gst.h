// GST rules shared by the shop's details, bills and invoice buyers: the
// GSTIN test, the invoice numbers of a GST-registered shop, the checks of a
// bill's per-line GST and the placing of its tax as CGST/SGST or IGST.
//
// Owns `gst_series`, the highest serial of each invoice series among the
// bills read so far; reads `owner`, `settings` and `bills.gst_invoice_no`.
// Everything that takes a `sqlite3*` runs with `Db` locked; billing calls
// them inside its bill transaction (pass the `Tx`, it converts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_bill.h"

namespace tv {

// True when the text is a valid 15-character GSTIN: the character classes of
// each position, a state code of 1 to 38 or 97, and the check character.
// Upper case only: callers upper-case what was typed before testing.
bool gstin_check_char(std::string_view gstin);

// The two digits a GSTIN starts with (after trimming white space), or "".
std::string gstin_state_code(std::string_view gstin);

// The shop's GST registration from owner row 1: `gst_type` ("",
// "REGULAR" or "COMPOSITION") and `gstin`; both "" without the row.
struct OwnerGst {
  std::string gst_type;
  std::string gstin;
  bool operator==(const OwnerGst&) const = default;
};
Result<OwnerGst> owner_gst(sqlite3* conn);

// The financial-year label ("25-26") of the local date of `bill_ms`.
std::string gst_year_label(int64_t bill_ms, int64_t utc_offset_s);

// The next free invoice number of this PC's series for the financial year
// of the bill's local date, e.g. "GST/25-26/0013". Deleted bills keep their
// numbers taken. `utc_offset_s`: the PC's base offset from UTC. Reads only
// the bills saved since its last call for that series, and notes how far it
// read (a changed number on an older bill makes it read them all again).
Result<std::string> next_gst_invoice_no(sqlite3* conn, int64_t bill_ms, int64_t utc_offset_s);

// Invalid "GST lines don't match the items", "wrong GST on an item" or
// "item GST doesn't add up to the bill's GST", tested in that order; an
// empty list passes.
Status check_bill_gst(const std::vector<GstLineIn>& lines, size_t item_lines, int64_t tax_paise);

// The totals with their tax placed: all IGST when the two GSTINs name
// different states, else CGST/SGST split (odd paisa to SGST) when IGST was
// given. The taxable value is never changed.
GstTotals compare_gst_totals(const GstTotals& totals, std::string_view shop_gstin, std::string_view buyer_gstin);

}  // namespace tv
