// Sale bills: storing a new sale with everything it moves, and reading any
// bill back as the `SavedBill` that screens, printing and the upload use.
//
// Owns: `bills` and `bill_items` (their hash columns through billing/chain.h,
// which this header includes for the start-up chain check); the cloud
// download (src/cloud/) also writes them, from cloud documents, by cloud id.
// Call with `Db`
// locked. bill_insert opens and commits its own one transaction; the
// readers also run inside a caller's transaction and then see its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

struct EarnResult;

// Checks the draft (lines, totals, GST lines, customer, salesman, bill date,
// paid-now, previous due, buyer GSTIN, credit note), then in one transaction
// stores the bill with `created_by` (the user tag, "" without a logged-in
// counter user), its lines, invoice number, cloud ids, stock movements,
// udhaar entries, credit-note spending, hash link, audit and outbox rows,
// coupon use and points, then answers the bill read back after the commit.
// A refusal or failure leaves no row behind. The rights checks come before,
// in the command.
Result<SavedBill> bill_insert(sqlite3* conn, const BillDraft& d, std::string_view created_by);

// A bill row as sale, edit and return write it: every column one of them
// sets. Defaults are the table's own.
struct StoredBillRow {
  int64_t id = 0;
  std::optional<std::string> cloud_id;
  int64_t timestamp = 0;
  std::optional<int64_t> customer_id;
  int64_t subtotal_paise = 0;
  int64_t item_discount_paise = 0;
  int64_t discount_paise = 0;
  std::string gst_pricing;  // "", INCL, EXCL
  int64_t tax_paise = 0;
  int64_t added_tax_paise = 0;
  int64_t round_off_paise = 0;
  int64_t total_paise = 0;
  int64_t amount_paid_paise = 0;
  int64_t balance_paise = 0;
  std::string payment_mode;
  int64_t cash_given_paise = 0;
  std::string status = "completed";
  std::string gst_type;
  std::string shop_gstin;
  std::string gst_invoice_no;
  GstTotals gst;
  std::string buyer_name;
  std::string customer_gstin;
  std::optional<int64_t> salesman_id;
  int64_t updated_at = 0;
  // Written when the bill is made, never by an edit.
  int64_t prev_due_paise = 0;
  int64_t prev_due_paid_paise = 0;
  std::string counter;
  std::string device_id;
  std::string created_by;
  std::string note;
  std::string kind = "sale";
  std::optional<int64_t> return_of;
  std::optional<int64_t> credit_note_id;
  int64_t credit_paise = 0;
  std::string payments_json = "[]";
  BillLink link;
};

// The draft's amounts and buyer in the row: what sale and edit store alike.
void fill_from_draft(StoredBillRow& row, const BillDraft& d, std::string_view buyer_gstin);
// The invoice columns of a GST-registered shop's bill: the shop's type and
// GSTIN, `number`, and the draft's totals placed by the shop's and the row's
// buyer GSTIN (so after fill_from_draft).
void fill_gst_invoice(StoredBillRow& row, const OwnerGst& owner, std::string_view number, const BillDraft& d);

// The one writer of a bill row: a new bill with every column at once, its
// id, cloud id and hash link (from `lines`, as they will be stored) set in
// `row` first; or an edit's columns of a stored bill, which is then marked
// unsynced.
Status insert_bill_row(Tx& tx, StoredBillRow& row, std::optional<std::string_view> device_code,
                       std::span<const BillLine> lines);
Status update_bill_row(Tx& tx, const StoredBillRow& row);

// Writes the draft's lines, each once, with what the catalogue knows of its
// item (unit, MRP, and the HSN code with the line's GST when the draft has
// GST lines) and its "bill_item_" cloud id.
Status insert_bill_lines(Tx& tx, int64_t bill_id, const BillDraft& d, std::optional<std::string_view> device_code);

// The bill as stored now, none when no row has the id.
// `just_earned`: what a bill saved in the open transaction earned, for its
// loyalty figures.
Result<std::optional<SavedBill>> read_saved_bill(sqlite3* conn, int64_t bill_id,
                                                 const EarnResult* just_earned = nullptr);
// The MRP of each line, in line order.
Result<std::vector<int64_t>> bill_mrps(sqlite3* conn, int64_t bill_id);
// The live bills dated at or after `from_ms`: the 500 newest by id, newest first.
Result<std::vector<SavedBill>> bills_since_db(sqlite3* conn, int64_t from_ms);

}  // namespace tv
