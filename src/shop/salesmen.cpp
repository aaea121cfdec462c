/*
 * Keeps the salesman list and turns bills into commission. store_salesman normalises and checks a
 * row, tests its code against the active salesmen, writes it and reads it back, so callers get the
 * stored form. The report joins the bills of a half-open period to salesmen, with SQL summing the
 * sales and C++ working out the commission. The test for a taken code and the write are separate
 * statements, so they rely on the caller holding `Db` locked.
 */
#include "shop/salesmen.h"
#include "platform/clock.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/text.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "ipc/args_shop.h"
#include "ipc/result_report.h"
#include "shop/period.h"

namespace tv {

namespace {

// The order here is the column order salesman_from_row reads by index; change both together.
constexpr std::string_view kSalesmanColumns = "id, code, name, commission_pct, is_active";

Salesman salesman_from_row(const Stmt& st) {
  return Salesman{.id = st.col_int(0),
                  .code = st.col_text(1),
                  .name = st.col_text(2),
                  .commission_pct = st.col_double(3),
                  .is_active = st.col_int(4) != 0};
}

// Length is in bytes, and letters outside ASCII are refused.
bool short_code(std::string_view code) {
  if (code.empty() || code.size() > 6) return false;
  for (char c : code)
    if (!is_ascii_alnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Half away from zero; beyond the 64-bit range it saturates.
int64_t round_commission(double v) {
  // Both limits are 2^63 as a double. INT64_MAX has no exact double, so the upper test is >=;
  // casting a value outside the range would be undefined. NaN fails the first comparison and gives
  // the minimum.
  const double r = std::round(v);
  if (!(r > -9.2233720368547758e18)) return std::numeric_limits<int64_t>::min();
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(r);
}

Result<Salesman> salesman_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kSalesmanColumns) + " FROM salesmen WHERE id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  return salesman_from_row(st);
}

Result<bool> code_taken(sqlite3* conn, std::string_view code, std::optional<int64_t> own_id) {
  // A null ?2, for a new salesman, compares against all active ones; an id leaves out the
  // salesman's own row, so saving without a code change is no conflict.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT 1 FROM salesmen WHERE code = ?1 AND is_active = 1 "
                                "AND (?2 IS NULL OR id <> ?2) LIMIT 1"));
  st.bind(1, code).bind(2, own_id);
  return st.step();
}

}  // namespace

Result<Salesman> store_salesman(sqlite3* conn, const Salesman& s) {
  const std::string code = to_upper(trim_white_space(s.code));
  const std::string name = join_words(s.name);
  if (!short_code(code)) return AppError::invalid("code must be 1 to 6 letters or numbers");
  if (name.empty()) return AppError::invalid("name is required");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(s.commission_pct >= 0 && s.commission_pct <= 50))
    return AppError::invalid("commission must be between 0 and 50%");
  // An inactive salesman holds no claim on a code; making one active again runs this test.
  if (s.is_active) {
    TV_TRY(bool taken, code_taken(conn, code, s.id));
    if (taken) return AppError::conflict("code " + code + " is already used");
  }
  const int64_t now = platform::now_ms();
  int64_t id = 0;
  if (s.id) {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "UPDATE salesmen SET code = ?1, name = ?2, commission_pct = ?3, is_active = ?4, "
                                  "is_synced = 0, updated_at = ?5 WHERE id = ?6"));
    st.bind(1, code).bind(2, name).bind(3, s.commission_pct).bind(4, s.is_active).bind(5, now).bind(6, *s.id);
    TV_CHECK(st.exec());
    // SQLite counts matched rows even when the values stay the same, so 0 means the id doesn't
    // exist.
    if (sqlite3_changes(conn) == 0) return AppError::not_found();
    id = *s.id;
  } else {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "INSERT INTO salesmen (code, name, commission_pct, is_active, updated_at) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5)"));
    st.bind(1, code).bind(2, name).bind(3, s.commission_pct).bind(4, s.is_active).bind(5, now);
    TV_CHECK(st.exec());
    id = sqlite3_last_insert_rowid(conn);
  }
  return salesman_by_id(conn, id);
}

Result<std::vector<Salesman>> salesman_rows(sqlite3* conn, bool include_inactive) {
  // Shorter codes sort first, then by bytes, which puts A9 before A10.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kSalesmanColumns) +
                                          " FROM salesmen WHERE is_active = 1 OR ?1 "
                                          "ORDER BY is_active DESC, length(CAST(code AS BLOB)), CAST(code AS BLOB)"));
  st.bind(1, include_inactive);
  std::vector<Salesman> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.push_back(salesman_from_row(st));
  }
  return out;
}

Result<std::vector<SalesmanReportRow>> salesman_report_rows(sqlite3* conn, int64_t from_ms, int64_t to_ms) {
  // The inner join leaves out bills without a salesman and salesmen without bills; inactive ones
  // still show. The rate is the one on the salesman now, so changing it alters the commission of
  // past periods too.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT s.id, s.code, s.name, s.commission_pct, COUNT(*), "
                                "SUM(b.total_paise - b.tax_paise) AS sales "
                                "FROM bills b JOIN salesmen s ON s.id = b.salesman_id "
                                "WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2 "
                                "GROUP BY s.id ORDER BY sales DESC"));
  st.bind(1, from_ms).bind(2, period_end(to_ms));
  std::vector<SalesmanReportRow> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    SalesmanReportRow r{.id = st.col_int(0),
                        .code = st.col_text(1),
                        .name = st.col_text(2),
                        .commission_pct = st.col_double(3),
                        .bills = st.col_int(4),
                        .sales_paise = st.col_int(5)};
    // Sales of 125 paise at 2% give 2.5, rounded to 3.
    r.commission_paise = round_commission(static_cast<double>(r.sales_paise) * r.commission_pct / 100.0);
    out.push_back(std::move(r));
  }
  return out;
}

Result<std::string> active_salesman_name(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT name FROM salesmen WHERE id = ?1 AND is_active = 1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::invalid("salesman not found");
  return st.col_text(0);
}

Result<std::string> salesman_name(sqlite3* conn, std::optional<int64_t> id) {
  if (!id) return std::string();
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT name FROM salesmen WHERE id = ?1"));
  st.bind(1, *id);
  TV_TRY(bool row, st.step());
  return row ? st.col_text(0) : std::string();
}

}  // namespace tv
