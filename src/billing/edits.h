// Changing and deleting saved sale bills. One set of rules decides whether
// a user may change a bill now: facts of the bill (deleted, a return, udhaar,
// paid by credit note, goods returned), the shop's time limit, which binds
// the owner too, and the user's own `edits` right. An edit replaces the
// bill's content, moves stock by the difference, redoes udhaar and loyalty
// and keeps the GST invoice number; a deletion only marks the bill deleted
// and puts back the stock it took. Both keep the earlier state as a version,
// so the bill's hash is never rewritten and the chain stays whole.
//
// Writes `bills` and `bill_items` rows of the bill changed, `bill_versions`
// (billing/versions.h), and through their owners stock, udhaar, loyalty,
// audit and outbox rows. Call with `Db` locked; store_bill_edit,
// soft_delete_bill and store_bill_edit_lock open and commit their own one
// transaction, after every check has passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_bill.h"
#include "ipc/args_users.h"
#include "ipc/stored_bill.h"

namespace tv {

// The shop's time limits for changing bills, in minutes; 0 is no limit.
inline constexpr int64_t kBillEditLocks[] = {0, 60, 1440, 10080, 43200};

// Stores the shop's limit and marks the shop settings for upload. Invalid
// "pick one of the time limits" for any other number.
Status store_bill_edit_lock(sqlite3* conn, int64_t minutes);

// What the rules read of the stored bill.
struct BillEditFacts {
  int64_t timestamp = 0;
  std::string payment_mode;
  std::string kind;
  bool is_deleted = false;
  int64_t credit_paise = 0;
  std::string created_by;  // "user:<id>" or ""
  std::optional<int64_t> customer_id;
  int64_t prev_due_paid_paise = 0;
  std::string gst_invoice_no;
  std::string shop_gstin;
  int64_t total_paise = 0;
  int64_t amount_paid_paise = 0;
  std::string device_id;
};

// Invalid "bill not found" when no row has the id.
Result<BillEditFacts> bill_edit_facts(sqlite3* conn, int64_t bill_id);

// None when the user may change or delete the bill at `now`, else the
// sentence that says why not. `user_tag`: "user:<id>" of the acting user,
// "" without one (then no bill is the user's own).
Result<std::optional<std::string>> check_bill_editable(sqlite3* conn, const BillEditFacts& facts, int64_t bill_id,
                                                       const Perms& perms, std::string_view user_tag, int64_t now);
// The same for the bill as stored, at the clock's now.
Result<std::optional<std::string>> bill_edit_reason(sqlite3* conn, int64_t bill_id, const Perms& perms,
                                                    std::string_view user_tag);

// Who changes the bill: the rights, the user tag and the name kept with the
// version and the audit row.
struct BillEditor {
  const Perms& perms;
  std::string_view user_tag;
  std::string_view by_name;
};

// Replaces the bill's content with the draft; the rights of the draft
// (payment mode, discount) are the caller's to check first. Answers the bill
// as stored afterwards.
Result<SavedBill> store_bill_edit(sqlite3* conn, int64_t bill_id, const BillDraft& d, const BillEditor& by);

// Marks the bill deleted and gives back what its movements took from stock;
// the reason (blank allowed, at most 200 characters) is kept with the
// deletion's version.
Status soft_delete_bill(sqlite3* conn, int64_t bill_id, const BillEditor& by, std::string_view reason = {});

}  // namespace tv
