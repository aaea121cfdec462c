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
// How many of the customers seen last a search reads before it asks the
// numbers' tails and the names' pieces instead.
constexpr int64_t kSearchWalk = 2000;

// The numbers holding the text, read from their tails (migration 47): the
// text ?1 lower-cased from A to Z begins a tail, that is, it is below ?2.
std::string phone_tail_ids() {
  std::string sql;
  for (int k = 1; k <= 10; ++k) {
    const std::string tail = "lower(substr(phone, " + std::to_string(k) + "))";
    sql += "SELECT id FROM customers WHERE is_deleted = 0 AND " + tail + " >= ?1 AND " + tail + " < ?2 UNION ALL ";
  }
  return sql + "SELECT id FROM customers WHERE is_deleted = 0 AND length(phone) > 10 AND phone LIKE ?3";
}

// The customers whose number or name may hold the text: the numbers exactly,
// the names by their pieces (?4), rechecked with LIKE (?3), newest first.
std::string piece_search(bool short_text) {
  const std::string names = short_text
                                ? "SELECT doc FROM customers_fts_pieces WHERE term >= ?4 AND term < ?5"
                                : "SELECT rowid FROM customers_fts WHERE customers_fts MATCH ?4";
  return "SELECT c.id FROM customers c WHERE c.id IN (" + phone_tail_ids() + " UNION ALL " + names +
         ") AND c.is_deleted = 0 AND (c.phone LIKE ?3 OR c.name LIKE ?3) "
         "ORDER BY c.last_visit DESC, c.id DESC LIMIT ?6";
}

// A to Z lower-cased, as LIKE and lower() fold them.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The first text above every text `from` begins.
std::string past_prefix(std::string from) {
  ++from.back();  // UTF-8 never holds 0xFF
  return from;
}

// Every three characters of the text, each once, all of them required: a
// phrase of them would compare the places of common pieces, where the
// pieces alone leave LIKE a few rows.
std::string piece_query(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size();) {
    starts.push_back(i);
    (void)next_char(text, i);
  }
  starts.push_back(text.size());
  std::vector<std::string_view> pieces;
  for (size_t k = 0; k + 3 < starts.size(); ++k) {
    const std::string_view piece = text.substr(starts[k], starts[k + 3] - starts[k]);
    if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end()) pieces.push_back(piece);
  }
  std::string query;
  for (std::string_view piece : pieces) {
    if (!query.empty()) query += " AND ";
    query += '"';
    for (char c : piece) query += c == '"' ? std::string("\"\"") : std::string(1, c);
    query += '"';
  }
  return query;
}

// A short text the index of pieces can find as typed, A to Z lower-cased:
// ASCII and Devanagari, which has no letter case to fold.
bool short_piece_text(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    if (c >= 0x80 && (c < 0x0900 || c > 0x097F)) return false;
  }
  return true;
}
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
  const std::string_view q = trim_white_space(query);
  const std::string rest = strip_like_wildcards(q);
  std::vector<int64_t> ids;
  // The customers seen last, newest first, until eight match: a common text
  // stops early; a rare one goes to the numbers' tails and the names' index
  // of pieces after a bounded walk.
  // Pieces fold every letter's case, LIKE only A to Z: they find a superset,
  // which LIKE then narrows. A short text is found by the pieces it begins,
  // as the index folds them, so only letters without case may pass there.
  const size_t chars = char_count(rest);
  const bool pieces = chars >= 3 || (chars > 0 && short_piece_text(rest));
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, ?1 = '' OR phone LIKE ?2 OR name LIKE ?2 FROM customers "
                                        "INDEXED BY idx_customers_recent WHERE is_deleted = 0 "
                                        "ORDER BY last_visit DESC, id DESC"));
    st.bind(1, q).bind(2, contains_pattern(q));
    bool walked = true;
    for (int64_t seen = 0; std::ssize(ids) < kSearchRows; ++seen) {
      if (pieces && seen == kSearchWalk) {
        walked = false;
        break;
      }
      TV_TRY(bool row, st.step());
      if (!row) break;
      if (st.col_int(1)) ids.push_back(st.col_int(0));
    }
    if (!walked) {
      ids.clear();
      TV_TRY(Stmt hit, Stmt::prepare(conn, piece_search(chars < 3)));
      const std::string folded = ascii_lower(rest);
      hit.bind(1, folded).bind(2, past_prefix(folded)).bind(3, contains_pattern(q)).bind(6, kSearchRows);
      if (chars >= 3) {
        hit.bind(4, piece_query(rest));
      } else {
        const std::string from = to_lower(rest);
        hit.bind(4, from).bind(5, past_prefix(from));
      }
      for (;;) {
        TV_TRY(bool row, hit.step());
        if (!row) break;
        ids.push_back(hit.col_int(0));
      }
    }
  }
  std::vector<Customer> out;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, name, COALESCE(phone, ''), udhaar_paise FROM customers WHERE id = ?1"));
  for (int64_t id : ids) {
    TV_CHECK(st.reset());
    TV_TRY(bool row, st.bind(1, id).step());
    if (row)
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
