/*
 * Saves suppliers and their payments, and works out from the stored rows what the shop owes each
 * supplier. The balance, the dues and the ageing are computed afresh on each load: the supplier,
 * its bills and its payments are read, then passed to a calculation that touches no database. That
 * calculation makes two views of the same money, a dated statement with a running balance and a
 * split of the payments over the bills. The search runs it for each match. A positive balance is
 * owed to the supplier, a negative one is an advance.
 */
#include "suppliers/ledger.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/money.h"
#include "base/text.h"
#include "db/audit.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "shop/upi.h"

namespace tv {

namespace {

// `read_supplier` takes the columns by position, so a new one belongs at the end of the list. The
// text has to end in its WHERE clause, because " AND is_deleted = 0" may be appended.
constexpr std::string_view kSupplierColumns =
    "SELECT id, name, contact_person, phone, gstin, address, category, credit_days, opening_paise, notes, "
    "created_at, upi_id FROM suppliers WHERE id = ?1";

// A deleted supplier gives the same not-found answer as a missing one unless `even_deleted` is
// set.
Result<Supplier> read_supplier(sqlite3* conn, int64_t id, bool even_deleted) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kSupplierColumns) + (even_deleted ? "" : " AND is_deleted = 0")));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  return Supplier{.id = st.col_int(0),
                  .name = st.col_text(1),
                  .contact_person = st.col_text(2),
                  .phone = st.col_text(3),
                  .gstin = st.col_text(4),
                  .address = st.col_text(5),
                  .category = st.col_text(6),
                  .credit_days = st.col_int(7),
                  .opening_paise = st.col_int(8),
                  .notes = st.col_text(9),
                  .created_at = st.col_int(10),
                  .upi_id = st.col_text(11)};
}

std::string trimmed(std::string_view s) { return std::string(trim_white_space(s)); }

bool known_mode(std::string_view m) {
  return m == "CASH" || m == "UPI" || m == "BANK" || m == "CHEQUE" || m == "OTHER";
}

// Orders entries of the same date. A bill of 500 paid at the same moment shows 500 and then 0,
// where the other order would show an advance of 500 first.
int kind_rank(std::string_view kind) {
  if (kind == "OPENING") return 0;
  if (kind == "PURCHASE") return 1;
  if (kind == "RETURN") return 2;
  return 3;
}

// The ledger's four ages of what is owed: under 31, 61 and 91 days, then
// older or undated.
size_t age_bucket(int64_t date, int64_t now) {
  // A missing date counts as the oldest. A date in the future gives a negative age and falls into
  // the first bucket; exactly 31 days is already the second.
  if (date < 1) return 3;
  const int64_t age = now - date;
  if (age < 31 * kDayMs) return 0;
  if (age < 61 * kDayMs) return 1;
  if (age < 91 * kDayMs) return 2;
  return 3;
}

}  // namespace

Result<Supplier> load_supplier(sqlite3* conn, int64_t id) { return read_supplier(conn, id, false); }

// Inserts without an id and updates with one. The input is tested before the transaction begins,
// so a refused record writes nothing.
Result<Supplier> save_supplier_record(sqlite3* conn, const Supplier& s) {
  const std::string name = join_words(s.name);
  if (name.empty()) return AppError::invalid("supplier name is required");
  if (s.credit_days < 0 || s.credit_days > 365) return AppError::invalid("credit days must be 0 to 365");
  // The id is trimmed but keeps its letter case, unlike the shop's own id, which is lower-cased.
  const std::string upi = trimmed(s.upi_id);
  if (!upi.empty() && !valid_upi_id(upi)) return AppError::invalid("UPI ID is not correct (like name@bank)");
  // Ten digits or none; "+91 98220 12314" is 9822012314, never cut to a wrong one.
  const std::optional<std::string> phone = ten_digit_phone(s.phone);
  if (!phone) return AppError::invalid("enter a 10-digit mobile number");
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  int64_t id = 0;
  if (s.id) {
    // An edit of a row that is gone or deleted writes nothing.
    TV_CHECK(read_supplier(tx, *s.id, false));
    id = *s.id;
  }
  // The update sets `is_synced` to 0, which also stops the cloud appliers from overwriting the
  // edit. The insert uses ?10 for both times and has no ?11, so the id is bound for an update
  // alone.
  TV_TRY(Stmt st, Stmt::prepare(tx, s.id ? "UPDATE suppliers SET name = ?1, contact_person = ?2, phone = ?3, "
                                           "gstin = ?4, address = ?5, category = ?6, credit_days = ?7, "
                                           "opening_paise = ?8, notes = ?9, updated_at = ?10, is_synced = 0 "
                                           "WHERE id = ?11"
                                         : "INSERT INTO suppliers (name, contact_person, phone, gstin, address, "
                                           "category, credit_days, opening_paise, notes, created_at, updated_at) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)"));
  st.bind(1, name).bind(2, trimmed(s.contact_person)).bind(3, *phone);
  st.bind(4, to_upper(trim_white_space(s.gstin))).bind(5, trimmed(s.address)).bind(6, trimmed(s.category));
  st.bind(7, s.credit_days).bind(8, s.opening_paise).bind(9, trimmed(s.notes)).bind(10, now);
  if (s.id) st.bind(11, id);
  TV_CHECK(st.exec());
  // Has to be read before another insert on this connection, which would replace the value.
  if (!s.id) id = sqlite3_last_insert_rowid(tx);
  // Shared by the insert and the update, and inside the same transaction, so the row is never
  // committed without its UPI id.
  TV_TRY(Stmt up, Stmt::prepare(tx, "UPDATE suppliers SET upi_id = ?1 WHERE id = ?2"));
  TV_CHECK(up.bind(1, upi).bind(2, id).exec());
  TV_CHECK(tx.commit());
  return load_supplier(conn, id);
}

// Stores a payment and its audit row together. The amount is not held to what is due: whatever
// exceeds the named bill is spread over the other dues when the ledger is worked out.
Status record_supplier_payment(sqlite3* conn, const SupplierPayment& p) {
  TV_CHECK(load_supplier(conn, p.supplier_id));
  if (p.amount_paise < 1) return AppError::invalid("enter the amount");
  if (!known_mode(p.mode)) return AppError::invalid("unknown payment mode");
  // A named bill must be this supplier's, not deleted and not a return. The ledger matches
  // payments to exactly such bills, so any other link would have no effect there.
  if (p.purchase_id) {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT 1 FROM purchases WHERE id = ?1 AND supplier_id = ?2 AND is_deleted = 0 "
                                  "AND type = 'PURCHASE'"));
    st.bind(1, *p.purchase_id).bind(2, p.supplier_id);
    TV_TRY(bool row, st.step());
    if (!row) return AppError::invalid("this bill is not one of this supplier's bills");
  }
  const int64_t now = platform::now_ms();
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO supplier_payments (supplier_id, purchase_id, amount_paise, mode, "
                                "reference, payment_date, note, created_at, updated_at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)"));
  st.bind(1, p.supplier_id).bind(2, p.purchase_id).bind(3, p.amount_paise).bind(4, p.mode);
  // A payment date below 1 means none was given and becomes the present time.
  st.bind(5, trimmed(p.reference)).bind(6, p.payment_date < 1 ? now : p.payment_date).bind(7, trimmed(p.note));
  TV_CHECK(st.bind(8, now).exec());
  const std::string detail = nlohmann::json{{"amount", p.amount_paise}, {"mode", p.mode}}.dump();
  // Written in the payment's transaction, so neither of the two rows can stand without the other.
  TV_CHECK(audit_write(tx, AuditRow{.action = "supplier.pay",
                                    .entity = "supplier",
                                    .entity_id = p.supplier_id,
                                    .detail_json = detail}));
  return tx.commit();
}

// Works from the rows it is given, in any order. Take an opening of 1000, bill A of 5000, a later
// bill B of 3000, a return of 500 and a payment of 4000 for B. The balance is 1000 + 8000 - 500 -
// 4000 = 4500. B takes 3000 of the payment; the other 1000 and the return make a pool of 1500,
// which clears the opening and pays 500 of A. A's due of 4500 equals the balance, as the dues
// should whenever nothing is left in the pool.
SupplierLedger supplier_statement(const Supplier& s, const std::vector<StatementBill>& bills,
                                  const std::vector<StatementPayment>& payments, int64_t now) {
  SupplierLedger led;
  led.supplier = s;
  const int64_t opening = s.opening_paise;
  // The balance brought in stands before everything on the statement, so it
  // is dated no later than a bill entered back-dated after the supplier.
  int64_t opening_date = s.created_at;
  for (const auto& b : bills) opening_date = std::min(opening_date, b.bill_date);
  for (const auto& p : payments) opening_date = std::min(opening_date, p.payment_date);
  // A zero opening makes no entry. A negative one is an advance and goes to the credit side;
  // `sub_sat` is used because plain negation overflows for the lowest int64.
  if (opening != 0)
    led.entries.push_back({.kind = "OPENING",
                           .date = opening_date,
                           .debit_paise = opening > 0 ? opening : 0,
                           .credit_paise = opening < 0 ? sub_sat(0, opening) : 0});
  for (const auto& b : bills) {
    const bool ret = b.type == "RETURN";
    led.entries.push_back({.kind = ret ? "RETURN" : "PURCHASE",
                           .date = b.bill_date,
                           .debit_paise = ret ? 0 : b.total_paise,
                           .credit_paise = ret ? b.total_paise : 0,
                           .label = b.bill_number,
                           .ref_id = b.id});
    int64_t& total = ret ? led.total_returned_paise : led.total_purchased_paise;
    total = add_sat(total, b.total_paise);
  }
  for (const auto& p : payments) {
    led.entries.push_back(
        {.kind = "PAYMENT", .date = p.payment_date, .credit_paise = p.amount_paise, .label = p.label, .ref_id = p.id});
    led.total_paid_paise = add_sat(led.total_paid_paise, p.amount_paise);
  }
  // The running balance below depends on this order: the opening first whatever its date, then
  // date, kind and id, so the same rows give the same statement each time.
  std::stable_sort(led.entries.begin(), led.entries.end(), [](const auto& a, const auto& b) {
    const bool ao = a.kind == "OPENING", bo = b.kind == "OPENING";
    if (ao != bo) return ao;
    if (a.date != b.date) return a.date < b.date;
    if (kind_rank(a.kind) != kind_rank(b.kind)) return kind_rank(a.kind) < kind_rank(b.kind);
    return a.ref_id.value_or(0) < b.ref_id.value_or(0);
  });
  int64_t running = 0;
  for (auto& e : led.entries) {
    // Saturating steps stop at the int64 limits, where plain arithmetic would overflow.
    running = sub_sat(add_sat(running, e.debit_paise), e.credit_paise);
    e.balance_paise = running;
    led.last_activity = std::max(led.last_activity, e.date);
  }
  led.balance_paise = running;

  // Allocation: a payment against a bill pays that bill first; the rest, the
  // returns and an advance pay the opening balance, then the oldest bills.
  struct Open {
    // Points into the caller's `bills`, which is not changed while `open` is in use.
    const StatementBill* bill;
    int64_t due, paid = 0;
  };
  std::vector<Open> open;
  // Maps a bill id to its index in `open`. Those indexes are right only until `open` is sorted by
  // date, so payments against bills must be matched before that sort.
  std::map<int64_t, size_t> by_id;
  for (const auto& b : bills) {
    if (b.type == "RETURN") continue;
    by_id.emplace(b.id, open.size());
    open.push_back({&b, b.total_paise});
  }
  // The pool is money tied to no bill; it starts with the returns and an opening advance.
  int64_t pool = add_sat(led.total_returned_paise, opening < 0 ? sub_sat(0, opening) : 0);
  for (const auto& p : payments) {
    auto it = p.purchase_id ? by_id.find(*p.purchase_id) : by_id.end();
    // A payment without a bill, or for one that is not in the list, such as a deleted one, goes to
    // the pool whole, so it still lowers what is owed.
    if (it == by_id.end()) {
      pool = add_sat(pool, p.amount_paise);
      continue;
    }
    Open& o = open[it->second];
    // With 700 paid on a due of 500, 500 is taken and 200 goes to the pool. A second payment on
    // the same bill sees the due already lowered.
    const int64_t take = std::max<int64_t>(0, std::min(p.amount_paise, o.due));
    o.due -= take;
    o.paid += take;
    pool = add_sat(pool, p.amount_paise - take);
  }
  // Oldest bill first, with the lower id first on equal dates, since the pool is spent in this
  // order.
  std::stable_sort(open.begin(), open.end(), [](const Open& a, const Open& b) {
    if (a.bill->bill_date != b.bill->bill_date) return a.bill->bill_date < b.bill->bill_date;
    return a.bill->id < b.bill->id;
  });
  const int64_t opening_due = opening > 0 ? opening : 0;
  // The opening balance is served before any bill; with no opening owed this is 0 and the pool
  // stays whole.
  const int64_t to_opening = std::max<int64_t>(0, std::min(pool, opening_due));
  led.opening_due_paise = opening_due - to_opening;
  pool -= to_opening;
  for (auto& o : open) {
    if (pool <= 0) break;
    const int64_t take = std::max<int64_t>(0, std::min(pool, o.due));
    o.due -= take;
    o.paid += take;
    pool -= take;
  }

  if (led.opening_due_paise > 0) {
    // Aged from the supplier's creation, not from the statement's opening date, which an older
    // bill may have pulled back.
    int64_t& bucket = led.ageing[age_bucket(s.created_at, now)];
    bucket = add_sat(bucket, led.opening_due_paise);
  }
  for (const auto& o : open) {
    PurchaseBillRow row{.id = o.bill->id,
                        .bill_number = o.bill->bill_number,
                        .bill_date = o.bill->bill_date,
                        .due_date = o.bill->due_date,
                        .total_paise = o.bill->total_paise,
                        .paid_paise = o.paid,
                        .due_paise = std::max<int64_t>(0, o.due)};
    // A bill with a total of 0 also counts as paid. Paid bills stay out of the ageing, the overdue
    // sum and the next due date.
    if (o.due <= 0) {
      row.status = "PAID";
    } else {
      int64_t& bucket = led.ageing[age_bucket(o.bill->bill_date, now)];
      bucket = add_sat(bucket, o.due);
      const int64_t due_date = o.bill->due_date;
      if (due_date > 0) {
        // Here 0 means no date found yet. The earliest due date among the unpaid bills wins, even
        // one already past.
        if (led.next_due_date == 0 || led.next_due_date > due_date) led.next_due_date = due_date;
        if (due_date < now) {
          // A started day counts in full: 1 ms late gives 0 + 1 = 1 day, and 36 hours late gives 1
          // + 1 = 2.
          row.overdue_days = floor_div(now - due_date, kDayMs) + 1;
          led.overdue_paise = add_sat(led.overdue_paise, o.due);
        }
      }
      row.status = o.paid > 0 ? "PARTIAL" : "UNPAID";
    }
    led.bills.push_back(std::move(row));
  }
  // The allocation needed the oldest first, the list shows the newest first. The sort is stable,
  // so bills of one date stay in id order.
  std::stable_sort(led.bills.begin(), led.bills.end(),
                   [](const auto& a, const auto& b) { return a.bill_date > b.bill_date; });
  return led;
}

// `even_deleted` concerns the supplier row alone; deleted bills and payments are left out either
// way. The queries need no ORDER BY, as `supplier_statement` sorts for itself.
Result<SupplierLedger> load_supplier_ledger(sqlite3* conn, int64_t id, int64_t now, bool even_deleted) {
  TV_TRY(Supplier s, read_supplier(conn, id, even_deleted));
  std::vector<StatementBill> bills;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT id, type, bill_number, bill_date, due_date, total_paise FROM purchases "
                                  "WHERE supplier_id = ?1 AND is_deleted = 0"));
    st.bind(1, id);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      bills.push_back({.id = st.col_int(0),
                       .type = st.col_text(1),
                       .bill_number = st.col_text(2),
                       .bill_date = st.col_int(3),
                       .due_date = st.col_int(4),
                       .total_paise = st.col_int(5)});
    }
  }
  std::vector<StatementPayment> payments;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT id, purchase_id, amount_paise, payment_date, mode, reference FROM "
                                  "supplier_payments WHERE supplier_id = ?1 AND is_deleted = 0"));
    st.bind(1, id);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      std::string label = st.col_text(4);
      // The label is the mode followed by the reference, as in "CHEQUE 1234"; without a reference
      // no trailing space is left.
      if (const std::string ref = st.col_text(5); !ref.empty()) label += " " + ref;
      payments.push_back({.id = st.col_int(0),
                          .purchase_id = st.col_int_opt(1),
                          .amount_paise = st.col_int(2),
                          .payment_date = st.col_int(3),
                          .label = std::move(label)});
    }
  }
  return supplier_statement(s, bills, payments, now);
}

Result<std::vector<SupplierRow>> search_suppliers(sqlite3* conn, std::string_view query, int64_t now) {
  // Wildcards in the typed text are removed so they cannot widen the match. An empty query becomes
  // "%%", which matches each supplier that is not deleted.
  const std::string pattern = "%" + strip_like_wildcards(trim_white_space(query)) + "%";
  std::vector<int64_t> ids;
  {
    // The limit is applied in name order, so the sort by balance further down ranks the first 500
    // matches by name.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT id FROM suppliers WHERE is_deleted = 0 AND (name LIKE ?1 OR phone LIKE ?1) "
                                  "ORDER BY name LIMIT 500"));
    st.bind(1, pattern);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      ids.push_back(st.col_int(0));
    }
  }
  std::vector<SupplierRow> rows;
  rows.reserve(ids.size());
  for (int64_t id : ids) {
    // Each match costs a full ledger of three queries, up to 1500 for a full list. In return the
    // list shows the same balance as the supplier's own ledger. An error in one ends the search.
    TV_TRY(SupplierLedger led, load_supplier_ledger(conn, id, now));
    rows.push_back({.supplier = std::move(led.supplier),
                    .balance_paise = led.balance_paise,
                    .overdue_paise = led.overdue_paise,
                    .last_activity = led.last_activity,
                    .next_due_date = led.next_due_date});
  }
  // The supplier owed the most comes first and advances, being negative, come last; equal balances
  // go by name.
  std::stable_sort(rows.begin(), rows.end(), [](const SupplierRow& a, const SupplierRow& b) {
    if (a.balance_paise != b.balance_paise) return a.balance_paise > b.balance_paise;
    return a.supplier.name < b.supplier.name;
  });
  return rows;
}

}  // namespace tv
