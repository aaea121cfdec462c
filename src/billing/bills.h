// Sale bills: storing a new sale with everything it moves, and reading any
// bill back as the `SavedBill` that screens, printing and the upload use.
//
// Owns: `bills` and `bill_items` (their hash columns through billing/chain.h,
// which this header includes for the start-up chain check). Call with `Db`
// locked. bill_insert opens and commits its own one transaction; the
// readers also run inside a caller's transaction and then see its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "billing/chain.h"
#include "db/sqlite.h"
#include "ipc/args_bill.h"
#include "ipc/stored_bill.h"
#include "shop/gst.h"

namespace tv {

// Checks the draft (lines, totals, GST lines, customer, salesman, bill date,
// paid-now, previous due, buyer GSTIN, credit note), then in one transaction
// stores the bill with `created_by` (the user tag, "" without a logged-in
// counter user), its lines, invoice number, cloud ids, stock movements,
// udhaar entries, credit-note spending, hash link, audit and outbox rows,
// coupon use and points. A refusal or failure leaves no row behind. The
// rights checks come before, in the command.
Result<SavedBill> bill_insert(sqlite3* conn, const BillDraft& d, std::string_view created_by);

// Writes the draft's lines with what the catalogue knows of each item (unit,
// MRP, and the HSN code with the line's GST when the draft has GST lines),
// each with its "bill_item_" cloud id.
Status insert_bill_lines(Tx& tx, int64_t bill_id, const BillDraft& d, std::optional<std::string_view> device_code);

// The invoice columns of a GST-registered shop's bill: the shop's type and
// GSTIN, `number`, and the draft's totals placed by the two GSTINs.
Status write_gst_invoice_fields(Tx& tx, int64_t bill_id, const OwnerGst& owner, std::string_view number,
                                const BillDraft& d, std::string_view buyer_gstin);

// The bill as stored now, none when no row has the id.
Result<std::optional<SavedBill>> read_saved_bill(sqlite3* conn, int64_t bill_id);
// The MRP of each line, in line order.
Result<std::vector<int64_t>> bill_mrps(sqlite3* conn, int64_t bill_id);
// The live bills dated at or after `from_ms`: the 500 newest by id, newest first.
Result<std::vector<SavedBill>> bills_since_db(sqlite3* conn, int64_t from_ms);

}  // namespace tv
