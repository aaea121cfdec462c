/*
 * Runs the cash drawer's shifts: opening, cash put in or taken out, closing, and the summary of
 * what the drawer should hold. Totals aren't kept up as bills are made; shift_summary works them
 * out from the bills, udhaar payments and cash moves of the shift. The three changing calls look
 * up the open shift through open_shift_id, write their row and an audit row in the caller's
 * transaction, and return a fresh summary.
 */
#include "shop/shifts.h"
#include "platform/clock.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/money.h"
#include "base/text.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "ipc/writer.h"

namespace tv {

namespace {

Status write_audit(Tx& tx, std::string_view action, int64_t shift_id, const ipc::json& detail) {
  const std::string text = ipc::write_compact(ipc::to_ojson(detail));
  return audit_write(tx, AuditRow{.action = action, .entity = "shift", .entity_id = shift_id, .detail_json = text});
}

// The seven bill figures of the window, in one pass.
Status add_bill_figures(sqlite3* conn, const std::string& device, int64_t from, int64_t to, ShiftSummary& s) {
  // Returns carry negative totals, so the plain sum is net of them and refunds flip the sign. For
  // an UDHAAR sale of 1000 with 400 paid, 100 of it by credit note, cash gets 300, udhaar given
  // 600 and credit note 100, which add up to 1000. COALESCE turns the NULL that SUM gives over no
  // bills into 0.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT "
                                "COALESCE(SUM(kind = 'sale'), 0), "
                                "COALESCE(SUM(total_paise), 0), "
                                "COALESCE(SUM(CASE WHEN kind = 'sale' AND payment_mode = 'CASH' "
                                "THEN total_paise - credit_paise "
                                "WHEN kind = 'sale' AND payment_mode = 'UDHAAR' "
                                "THEN amount_paid_paise - credit_paise ELSE 0 END), 0), "
                                "COALESCE(SUM(CASE WHEN kind = 'sale' AND payment_mode IN ('UPI', 'CARD') "
                                "THEN total_paise - credit_paise ELSE 0 END), 0), "
                                "COALESCE(SUM(CASE WHEN kind = 'sale' AND payment_mode = 'UDHAAR' "
                                "THEN total_paise - amount_paid_paise ELSE 0 END), 0), "
                                "COALESCE(SUM(CASE WHEN kind = 'sale' THEN credit_paise ELSE 0 END), 0), "
                                "COALESCE(SUM(CASE WHEN kind = 'return' AND payment_mode = 'CASH' "
                                "THEN -total_paise ELSE 0 END), 0) "
                                "FROM bills WHERE is_deleted = 0 AND device_id = ?1 "
                                "AND timestamp >= ?2 AND timestamp < ?3"));
  st.bind(1, device).bind(2, from).bind(3, to);
  // An aggregate without GROUP BY yields exactly one row, even over no bills, so the row flag
  // needs no test.
  TV_CHECK(st.step());
  s.bills = st.col_int(0);
  s.sales_paise = st.col_int(1);
  s.cash_sales_paise = st.col_int(2);
  s.upi_card_paise = st.col_int(3);
  s.udhaar_given_paise = st.col_int(4);
  s.credit_note_paise = st.col_int(5);
  s.cash_refunds_paise = st.col_int(6);
  return {};
}

// Udhaar payments of the window: cash into the drawer's figure, UPI into
// "UPI / card". A payment at the counter's khata keeps its own mode (none
// before modes were asked: cash), whatever its note says; an old due paid
// with a bill was paid as the bill was. A return credited to the customer's
// account is no money at all.
Status add_udhaar_received(sqlite3* conn, const std::string& device, int64_t from, int64_t to, ShiftSummary& s) {
  // The CASE yields 1 or 0 and is multiplied by the amount. Without a bill the payment's mode
  // decides: 200 by UPI adds to the second sum, OTHER to neither. With a bill the bill's mode
  // decides, and UDHAAR counts as cash.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT "
                                "COALESCE(SUM(CASE WHEN COALESCE(t.bill_id, 0) = 0 "
                                "THEN t.mode NOT IN ('UPI', 'OTHER') "
                                "ELSE b.payment_mode IN ('CASH', 'UDHAAR') END * t.amount_paise), 0), "
                                "COALESCE(SUM(CASE WHEN COALESCE(t.bill_id, 0) = 0 THEN t.mode = 'UPI' "
                                "ELSE b.payment_mode IN ('UPI', 'CARD') END * t.amount_paise), 0) "
                                "FROM udhaar_transactions t LEFT JOIN bills b ON b.id = t.bill_id "
                                "WHERE upper(t.type) = 'GIVE' AND t.note <> 'Return' AND t.device_id = ?1 "
                                "AND t.timestamp >= ?2 AND t.timestamp < ?3"));
  st.bind(1, device).bind(2, from).bind(3, to);
  TV_CHECK(st.step());
  s.udhaar_received_paise = st.col_int(0);
  // Adds to the figure add_bill_figures has assigned, so that function must run first.
  s.upi_card_paise = add_sat(s.upi_card_paise, st.col_int(1));
  return {};
}

Status add_moves(sqlite3* conn, ShiftSummary& s) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, at, kind, amount_paise, note FROM cash_moves WHERE shift_id = ?1 "
                                "ORDER BY id"));
  st.bind(1, s.id);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    CashMove m{.id = st.col_int(0),
               .at = st.col_int(1),
               .kind = st.col_text(2),
               .amount_paise = st.col_int(3),
               .note = st.col_text(4)};
    if (m.kind == "IN") s.cash_in_paise = add_sat(s.cash_in_paise, m.amount_paise);
    if (m.kind == "OUT") s.cash_out_paise = add_sat(s.cash_out_paise, m.amount_paise);
    s.moves.push_back(std::move(m));
  }
  return {};
}

}  // namespace

Result<ShiftSummary> shift_open(Tx& tx, const std::string& name, int64_t opening_paise) {
  if (opening_paise < 0) return AppError::invalid("opening cash can't be negative");
  // The window of an open shift has no end, so two open at once would both count the same bills.
  TV_TRY(auto open, open_shift_id(tx));
  if (open) return AppError::conflict("a shift is already open");
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO shifts (opened_at, opened_by, opening_paise) VALUES (?1, ?2, ?3)"));
  st.bind(1, platform::now_ms()).bind(2, name).bind(3, opening_paise);
  TV_CHECK(st.exec());
  const int64_t id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(write_audit(tx, "shift.open", id, {{"by", name}, {"opening", opening_paise}}));
  return shift_summary(tx, id);
}

Result<ShiftSummary> shift_cash_move(Tx& tx, const std::string& name, const std::string& kind, int64_t amount_paise,
                                     const std::string& note) {
  // The name goes into the note, since the insert has no column for it: " tea " by Owner is stored
  // as "tea (Owner)". The outer trim drops the leading space when the note is empty, leaving
  // "(Owner)".
  const std::string stored(trim_white_space(std::string(trim_white_space(note)) + " (" + name + ")"));
  TV_TRY(auto open, open_shift_id(tx));
  if (!open) return AppError::invalid("open the shift first");
  // The direction lives in kind, so amounts stay positive; 0 and negatives are refused.
  if ((kind != "IN" && kind != "OUT") || amount_paise < 1) return AppError::invalid("enter the amount");
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO cash_moves (shift_id, at, kind, amount_paise, note) "
                                "VALUES (?1, ?2, ?3, ?4, ?5)"));
  st.bind(1, *open).bind(2, platform::now_ms()).bind(3, kind).bind(4, amount_paise).bind(5, stored);
  TV_CHECK(st.exec());
  TV_CHECK(write_audit(tx, "cash.move", *open, {{"amount", amount_paise}, {"kind", kind}, {"note", stored}}));
  return shift_summary(tx, *open);
}

Result<ShiftSummary> shift_close(Tx& tx, int64_t counted_paise, const std::string& note) {
  TV_TRY(auto open, open_shift_id(tx));
  if (!open) return AppError::invalid("no shift is open");
  if (counted_paise < 0) return AppError::invalid("counted cash can't be negative");
  // Taken before the update, while the window is still open-ended. Its expected figure goes into
  // the shift row and the audit row beside the counted cash, a record of what was expected at
  // closing even if bills change later.
  TV_TRY(ShiftSummary before, shift_summary(tx, *open));
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE shifts SET closed_at = ?1, counted_paise = ?2, expected_paise = ?3, "
                                "note = ?4 WHERE id = ?5"));
  st.bind(1, platform::now_ms()).bind(2, counted_paise).bind(3, before.expected_paise).bind(4, trim_white_space(note));
  st.bind(5, *open);
  TV_CHECK(st.exec());
  TV_CHECK(write_audit(tx, "shift.close", *open, {{"counted", counted_paise}, {"expected", before.expected_paise}}));
  return shift_summary(tx, *open);
}

Result<std::vector<ShiftSummary>> recent_shift_summaries(sqlite3* conn) {
  // Each summary runs several queries of its own, so the ids are read first and the list is capped
  // at 30 shifts, newest first.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id FROM shifts ORDER BY id DESC LIMIT ?1"));
  st.bind(1, int64_t{30});
  std::vector<int64_t> ids;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    ids.push_back(st.col_int(0));
  }
  std::vector<ShiftSummary> out;
  for (int64_t id : ids) {
    TV_TRY(ShiftSummary s, shift_summary(conn, id));
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::optional<int64_t>> open_shift_id(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1"));
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<int64_t>{};
  return std::optional<int64_t>{st.col_int(0)};
}

Result<ShiftSummary> shift_summary(sqlite3* conn, int64_t shift_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT opened_at, closed_at, opened_by, opening_paise, counted_paise, note "
                                "FROM shifts WHERE id = ?1"));
  st.bind(1, shift_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  ShiftSummary s{.id = shift_id,
                 .opened_at = st.col_int(0),
                 .closed_at = st.col_int_opt(1),
                 .opened_by = st.col_text(2),
                 .opening_paise = st.col_int(3),
                 .counted_paise = st.col_int_opt(4),
                 .note = st.col_text(5)};
  // Windows include their start and exclude their end, so a bill stamped at the moment one shift
  // closes and the next opens counts once, in the later one. An open shift runs to the largest
  // int64.
  const int64_t to = s.closed_at.value_or(std::numeric_limits<int64_t>::max());
  TV_TRY(ThisDevice device, this_device(conn));
  // Bills and payments are matched on this install's id, so those of other devices stay out of
  // this drawer.
  const std::string& pc = device.install_id;
  TV_CHECK(add_bill_figures(conn, pc, s.opened_at, to, s));
  TV_CHECK(add_udhaar_received(conn, pc, s.opened_at, to, s));
  TV_CHECK(add_moves(conn, s));
  // Expected cash is recomputed here; the expected_paise column stored at closing isn't read.
  // Opening 1000, cash sales 5000, udhaar received 300 and cash in 200 make 6500; refunds 400 and
  // cash out 600 bring it to 5500. The UPI / card and credit note figures stay out, as they are
  // not cash in the drawer.
  s.expected_paise = s.opening_paise;
  for (int64_t in : {s.cash_sales_paise, s.udhaar_received_paise, s.cash_in_paise})
    s.expected_paise = add_sat(s.expected_paise, in);
  for (int64_t out : {s.cash_refunds_paise, s.cash_out_paise}) s.expected_paise = sub_sat(s.expected_paise, out);
  return s;
}

}  // namespace tv
