/*
 * Writes hand-made changes to a customer's credit entries and keeps the stored balance in step
 * with them. Amounts, dates and the entry being changed are checked before the transaction opens;
 * inside it the entry rows change first, and the audit row and recount come last before the
 * commit. effects() turns a kind and an amount into the two deltas for move_customer_balance: add
 * applies them, edit applies the difference between new and old, delete applies them negated.
 * ledger_clean works the other way round: it takes the stored balance as given and writes entries
 * that fit it.
 */
#include "khata/ledger.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/money.h"
#include "base/text.h"
#include "db/audit.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "ipc/read.h"
#include "khata/customers.h"
#include "khata/statement.h"
#include "platform/clock.h"

namespace tv {

namespace {

// Limits one entry or one opening balance, not a customer's running balance; the carry written by
// ledger_clean isn't held to it.
constexpr int64_t kMaxAmountPaise = 1'000'000'000;  // one crore rupees
// With now at 1,000,000 a timestamp of 1,060,000 still passes and 1,060,001 is refused.
constexpr int64_t kClockSlackMs = 60'000;

// The amount carries no direction, so a negative one is refused; whether the balance rises or
// falls comes from the entry's kind alone.
Status check_amount(int64_t amount_paise) {
  if (amount_paise < 1 || amount_paise > kMaxAmountPaise) return AppError::invalid("enter an amount above zero");
  return {};
}

Status check_date(int64_t timestamp, int64_t now) {
  if (timestamp < 1 || timestamp > now + kClockSlackMs) return AppError::invalid("pick a date up to today");
  return {};
}

// Shared by ledger_entry_add and customer_add_full so that both audit rows have the same shape,
// such as {"amount":500}.
std::string amount_detail(int64_t amount_paise) { return ipc::json{{"amount", amount_paise}}.dump(); }

// The label a payment's mode adds to its note; none for an unknown mode.
std::optional<std::string_view> mode_label(std::string_view mode) {
  // The match is exact: "cash" has no label, so the note gets no suffix and entry_mode stores an
  // empty mode.
  if (mode == "CASH") return "Cash";
  if (mode == "UPI") return "UPI";
  if (mode == "OTHER") return "Other";
  return std::nullopt;
}

// The mode a payment keeps beside its note: only a known one, only on a GIVE.
std::string_view entry_mode(const LedgerInput& in) {
  // The view points into `in`, so it must not outlive the input it was made from.
  return in.kind == "GIVE" && mode_label(in.mode) ? std::string_view(in.mode) : std::string_view("");
}

// Trimming comes first, so a note of spaces counts as empty and gets the default text. A GIVE
// noted "advance" with mode UPI becomes "advance (UPI)"; an empty one in CASH becomes "Payment
// received (Cash)". A TAKE ignores the mode.
std::string entry_note(const LedgerInput& in) {
  const std::string note(trim_white_space(in.note));
  if (in.kind == "TAKE") return note.empty() ? "Udhaar given" : note;
  const std::string text = note.empty() ? "Payment received" : note;
  const auto label = mode_label(in.mode);
  return label ? text + " (" + std::string(*label) + ")" : text;
}

// True when a row is found; a customer marked deleted counts as missing even though the row is
// still there.
Result<bool> live_customer(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT 1 FROM customers WHERE id = ?1 AND is_deleted = 0"));
  return st.bind(1, id).step();
}

// The balance and payment effects of `amount` of an entry of this kind.
std::pair<int64_t, int64_t> effects(std::string_view kind, int64_t amount) {
  // For an amount of 500, a sign of -1 gives {-500, 500} and a sign of 1 gives {500, 0}: only an
  // entry that lowers the balance counts as paid.
  const int sign = entry_sign(kind);
  return {sign * amount, sign < 0 ? amount : 0};
}

}  // namespace

Result<CustomerLedger> ledger_entry_add(sqlite3* conn, const BillDues& dues, const LedgerInput& in) {
  // Only these two exact spellings pass, which lets entry_note treat whatever isn't a TAKE as a
  // GIVE.
  if (in.kind != "GIVE" && in.kind != "TAKE") return AppError::invalid("unknown entry type");
  TV_CHECK(check_amount(in.amount_paise));
  // Read before the transaction begins, so it relies on the caller's lock to keep the customer
  // from being deleted in between.
  TV_TRY(bool live, live_customer(conn, in.customer_id));
  if (!live) return AppError::not_found();
  TV_TRY(ThisDevice device, this_device(conn));
  const int64_t now = platform::now_ms();
  if (in.timestamp) TV_CHECK(check_date(*in.timestamp, now));
  const std::string note = entry_note(in);

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(int64_t id, insert_ledger_entry(tx, UdhaarEntry{.customer_id = in.customer_id,
                                                         .amount_paise = in.amount_paise,
                                                         .type = in.kind,
                                                         .note = note,
                                                         .now = now,
                                                         .device_id = device.install_id,
                                                         .device_code = device.code_view(),
                                                         .timestamp = in.timestamp,
                                                         .mode = entry_mode(in)}));
  (void)id;
  const auto [balance, paid] = effects(in.kind, in.amount_paise);
  TV_CHECK(move_customer_balance(tx, in.customer_id, balance, paid, now));
  // Takes the clock, not the entry's own date: a back-dated entry still moves the customer to the
  // front of lists ordered by last visit.
  TV_TRY(Stmt visit, Stmt::prepare(tx, "UPDATE customers SET last_visit = ?2 WHERE id = ?1"));
  TV_CHECK(visit.bind(1, in.customer_id).bind(2, now).exec());
  const std::string detail = amount_detail(in.amount_paise);
  // Filed under the customer's id, while edit and delete file their rows under the entry's id.
  TV_CHECK(audit_write(tx, AuditRow{.action = in.kind == "GIVE" ? "udhaar.payment" : "udhaar.give",
                                    .entity = "customer",
                                    .entity_id = in.customer_id,
                                    .detail_json = detail,
                                    .device = true}));
  TV_CHECK(recount_customer(tx, dues, in.customer_id));
  TV_CHECK(tx.commit());
  // The screen names the receipt after the newest id the answer holds.
  return customer_statement(conn, in.customer_id, std::nullopt, in.timestamp.value_or(now));
}

Result<EditableEntry> editable_ledger_entry(sqlite3* conn, int64_t id) {
  // The type is upper-cased so that effects() sees one spelling however the row was stored.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT customer_id, upper(type), amount_paise, bill_id, cloud_id "
                                "FROM udhaar_transactions WHERE id = ?1"));
  TV_TRY(bool row, st.bind(1, id).step());
  if (!row) return AppError::not_found();
  EditableEntry e{.customer_id = st.col_int(0),
                  .kind = st.col_text(1),
                  .amount_paise = st.col_int(2),
                  .bill_id = st.col_int_opt(3),
                  .cloud_id = st.col_text_opt(4)};
  // A null, zero or negative bill_id counts as no bill, the same test as `bill_id > 0` in
  // count_ledger_entries_before.
  if (e.bill_id && *e.bill_id > 0) return AppError::invalid("this entry belongs to a bill; change the bill instead");
  return e;
}

Result<CustomerLedger> ledger_entry_edit(sqlite3* conn, const BillDues& dues, int64_t id, int64_t amount_paise,
                                         std::string_view note, int64_t timestamp) {
  // Must come before the UPDATE: the old amount is needed to work out how far the balance moves.
  TV_TRY(EditableEntry e, editable_ledger_entry(conn, id));
  TV_CHECK(check_amount(amount_paise));
  const int64_t now = platform::now_ms();
  TV_CHECK(check_date(timestamp, now));
  // A GIVE changed from 500 to 300 goes from {-500, 500} to {-300, 300}, so the balance moves by
  // +200 and the paid total by -200. A change of note or date alone moves both by 0.
  const auto [old_balance, old_paid] = effects(e.kind, e.amount_paise);
  const auto [new_balance, new_paid] = effects(e.kind, amount_paise);

  TV_TRY(Tx tx, Tx::begin(conn));
  // The type isn't touched, so both effects above rest on the same kind.
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE udhaar_transactions SET amount_paise = ?2, note = ?3, timestamp = ?4, "
                                "is_synced = 0, updated_at = ?5 WHERE id = ?1"));
  // The note is stored as typed apart from trimming: entry_note isn't used, so a cleared note gets
  // no default text and no mode label is added.
  TV_CHECK(st.bind(1, id).bind(2, amount_paise).bind(3, trim_white_space(note)).bind(4, timestamp).bind(5, now).exec());
  TV_CHECK(move_customer_balance(tx, e.customer_id, new_balance - old_balance, new_paid - old_paid, now));
  TV_CHECK(outbox_add(tx, "txn", id));
  // Only the amounts are recorded; an edit of the note or date still leaves a row, with equal
  // "from" and "to".
  const std::string detail = ipc::json{{"from", e.amount_paise}, {"to", amount_paise}}.dump();
  TV_CHECK(audit_write(tx, AuditRow{.action = "udhaar.edit", .entity = "txn", .entity_id = id, .detail_json = detail}));
  TV_CHECK(recount_customer(tx, dues, e.customer_id));
  TV_CHECK(tx.commit());
  return customer_statement(conn, e.customer_id);
}

Status delete_ledger_entry_row(Tx& tx, int64_t id, const std::optional<std::string>& cloud_id, int64_t now) {
  // An id with no row deletes nothing and raises no error, so callers look the entry up first.
  TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM udhaar_transactions WHERE id = ?1"));
  TV_CHECK(del.bind(1, id).exec());
  // An empty cloud id is treated like a missing one: the row goes and no tombstone is written.
  if (!cloud_id || cloud_id->empty()) return {};
  TV_TRY(Stmt tomb, Stmt::prepare(tx, "INSERT OR REPLACE INTO txn_tombstones (cloud_id, at, is_synced) VALUES (?1, ?2, 0)"));
  return tomb.bind(1, *cloud_id).bind(2, now).exec();
}

Result<CustomerLedger> ledger_entry_delete(sqlite3* conn, const BillDues& dues, int64_t id) {
  TV_TRY(EditableEntry e, editable_ledger_entry(conn, id));
  // These are the effects the entry had when made; negated below they undo it. Deleting a GIVE of
  // 500 raises the balance by 500 and lowers the paid total by 500.
  const auto [balance, paid] = effects(e.kind, e.amount_paise);
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(delete_ledger_entry_row(tx, id, e.cloud_id, now));
  TV_CHECK(move_customer_balance(tx, e.customer_id, -balance, -paid, now));
  // The entry row is already gone here, so the amount and kind are kept in the audit detail.
  const std::string detail = ipc::json{{"amount", e.amount_paise}, {"kind", e.kind}}.dump();
  TV_CHECK(audit_write(tx, AuditRow{.action = "udhaar.delete", .entity = "txn", .entity_id = id, .detail_json = detail}));
  TV_CHECK(recount_customer(tx, dues, e.customer_id));
  TV_CHECK(tx.commit());
  return customer_statement(conn, e.customer_id);
}

Status check_opening(int64_t opening_paise) {
  // Zero is allowed, unlike in check_amount, because a new customer may owe nothing.
  if (opening_paise < 0 || opening_paise > kMaxAmountPaise) return AppError::invalid("opening balance is wrong");
  return {};
}

Result<CustomerLedger> customer_add_full(sqlite3* conn, const BillDues& dues, const NewCustomer& c) {
  TV_CHECK(check_opening(c.opening_paise));
  TV_TRY(ThisDevice device, this_device(conn));
  TV_TRY(Tx tx, Tx::begin(conn));
  // Inserted inside the transaction, so a failure in the opening entry or any later step leaves no
  // half-made customer behind.
  TV_TRY(Customer added, insert_customer(tx, c.name, c.phone));
  const int64_t now = platform::now_ms();
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET address = ?2, created_at = ?3, last_visit = ?3 WHERE id = ?1"));
  TV_CHECK(st.bind(1, added.id).bind(2, trim_white_space(c.address)).bind(3, now).exec());
  // With an opening balance of zero there is no entry, balance move or audit row, only the
  // customer.
  if (c.opening_paise > 0) {
    TV_TRY(int64_t entry, insert_ledger_entry(tx, UdhaarEntry{.customer_id = added.id,
                                                              .amount_paise = c.opening_paise,
                                                              .type = "TAKE",
                                                              .note = c.opening_note,
                                                              .now = now,
                                                              .device_id = device.install_id,
                                                              .device_code = device.code_view()}));
    (void)entry;
    TV_CHECK(move_customer_balance(tx, added.id, c.opening_paise, 0, now));
    // The opening entry counts as one; the value can be set outright because the customer was
    // created in this transaction.
    TV_TRY(Stmt count, Stmt::prepare(tx, "UPDATE customers SET bill_count = 1 WHERE id = ?1"));
    TV_CHECK(count.bind(1, added.id).exec());
    // Audited as a TAKE made in the khata is: it is money the customer owes.
    const std::string detail = amount_detail(c.opening_paise);
    TV_CHECK(audit_write(tx, AuditRow{.action = "udhaar.give",
                                      .entity = "customer",
                                      .entity_id = added.id,
                                      .detail_json = detail,
                                      .device = true}));
  }
  TV_CHECK(recount_customer(tx, dues, added.id));
  TV_CHECK(tx.commit());
  return customer_statement(conn, added.id);
}

Result<std::pair<int64_t, int64_t>> count_ledger_entries_before(sqlite3* conn, int64_t customer_id, int64_t cutoff) {
  // SUM over no rows is NULL, hence the COALESCE: a customer with no old entries gives {0, 0}. A
  // null bill_id fails the comparison and falls to 0.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT count(*), COALESCE(SUM(CASE WHEN bill_id > 0 THEN 1 ELSE 0 END), 0) "
                                "FROM udhaar_transactions WHERE customer_id = ?1 AND timestamp < ?2"));
  TV_TRY(bool row, st.bind(1, customer_id).bind(2, cutoff).step());
  if (!row) return AppError::db("no count");
  return std::pair{st.col_int(0), st.col_int(1)};
}

Result<CustomerLedger> ledger_clean(sqlite3* conn, const BillDues& dues, int64_t customer_id, int64_t cutoff,
                                    int64_t expected, std::string_view carry_note) {
  TV_TRY(auto counts, count_ledger_entries_before(conn, customer_id, cutoff));
  // `expected` is the count the caller last saw; an entry added or removed before the cutoff since
  // then stops the fold before anything is written.
  if (counts.first != expected) return AppError::invalid("the entries changed meanwhile; look again");
  if (expected == 0) return customer_statement(conn, customer_id);
  // This stored figure, not a sum of the entries, is what the clean-up preserves.
  TV_TRY(Stmt bal, Stmt::prepare(conn, "SELECT udhaar_paise FROM customers WHERE id = ?1"));
  TV_TRY(bool found, bal.bind(1, customer_id).step());
  if (!found) return AppError::db("no customer " + std::to_string(customer_id));
  const int64_t stored = bal.col_int(0);

  struct Old {
    int64_t id;
    std::optional<std::string> cloud_id;
  };
  std::vector<Old> old;
  std::vector<int64_t> old_ids;
  std::vector<DueLine> newest_first;
  int64_t kept = 0;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT id, type, amount_paise, timestamp, cloud_id, bill_id FROM udhaar_transactions "
                                  "WHERE customer_id = ?1 ORDER BY timestamp DESC, id DESC"));
    st.bind(1, customer_id);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      // The cutoff itself is kept, matching the `timestamp < ?2` of the count. Carry entries dated
      // cutoff - 1 fall on the old side, so a later clean-up folds them again.
      const bool before = st.col_int(3) < cutoff;
      if (!before) {
        kept = add_sat(kept, entry_change(st.col_text(1), st.col_int(2)));
      } else {
        old.push_back({st.col_int(0), st.col_text_opt(4)});
        old_ids.push_back(st.col_int(0));
      }
      // Kept entries join the list without their bill id; they matter to which credits are open,
      // but only old ones become pieces.
      newest_first.push_back(DueLine{.entry_id = st.col_int(0), .kind = st.col_text(1),
                                     .amount_paise = st.col_int(2), .bill_id = before ? st.col_int_opt(5) : std::nullopt});
    }
  }
  // With 700 stored and kept entries that add up to 200, the carry is 500. It is negative when the
  // old part left the customer in credit.
  const int64_t carry = sub_sat(stored, kept);

  // What the old entries still owe, newest first, as pieces of the carry: one
  // for each bill that still owes, so its due stays with it, and one for each
  // run of owing entries of no bill between them; the rest of the carry (what
  // they paid beyond, or what the entries do not explain) is the oldest part.
  // Those parts add up to the carry, and the recount finds the same dues.
  struct Piece {
    std::optional<int64_t> bill_id;
    int64_t amount = 0;
  };
  std::vector<Piece> pieces;
  int64_t owing = 0;
  {
    std::set<int64_t> old_set(old_ids.begin(), old_ids.end());
    // The whole history goes in because `stored` is the balance of all of it; credits of kept
    // entries are skipped afterwards.
    for (const OpenCredit& c : open_credits(stored, newest_first)) {
      if (!old_set.contains(c.entry_id)) continue;
      owing = add_sat(owing, c.pending_paise);
      // Newest first, owing entries of 100 and 50 without a bill, 200 on a bill, then 30 without
      // one give pieces of 150, 200 and 30. Merging across the bill would lose its place in the
      // order.
      if (!c.bill_id && !pieces.empty() && !pieces.back().bill_id) pieces.back().amount += c.pending_paise;
      else pieces.push_back({c.bill_id, c.pending_paise});
    }
  }
  // With those pieces owing is 380: a carry of 500 leaves 120, which raises the oldest piece from
  // 30 to 150, and a carry of 300 leaves -80, which becomes a piece of its own. If the oldest
  // piece names a bill, the rest stays separate so that the bill's due isn't changed.
  const int64_t rest = sub_sat(carry, owing);
  if (rest > 0 && !pieces.empty() && !pieces.back().bill_id) pieces.back().amount = add_sat(pieces.back().amount, rest);
  else if (rest != 0) pieces.push_back({std::nullopt, rest});
  // Written oldest first: among entries of one time the recount takes the
  // higher id as the newer.
  std::reverse(pieces.begin(), pieces.end());

  TV_TRY(ThisDevice device, this_device(conn));
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  for (const Old& e : old) TV_CHECK(delete_ledger_entry_row(tx, e.id, e.cloud_id, now));
  // Their deletion reaches the cloud by the tombstones; a queued upsert
  // would bring them back.
  TV_CHECK(outbox_drop(tx, "txn", old_ids));
  for (const Piece& p : pieces) {
    // The sign of a piece becomes its type and the amount is stored positive, so -80 is written as
    // a GIVE of 80. No balance move follows, since the pieces only replace what the folded rows
    // stood for.
    TV_TRY(int64_t entry, insert_ledger_entry(tx, UdhaarEntry{.customer_id = customer_id,
                                                              .amount_paise = p.amount > 0 ? p.amount : -p.amount,
                                                              .type = p.amount > 0 ? "TAKE" : "GIVE",
                                                              .note = carry_note,
                                                              .bill_id = p.bill_id,
                                                              .now = now,
                                                              .device_id = device.install_id,
                                                              .device_code = device.code_view(),
                                                              .timestamp = cutoff - 1}));
    (void)entry;
  }
  const std::string detail =
      ipc::json{{"carry", carry}, {"cutoff", cutoff}, {"deleted", static_cast<int64_t>(old.size())}}.dump();
  TV_CHECK(audit_write(tx, AuditRow{.action = "udhaar.cleanup",
                                    .entity = "customer",
                                    .entity_id = customer_id,
                                    .detail_json = detail}));
  TV_CHECK(recount_customer(tx, dues, customer_id));
  TV_CHECK(tx.commit());
  return customer_statement(conn, customer_id);
}

}  // namespace tv
