#include "khata/customers.h"

#include <algorithm>

#include "base/money.h"
#include "base/text.h"
#include "db/outbox.h"
#include "platform/clock.h"
#include "wa/queue.h"

namespace tv {

int entry_sign(std::string_view kind) {
  const std::string t = ascii_upper(kind);
  if (t == "TAKE" || t == "DEBIT") return 1;
  if (t == "GIVE" || t == "CREDIT") return -1;
  return 0;
}

int64_t entry_change(std::string_view kind, int64_t amount_paise) {
  const int sign = entry_sign(kind);
  return sign > 0 ? amount_paise : sign < 0 ? sub_sat(0, amount_paise) : 0;
}

bool mobile_number_ok(std::string_view phone) {
  if (phone.size() != 10 || phone[0] < '6' || phone[0] > '9') return false;
  for (char c : phone)
    if (!is_ascii_digit(static_cast<unsigned char>(c))) return false;
  return true;
}

Result<Customer> insert_customer(Tx& tx, std::string_view name_in, std::string_view phone_in) {
  const std::string_view name = trim_white_space(name_in);
  const std::string_view phone = trim_white_space(phone_in);
  if (name.empty()) return AppError::invalid("name is required");
  if (!mobile_number_ok(phone)) return AppError::invalid("enter a 10-digit mobile number");
  TV_TRY(Stmt held, Stmt::prepare(tx, "SELECT 1 FROM customers WHERE phone = ?1"));
  TV_TRY(bool taken, held.bind(1, phone).step());
  if (taken) return AppError::conflict("a customer with this mobile number already exists");
  const int64_t now = platform::now_ms();
  // A new customer's first profile is no edit: any later one wins over it.
  TV_TRY(Stmt ins, Stmt::prepare(tx, "INSERT INTO customers (name, phone, created_at, updated_at, profile_dirty, profile_at) "
                                     "VALUES (?1, ?2, ?3, ?3, 1, 0)"));
  TV_CHECK(ins.bind(1, name).bind(2, phone).bind(3, now).exec());
  const int64_t id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(outbox_add(tx, "customer", id));
  TV_TRY(auto c, customer_by_id(tx, id));
  if (!c) return AppError::not_found();
  return std::move(*c);
}

Result<std::optional<Customer>> customer_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, name, COALESCE(phone, ''), udhaar_paise FROM customers WHERE id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<Customer>{};
  return std::optional<Customer>{
      Customer{.id = st.col_int(0), .name = st.col_text(1), .phone = st.col_text(2), .udhaar_paise = st.col_int(3)}};
}

Status note_customer_bill(Tx& tx, int64_t customer_id, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE customers SET bill_count = bill_count + 1, last_visit = ?2, is_synced = 0, "
                                "updated_at = ?2 WHERE id = ?1"));
  return st.bind(1, customer_id).bind(2, now).exec();
}

Result<int64_t> insert_ledger_entry(Tx& tx, const UdhaarEntry& e) {
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, note, "
                                 "bill_id, updated_at, device_id, mode) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  TV_CHECK(ins.bind(1, e.customer_id)
               .bind(2, e.amount_paise)
               .bind(3, e.type)
               .bind(4, e.timestamp.value_or(e.now))
               .bind(5, e.note)
               .bind(6, e.bill_id)
               .bind(7, e.now)
               .bind(8, e.device_id)
               .bind(9, e.mode)
               .exec());
  const int64_t id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(set_cloud_id(tx, "udhaar_transactions", id, "txn_", e.device_code));
  TV_CHECK(outbox_add(tx, "txn", id));
  return id;
}

Status move_customer_balance(Tx& tx, int64_t customer_id, int64_t balance_paise, int64_t paid_paise,
                             std::optional<int64_t> now) {
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE customers SET udhaar_paise = udhaar_paise + ?2, paid_paise = paid_paise + ?3, "
                                "is_synced = CASE WHEN ?4 IS NULL THEN is_synced ELSE 0 END, "
                                "updated_at = COALESCE(?4, updated_at), dues_stale = 1 WHERE id = ?1"));
  TV_CHECK(st.bind(1, customer_id).bind(2, balance_paise).bind(3, paid_paise).bind(4, now).exec());
  if (paid_paise > 0 && balance_paise < 0) TV_CHECK(cancel_khata_reminders(tx, customer_id));
  return {};
}

Status move_entry_balance(Tx& tx, int64_t customer_id, std::string_view kind, int64_t amount_paise, int way,
                          std::optional<int64_t> now) {
  const int64_t change = entry_change(kind, amount_paise);
  const int64_t paid = entry_sign(kind) < 0 ? amount_paise : 0;
  if (way < 0) return move_customer_balance(tx, customer_id, sub_sat(0, change), sub_sat(0, paid), now);
  return move_customer_balance(tx, customer_id, change, paid, now);
}

Result<int64_t> add_udhaar_entry(Tx& tx, const UdhaarEntry& e) {
  if (e.amount_paise <= 0 || (e.type != "TAKE" && e.type != "GIVE"))
    return AppError::invalid("wrong udhaar entry");
  TV_TRY(int64_t id, insert_ledger_entry(tx, e));
  TV_CHECK(move_entry_balance(tx, e.customer_id, e.type, e.amount_paise, +1, e.now));
  return id;
}

std::vector<OpenCredit> open_credits(int64_t balance_paise, const std::vector<DueLine>& newest_first) {
  std::vector<OpenCredit> open;
  int64_t left = std::max<int64_t>(balance_paise, 0);
  for (const DueLine& e : newest_first) {
    if (left == 0) break;
    if (entry_sign(e.kind) <= 0) continue;
    const int64_t share = std::min(std::max<int64_t>(e.amount_paise, 0), left);
    if (share == 0) continue;
    left -= share;
    open.push_back({e.entry_id, e.bill_id, share});
  }
  return open;
}

Status recount_customer(Tx& tx, const BillDues& dues, int64_t customer_id) {
  if (!dues.write) return AppError::db("no writer of bill dues");
  TV_TRY(Stmt owed, Stmt::prepare(tx, "SELECT udhaar_paise FROM customers WHERE id = ?1"));
  TV_TRY(bool found, owed.bind(1, customer_id).step());
  if (!found) return {};
  const int64_t balance = owed.col_int(0);
  std::vector<DueLine> lines;
  if (balance > 0) {
    TV_TRY(Stmt st, Stmt::prepare(tx,
                                  "SELECT id, type, amount_paise, bill_id FROM udhaar_transactions "
                                  "WHERE customer_id = ?1 ORDER BY timestamp DESC, id DESC"));
    st.bind(1, customer_id);
    // Only as far back as the credits cover the balance: the older ones owe
    // nothing.
    int64_t covered = 0;
    while (covered < balance) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      DueLine l{.entry_id = st.col_int(0), .kind = st.col_text(1), .amount_paise = st.col_int(2),
                .bill_id = st.col_int_opt(3)};
      if (entry_sign(l.kind) > 0) covered = add_sat(covered, std::max<int64_t>(l.amount_paise, 0));
      lines.push_back(std::move(l));
    }
  }
  std::vector<BillDue> bills;
  for (const OpenCredit& c : open_credits(balance, lines)) {
    if (!c.bill_id) continue;
    auto same = std::find_if(bills.begin(), bills.end(), [&](const BillDue& d) { return d.bill_id == *c.bill_id; });
    if (same == bills.end()) bills.push_back({*c.bill_id, c.pending_paise});
    else same->due_paise = add_sat(same->due_paise, c.pending_paise);
  }
  TV_CHECK(dues.write(tx, customer_id, bills));
  TV_TRY(Stmt done, Stmt::prepare(tx, "UPDATE customers SET dues_stale = 0 WHERE id = ?1 AND dues_stale = 1"));
  return done.bind(1, customer_id).exec();
}

Status recount_marked_customers(Tx& tx, const BillDues& dues) {
  std::vector<int64_t> marked;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id FROM customers WHERE dues_stale = 1"));
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      marked.push_back(st.col_int(0));
    }
  }
  for (int64_t id : marked) TV_CHECK(recount_customer(tx, dues, id));
  return {};
}

Status mark_dues_stale(Tx& tx, int64_t customer_id) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET dues_stale = 1 WHERE id = ?1 AND dues_stale = 0"));
  return st.bind(1, customer_id).exec();
}

}  // namespace tv
