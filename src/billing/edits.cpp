/*
 * Changes or deletes one stored sale bill and carries the change through stock, drawer cash,
 * udhaar, loyalty, versions, audit and outbox. Both operations read the bill's facts and put them
 * through check_bill_editable before opening a transaction. Inside it they first take the old
 * state, then write, then record a version from that old state, so the reads must stay ahead of
 * the writes. The commit comes last, and a failing step returns before reaching it. The clock is
 * read once per operation, so the rule check and the rows written agree on the time.
 */
#include "billing/edits.h"
#include "platform/clock.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "billing/bills.h"
#include "billing/draft_check.h"
#include "billing/dues.h"
#include "billing/versions.h"
#include "catalog/stock.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/outbox.h"
#include "ipc/writer.h"
#include "khata/customers.h"
#include "loyalty/bill_hooks.h"
#include "shop/business.h"
#include "shop/gst.h"
#include "shop/profile.h"
#include "shop/shifts.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr int64_t kMinuteMs = 60'000;

// Elapsed times in 128 bits: a bill time from another device may be any
// 64-bit value, and minutes × 60,000 may not fit.
using Wide = __int128;

// The limit itself is still inside: with 60 minutes, a difference of 3,600,000 ms is not over and
// 3,600,001 ms is. A bill time ahead of `now` gives a negative difference, which is not over for a
// limit of zero or more.
bool over(int64_t now, int64_t since, int64_t minutes) {
  return Wide{now} - Wide{since} > Wide{minutes} * kMinuteMs;
}

// One row is enough to answer, and a return that was itself deleted no longer counts.
Result<bool> has_live_return(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT 1 FROM bills WHERE return_of = ?1 AND is_deleted = 0 LIMIT 1"));
  st.bind(1, bill_id);
  return st.step();
}

// Dereferences the reason, so callers test that it is set first.
AppError refused(const std::optional<std::string>& reason) { return AppError::invalid(*reason); }

// What a bill of this mode takes at the counter: all of it, or on udhaar what
// was paid now.
int64_t paid_by(std::string_view mode, int64_t total, int64_t paid_now) { return mode == "UDHAAR" ? paid_now : total; }

// The cash the drawer gains (or, below zero, pays out) by the edit. A bill of
// this PC inside the open shift is counted afresh from its row; any other
// bill's difference is a cash move of the open shift, so the drawer still
// counts what was handed over.
Status move_edit_cash(Tx& tx, const BillEditFacts& before, const BillDraft& d, std::string_view label,
                      std::string_view device, std::string_view by_name) {
  // Only CASH and UDHAAR payments count as drawer money; any other mode counts as zero. A cash
  // bill of 50,000 paise edited to 62,000 in cash gives +12,000, and the same bill switched to a
  // mode outside these two gives -50,000.
  const auto cash = [](std::string_view mode, int64_t paid) { return mode == "CASH" || mode == "UDHAAR" ? paid : 0; };
  const int64_t change = cash(d.payment_mode, paid_by(d.payment_mode, d.total_paise, d.extra.paid_now_paise)) -
                         cash(before.payment_mode, before.amount_paid_paise);
  if (change == 0) return {};
  TV_TRY(auto shift, open_shift_id(tx));
  // Without an open shift there is no drawer count to correct, so the edit goes on without a cash
  // move.
  if (!shift) return {};
  TV_TRY(ShiftSummary s, shift_summary(tx, *shift));
  // A cash move here as well would count the difference twice.
  if (before.device_id == device && before.timestamp >= s.opened_at) return {};
  const std::string note = std::string(change < 0 ? "Money back on bill " : "Paid more on bill ") + std::string(label);
  // The direction carries the sign and the amount is positive: a change of -12,000 is stored as
  // OUT with 12,000.
  TV_TRY(ShiftSummary after, shift_cash_move(tx, std::string(by_name), change < 0 ? "OUT" : "IN",
                                             change < 0 ? -change : change, note));
  (void)after;
  return {};
}

// Everything the edit reads and derives before its transaction.
struct EditPlan {
  // The one clock reading used for the time limit, the draft check, `updated_at`, the stock
  // movements and the version.
  int64_t now = 0;
  BillEditFacts facts;
  // The draft's bill date when it has one, else the time already stored; it also dates the udhaar
  // entry and the loyalty redo.
  int64_t bill_time = 0;
  // The part left unpaid on udhaar, zero for the other payment modes.
  int64_t balance = 0;
  DraftFacts draft;
  ThisDevice device;
};

// The rules specific to an edit are handed to check_draft as a callback, which also fills
// `p.facts` by reference. The lines after check_draft read those facts, so they can't move ahead
// of it.
Result<EditPlan> check_edit(sqlite3* conn, int64_t bill_id, const BillDraft& d, const BillEditor& by) {
  EditPlan p;
  p.now = platform::now_ms();
  DraftRoad road{.own_checks = [&]() -> Status {
                   TV_TRY(p.facts, bill_edit_facts(conn, bill_id));
                   // The stored bill is judged first; the tests below then compare the draft with
                   // facts of a bill that may be changed.
                   TV_TRY(auto reason, check_bill_editable(conn, p.facts, bill_id, by.perms, by.user_tag, p.now));
                   if (reason) return refused(reason);
                   // check_bill_editable already refuses a stored bill paid with a credit note,
                   // and this keeps the draft from bringing one in.
                   if (d.credit_note_id || d.credit_paise != 0)
                     return AppError::invalid("a credit note can't be used on a changed bill");
                   if (d.extra.prev_due_paise != 0) return AppError::invalid("old due can't be taken on a changed bill");
                   // The two optional ids are compared whole, so removing the customer counts as a
                   // change as much as picking another one.
                   if (p.facts.prev_due_paid_paise > 0 && d.customer_id != p.facts.customer_id)
                     return AppError::invalid("this bill took the customer's old due; the customer can't change");
                   // Money handed back is a return, whichever screen gives it.
                   if (paid_by(d.payment_mode, d.total_paise, d.extra.paid_now_paise) < p.facts.amount_paid_paise)
                     return require_right(by.perms.returns, "money back on a changed bill");
                   return {};
                 },
                 .active_salesman = false};
  TV_TRY(p.draft, check_draft(conn, d, p.now, road));
  TV_TRY(p.device, this_device(conn));
  p.bill_time = d.extra.bill_date.value_or(p.facts.timestamp);
  // An udhaar draft of 100,000 paise with 30,000 paid now leaves a balance of 70,000.
  p.balance = d.payment_mode == "UDHAAR" ? d.total_paise - d.extra.paid_now_paise : 0;
  return p;
}

// The bill's new content. GST off (shop or draft): the amounts go, the
// invoice number stays for a later edit that switches GST on again. GST on:
// the stored number, else the next one for the bill's date, placed by the two
// GSTINs as the save does: the buyer may have changed.
Result<StoredBillRow> edited_row(Tx& tx, int64_t bill_id, const BillDraft& d, const EditPlan& p) {
  StoredBillRow r{.id = bill_id, .timestamp = p.bill_time, .customer_id = d.customer_id};
  fill_from_draft(r, d, p.draft.buyer_gstin);
  // Total less balance, so the paid and the owed part add up to the total: 100,000 with a balance
  // of 70,000 stores 30,000 as paid.
  r.amount_paid_paise = d.total_paise - p.balance;
  r.balance_paise = p.balance;
  // Cash given is never stored below the total: 45,000 or 0 typed against a total of 50,000 is
  // stored as 50,000, while 60,000 stays and shows the change due. Other modes store 0.
  r.cash_given_paise = d.payment_mode == "CASH" ? std::max(d.cash_given_paise, d.total_paise) : 0;
  r.status = p.balance > 0 ? "pending" : "completed";
  r.updated_at = p.now;
  // The stored GSTIN and number go in before the GST test, so the early return below still keeps
  // them.
  r.shop_gstin = p.facts.shop_gstin;
  r.gst_invoice_no = p.facts.gst_invoice_no;
  TV_TRY(OwnerGst owner, owner_gst(tx));
  if (owner.gst_type.empty() || d.extra.gst_off) return r;
  std::string number = p.facts.gst_invoice_no;
  if (number.empty()) {
    TV_TRY(number, next_gst_invoice_no(tx, p.bill_time, platform::standard_utc_offset_s(p.now)));
  }
  fill_gst_invoice(r, owner, number, d);
  return r;
}

// Lines of the same product add up, so one item split over two lines gives one total. A line
// without a positive product id has no stock item and is left out.
std::map<int64_t, double> qty_by_item(const std::vector<BillLine>& lines) {
  std::map<int64_t, double> out;
  for (const auto& l : lines)
    if (l.product_id > 0) out[l.product_id] += l.qty;
  return out;
}

// One movement per item for what the edit changed: the old quantity minus
// the new one (positive puts stock back).
Status move_stock_by_difference(Tx& tx, int64_t bill_id, const std::vector<BillLine>& old_lines,
                                const std::vector<BillLine>& new_lines, int64_t now) {
  auto change = qty_by_item(old_lines);
  // Indexing creates a zero entry for an item that only the new lines have. Old lines with 5 of
  // item 7 against new lines with 2 of item 7 and 1 of item 9 give +3 for item 7 and -1 for item
  // 9.
  for (const auto& [item, qty] : qty_by_item(new_lines)) change[item] -= qty;
  for (const auto& [item, diff] : change)
    TV_CHECK(apply_bill_stock(tx, BillStock{.item_id = item, .change = diff, .bill_id = bill_id,
                                            .reason = "BILL_EDIT", .now_ms = now}));
  return {};
}

// The net of a bill's stock movements for one item; below zero while the bill holds goods taken
// from stock.
struct ItemTotal {
  int64_t item_id = 0;
  double change = 0;
};

// Adds up the movements instead of reading the bill's lines, so the answer rests on what was
// really moved. A sale of 5 and an edit down to 2 left -5 and +3, which sum to -2.
Result<std::vector<ItemTotal>> bill_movement_totals(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT item_id, SUM(change) FROM stock_movements WHERE bill_id = ?1 GROUP BY item_id"));
  st.bind(1, bill_id);
  std::vector<ItemTotal> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(ItemTotal{st.col_int(0), st.col_double(1)});
  }
}

// Written in the caller's transaction, so the audit row stands only if the change it describes is
// committed.
Status write_bill_audit(Tx& tx, std::string_view action, int64_t bill_id, const ipc::ojson& detail) {
  const std::string text = ipc::write_compact(detail);
  return audit_write(tx, AuditRow{.action = action, .entity = "bill", .entity_id = bill_id, .detail_json = text,
                                  .device = true});
}

}  // namespace

Status store_bill_edit_lock(sqlite3* conn, int64_t minutes) {
  if (std::find(std::begin(kBillEditLocks), std::end(kBillEditLocks), minutes) == std::end(kBillEditLocks))
    return AppError::invalid("pick one of the time limits");
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(setting_set(tx, setting_key::kBillEditLockMin, std::to_string(minutes)));
  // Marked in the same transaction as the setting, so a stored limit can't be left without its
  // mark for upload.
  TV_CHECK(mark_shop_settings_dirty(tx));
  return tx.commit();
}

// A deleted bill is found too and reported through `is_deleted`; only a missing row is an error.
// The column numbers below follow the order of the SELECT, so a column added in the middle shifts
// those after it.
Result<BillEditFacts> bill_edit_facts(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT timestamp, payment_mode, kind, is_deleted, credit_paise, created_by, "
                                "customer_id, prev_due_paid_paise, gst_invoice_no, shop_gstin, total_paise, amount_paid_paise, "
                                "device_id FROM bills WHERE id = ?1"));
  st.bind(1, bill_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::invalid("bill not found");
  return BillEditFacts{.timestamp = st.col_int(0),
                       .payment_mode = st.col_text(1),
                       .kind = st.col_text(2),
                       .is_deleted = st.col_int(3) != 0,
                       .credit_paise = st.col_int(4),
                       .created_by = st.col_text(5),
                       .customer_id = st.col_int_opt(6),
                       .prev_due_paid_paise = st.col_int(7),
                       .gst_invoice_no = st.col_text(8),
                       .shop_gstin = st.col_text(9),
                       .total_paise = st.col_int(10),
                       .amount_paid_paise = st.col_int(11),
                       .device_id = st.col_text(12)};
}

// The order of the tests decides who is bound by what. The bill's own state and the shop's limit
// come before the owner's early exit, so moving that exit up would free the owner from them. An
// empty Reason means allowed.
Result<std::optional<std::string>> check_bill_editable(sqlite3* conn, const BillEditFacts& f, int64_t bill_id,
                                                       const Perms& perms, std::string_view user_tag, int64_t now) {
  using Reason = std::optional<std::string>;
  if (f.is_deleted) return Reason{"this bill is deleted"};
  if (f.kind != "sale") return Reason{"a return can't be changed"};
  if (f.payment_mode == "UDHAAR")
    return Reason{"udhaar bills can't be changed: the amount is in the customer's khata. Make a return or a khata "
                  "entry instead"};
  if (f.credit_paise > 0) return Reason{"a bill paid with a credit note can't be changed; make a return instead"};
  // Asked only after the tests on facts already in memory, as it needs a query of its own.
  TV_TRY(bool returned, has_live_return(conn, bill_id));
  if (returned) return Reason{"goods of this bill were returned; it can't be changed"};
  TV_TRY(int64_t limit, bill_edit_lock_minutes(conn));
  // The age runs from the bill's stored time, so a new bill date in the draft has no bearing on
  // it.
  if (limit > 0 && over(now, f.timestamp, limit)) return Reason{"the shop's time limit for changing bills has passed"};
  if (perms.role == "owner") return Reason{};

  // Without the test for an empty tag, a user without one would own the bills whose `created_by`
  // is empty.
  const bool own = !user_tag.empty() && user_tag == f.created_by;
  if (perms.edits == "all" || (perms.edits == "own" && own)) return Reason{};
  if (perms.edits == "own_recent" && own) {
    // A negative `edit_min` is taken as 0. With 15 minutes, a bill exactly 15 minutes old may
    // still be changed, and one millisecond later it may not.
    if (!over(now, f.timestamp, std::max<int64_t>(perms.edit_min, 0))) return Reason{};
    return Reason{"you can change your bills for " + std::to_string(perms.edit_min) + " minutes only"};
  }
  // Reached by a user whose right covers only own bills when the bill is someone else's, and by
  // any value of `edits` not named above.
  return Reason{"you can't change this bill; ask the owner"};
}

// The answer holds only for the moment it is given; store_bill_edit and soft_delete_bill apply the
// same rules again for themselves.
Result<std::optional<std::string>> bill_edit_reason(sqlite3* conn, int64_t bill_id, const Perms& perms,
                                                    std::string_view user_tag) {
  TV_TRY(BillEditFacts facts, bill_edit_facts(conn, bill_id));
  return check_bill_editable(conn, facts, bill_id, perms, user_tag, platform::now_ms());
}

Result<SavedBill> store_bill_edit(sqlite3* conn, int64_t bill_id, const BillDraft& d, const BillEditor& by) {
  // Everything that can be refused by rule is settled here, before the transaction opens.
  TV_TRY(EditPlan p, check_edit(conn, bill_id, d, by));

  TV_TRY(Tx tx, Tx::begin(conn));
  // The saved bill, its hash content and its lines are all read before the first write. Read
  // later, the version would record the new state as the old one, and the stock difference would
  // come out as zero.
  TV_TRY(auto before, read_saved_bill(tx, bill_id));
  if (!before) return AppError::invalid("bill not found");
  TV_TRY(std::string before_content, load_bill_hash_content(tx, bill_id));
  TV_TRY(auto old_lines, read_bill_lines(tx, bill_id));

  // Built inside the transaction because it may take the next GST invoice number, which belongs
  // together with the row that uses it.
  TV_TRY(StoredBillRow row, edited_row(tx, bill_id, d, p));
  TV_CHECK(update_bill_row(tx, row));
  // The lines are replaced as a whole: the old rows go first, then the draft's lines are inserted.
  TV_TRY(Stmt drop, Stmt::prepare(tx, "DELETE FROM bill_items WHERE bill_id = ?1"));
  TV_CHECK(drop.bind(1, bill_id).exec());
  const auto code = p.device.code_view();
  TV_CHECK(insert_bill_lines(tx, bill_id, d, code));
  // Works from the lines read earlier and the draft, as the old rows are gone from the table by
  // now.
  TV_CHECK(move_stock_by_difference(tx, bill_id, old_lines, d.lines, p.now));
  TV_CHECK(move_edit_cash(tx, p.facts, d, before->label, p.device.install_id, by.by_name));
  // The stored bill was no udhaar bill (the rules refuse those), so there is
  // no earlier entry to undo.
  if (p.balance > 0 && d.customer_id) {
    // Dated with the bill's time while `now` records when it was made, so an edit that moves the
    // bill to another date moves its entry along.
    TV_TRY(int64_t entry, add_udhaar_entry(tx, UdhaarEntry{.customer_id = *d.customer_id,
                                                           .amount_paise = p.balance,
                                                           .type = "TAKE",
                                                           .note = "Bill",
                                                           .bill_id = bill_id,
                                                           .now = p.now,
                                                           .device_id = p.device.install_id,
                                                           .device_code = code,
                                                           .timestamp = p.bill_time}));
    (void)entry;
  }
  TV_CHECK(loyalty_bill_redo(tx, d.customer_id, bill_id, d, p.balance, p.bill_time));
  TV_CHECK(record_bill_version(tx, VersionEntry{.bill_id = bill_id,
                                                .kind = "edit",
                                                .by_name = by.by_name,
                                                .before = *before,
                                                .before_content = before_content,
                                                .at = p.now}));
  TV_CHECK(write_bill_audit(tx, "bill.edit", bill_id,
                            ipc::ojson{{"by", by.by_name}, {"from", before->total_paise}, {"to", d.total_paise}}));
  // Queued before the recount below: DueWrite looks for a queued 'bill' row and adds no separate
  // 'bill_due' row for a bill whose whole document is going up.
  TV_CHECK(outbox_add(tx, "bill", bill_id));
  // Runs after the udhaar entry is in, so the customer's balance already includes it when it is
  // spread over his bills. An edit can therefore change the due of his other bills too.
  if (p.balance > 0 && d.customer_id) TV_CHECK(recount_customer(tx, kBillDues, *d.customer_id));
  TV_CHECK(tx.commit());

  // Read back after the commit, so the answer shows the dues as the recount left them.
  TV_TRY(auto after, read_saved_bill(conn, bill_id));
  if (!after) return AppError::invalid("bill not found");
  return std::move(*after);
}

Status soft_delete_bill(sqlite3* conn, int64_t bill_id, const BillEditor& by, std::string_view reason_typed) {
  const int64_t now = platform::now_ms();
  const std::string why = join_words(reason_typed);
  // The length is counted on the joined text, the same text that is kept with the version.
  if (char_count(why) > 200) return AppError::invalid("the reason for deleting can be at most 200 characters long");
  TV_TRY(BillEditFacts facts, bill_edit_facts(conn, bill_id));
  TV_TRY(auto reason, check_bill_editable(conn, facts, bill_id, by.perms, by.user_tag, now));
  if (reason) return refused(reason);

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(auto before, read_saved_bill(tx, bill_id));
  if (!before) return AppError::invalid("bill not found");
  // Taken before the row is marked, so the version holds the bill as it was before the deletion.
  TV_TRY(std::string before_content, load_bill_hash_content(tx, bill_id));
  // The sale's movements and every edit's: negated, they give back what the
  // bill holds now.
  TV_TRY(auto totals, bill_movement_totals(tx, bill_id));
  // A net movement of -2 goes back as +2, and the bill's movements then sum to zero.
  for (const auto& t : totals)
    TV_CHECK(apply_bill_stock(tx, BillStock{.item_id = t.item_id, .change = -t.change, .bill_id = bill_id,
                                            .reason = "BILL_DELETE", .now_ms = now}));
  // Only the mark, the sync flag and the change time are written; the lines stay in `bill_items`.
  // There is no udhaar entry of the bill to undo, as the rules refuse udhaar bills.
  TV_TRY(Stmt mark, Stmt::prepare(tx, "UPDATE bills SET is_deleted = 1, is_synced = 0, updated_at = ?1 WHERE id = ?2"));
  TV_CHECK(mark.bind(1, now).bind(2, bill_id).exec());
  TV_CHECK(loyalty_bill_deleted(tx, bill_id));
  TV_CHECK(record_bill_version(tx, VersionEntry{.bill_id = bill_id,
                                                .kind = "delete",
                                                .by_name = by.by_name,
                                                .before = *before,
                                                .before_content = before_content,
                                                .at = now,
                                                .reason = why}));
  TV_CHECK(write_bill_audit(tx, "bill.delete", bill_id, ipc::ojson{{"by", by.by_name}, {"total", before->total_paise}}));
  // Queued in the same transaction as the mark, so the deletion and its upload are stored together
  // or not at all.
  TV_CHECK(outbox_add(tx, "bill", bill_id));
  return tx.commit();
}

}  // namespace tv
