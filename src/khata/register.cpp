#include "khata/register.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "db/audit.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "khata/customers.h"
#include "platform/clock.h"

namespace tv {

namespace {

constexpr int64_t kSearchRows = 8;
constexpr int64_t kPageDefault = 100;
constexpr int64_t kPageMax = 500;

// The pattern of a search text: what it holds anywhere, its own '%' and '_'
// dropped so that they match nothing special.
std::string contains_pattern(std::string_view trimmed) { return "%" + strip_like_wildcards(trimmed) + "%"; }

KhataParty party_from_row(const Stmt& st) {
  return KhataParty{.id = st.col_int(0),
                    .name = st.col_text(1),
                    .phone = st.col_text(2),
                    .balance_paise = st.col_int(3),
                    .last_visit = st.col_int(4),
                    .bill_count = st.col_int(5)};
}

// Any row but `except` holding the number, deleted ones included.
Result<bool> number_held(sqlite3* conn, std::string_view phone, int64_t except) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT 1 FROM customers WHERE phone = ?1 AND id <> ?2"));
  return st.bind(1, phone).bind(2, except).step();
}

}  // namespace

Result<std::vector<Customer>> search_customer_rows(sqlite3* conn, std::string_view query) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, name, COALESCE(phone, ''), udhaar_paise FROM customers "
                                "WHERE is_deleted = 0 AND (?1 = '' OR phone LIKE ?2 OR name LIKE ?2) "
                                "ORDER BY last_visit DESC, id DESC LIMIT ?3"));
  const std::string_view q = trim_white_space(query);
  st.bind(1, q).bind(2, contains_pattern(q)).bind(3, kSearchRows);
  std::vector<Customer> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.push_back(Customer{.id = st.col_int(0), .name = st.col_text(1), .phone = st.col_text(2),
                           .udhaar_paise = st.col_int(3)});
  }
  return out;
}

Result<CustomerPage> list_customer_page(sqlite3* conn, const CustomerFilter& f, bool with_balances) {
  const int64_t limit = f.limit <= 0 ? kPageDefault : std::min(f.limit, kPageMax);
  const int64_t offset = std::max<int64_t>(f.offset, 0);
  const std::string_view q = trim_white_space(f.query);
  const std::string pattern = contains_pattern(q);
  const bool only_due = f.only_due && with_balances;
  constexpr std::string_view kWhere =
      " FROM customers WHERE is_deleted = 0 AND (?1 = '' OR name LIKE ?2 OR phone LIKE ?2) "
      "AND (?3 = 0 OR udhaar_paise > 0)";
  CustomerPage page;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, name, COALESCE(phone, ''), udhaar_paise, last_visit, bill_count" +
                                            std::string(kWhere) +
                                            " ORDER BY CASE WHEN ?3 THEN udhaar_paise END DESC, last_visit DESC, "
                                            "name COLLATE NOCASE, id LIMIT ?4 OFFSET ?5"));
    st.bind(1, q).bind(2, pattern).bind(3, only_due).bind(4, limit).bind(5, offset);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      page.rows.push_back(party_from_row(st));
      if (!with_balances) page.rows.back().balance_paise = 0;
    }
  }
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT count(*)" + std::string(kWhere)));
    TV_TRY(bool row, st.bind(1, q).bind(2, pattern).bind(3, only_due).step());
    if (row) page.total = st.col_int(0);
  }
  if (with_balances) {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT count(*), COALESCE(SUM(udhaar_paise), 0) FROM customers "
                                  "WHERE is_deleted = 0 AND udhaar_paise > 0"));
    TV_TRY(bool row, st.step());
    if (row) page.due_count = st.col_int(0), page.due_paise = st.col_int(1);
  }
  return page;
}

Status update_customer_row(Tx& tx, int64_t id, std::string_view name_in, std::string_view phone_in,
                           std::string_view address) {
  const std::string_view name = trim_white_space(name_in);
  const std::string_view phone = trim_white_space(phone_in);
  if (name.empty()) return AppError::invalid("name is required");
  if (!phone.empty()) {
    if (!mobile_number_ok(phone)) return AppError::invalid("enter a 10-digit mobile number");
    TV_TRY(bool held, number_held(tx, phone, id));
    if (held) return AppError::conflict("a customer with this mobile number already exists");
  }
  const int64_t now = platform::now_ms();
  TV_TRY(const int64_t edited_at, shared_now_ms(tx, now));
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE customers SET name = ?2, phone = ?3, address = ?4, is_synced = 0, "
                                "profile_dirty = 1, profile_at = ?6, updated_at = ?5 WHERE id = ?1 AND is_deleted = 0"));
  st.bind(1, id).bind(2, name).bind(4, trim_white_space(address)).bind(5, now).bind(6, edited_at);
  if (phone.empty()) st.bind_null(3);
  else st.bind(3, phone);
  TV_CHECK(st.exec());
  if (sqlite3_changes(tx) == 0) return AppError::not_found();
  return outbox_add(tx, "customer", id);
}

std::string deleted_phone_tag(int64_t id, int64_t now, const platform::RandomSource& random) {
  std::array<uint8_t, 3> bytes{};
  random(bytes.data(), bytes.size());
  return "DELETED_" + std::to_string(id) + "_" + std::to_string(now) + "_" + to_hex(bytes).substr(0, 5);
}

Status delete_customer_row(Tx& tx, int64_t id, const platform::RandomSource& random) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT udhaar_paise FROM customers WHERE id = ?1 AND is_deleted = 0"));
  TV_TRY(bool live, st.bind(1, id).step());
  if (!live) return AppError::not_found();
  if (st.col_int(0) > 0) return AppError::invalid("collect the udhaar first; a customer who owes can't be deleted");
  const int64_t now = platform::now_ms();
  TV_TRY(const int64_t edited_at, shared_now_ms(tx, now));
  TV_TRY(Stmt del, Stmt::prepare(tx,
                                 "UPDATE customers SET is_deleted = 1, name = name || ' (Deleted)', phone = ?2, "
                                 "is_synced = 0, profile_dirty = 1, profile_at = ?4, updated_at = ?3 WHERE id = ?1"));
  TV_CHECK(del.bind(1, id).bind(2, deleted_phone_tag(id, now, random)).bind(3, now).bind(4, edited_at).exec());
  TV_CHECK(outbox_add(tx, "customer", id));
  return audit_write(tx, AuditRow{.action = "customer.delete", .entity = "customer", .entity_id = id});
}

}  // namespace tv
