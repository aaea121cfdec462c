#include "billing/offers.h"
#include "platform/clock.h"

#include "base/text.h"
#include "db/audit.h"
#include "db/mod.h"
#include "ipc/writer.h"

namespace tv {

namespace {

constexpr std::string_view kSchemeColumns =
    "SELECT id, name, kind, x, y, price_paise, product_id, category, starts_at, ends_at, is_active FROM schemes ";

Result<std::vector<Scheme>> read_schemes(Stmt& st) {
  std::vector<Scheme> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(Scheme{.id = st.col_int(0),
                         .name = st.col_text(1),
                         .kind = st.col_text(2),
                         .x = st.col_int(3),
                         .y = st.col_int(4),
                         .price_paise = st.col_int(5),
                         .product_id = st.col_int_opt(6),
                         .category = st.col_text(7),
                         .starts_at = st.col_int(8),
                         .ends_at = st.col_int(9),
                         .is_active = st.col_int(10) != 0});
  }
}

bool numbers_fit(const Scheme& s) {
  if (s.kind == "BUY_GET") return s.x >= 1 && s.x <= 100 && s.y >= 1 && s.y <= 100 && s.price_paise >= 0;
  if (s.kind == "MULTI_PRICE") return s.x >= 2 && s.x <= 100 && s.price_paise > 0;
  return false;
}

}  // namespace

Result<Scheme> store_scheme(sqlite3* conn, const Scheme& s) {
  const std::string name = join_words(s.name);
  if (name.empty()) return AppError::invalid("give the offer a name");
  if (!numbers_fit(s)) return AppError::invalid("check the offer's numbers");
  const std::string category = s.product_id ? std::string() : std::string(trim_white_space(s.category));
  if (!s.product_id && category.empty()) return AppError::invalid("choose a product or a category");
  if (s.ends_at < s.starts_at) return AppError::invalid("the offer ends before it starts");
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt st, Stmt::prepare(tx, s.id ? "UPDATE schemes SET name = ?1, kind = ?2, x = ?3, y = ?4, "
                                           "price_paise = ?5, product_id = ?6, category = ?7, starts_at = ?8, "
                                           "ends_at = ?9, is_active = ?10, updated_at = ?11 WHERE id = ?12"
                                         : "INSERT INTO schemes (name, kind, x, y, price_paise, product_id, category, "
                                           "starts_at, ends_at, is_active, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
                                           "?6, ?7, ?8, ?9, ?10, ?11)"));
  st.bind(1, name)
      .bind(2, s.kind)
      .bind(3, s.x)
      .bind(4, s.y)
      .bind(5, s.price_paise)
      .bind(6, s.product_id)
      .bind(7, category)
      .bind(8, s.starts_at)
      .bind(9, s.ends_at)
      .bind(10, int64_t{s.is_active})
      .bind(11, now);
  if (s.id) st.bind(12, *s.id);
  TV_CHECK(st.exec());
  // A save of an offer that is gone must not leave an audit row behind.
  if (s.id && sqlite3_changes(tx) == 0) return AppError::db("query returned no rows");
  const int64_t id = s.id ? *s.id : sqlite3_last_insert_rowid(tx);
  const ipc::ojson detail{{"active", s.is_active}, {"kind", s.kind}, {"name", name}};
  TV_CHECK(audit_write(tx, AuditRow{.action = "scheme.save", .entity = "scheme", .entity_id = id,
                                    .detail_json = ipc::write_compact(detail)}));
  TV_CHECK(tx.commit());

  TV_TRY(Stmt back, Stmt::prepare(conn, std::string(kSchemeColumns) + "WHERE id = ?1"));
  back.bind(1, id);
  TV_TRY(auto rows, read_schemes(back));
  if (rows.empty()) return AppError::db("query returned no rows");
  return rows.front();
}

Result<std::vector<Scheme>> list_schemes_db(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kSchemeColumns) + "ORDER BY is_active DESC, starts_at DESC"));
  return read_schemes(st);
}

Result<std::vector<Scheme>> running_schemes_db(sqlite3* conn, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kSchemeColumns) +
                                          "WHERE is_active = 1 AND starts_at <= ?1 AND ends_at >= ?1 ORDER BY id"));
  st.bind(1, now);
  return read_schemes(st);
}

Status delete_scheme_db(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM schemes WHERE id = ?1"));
  return st.bind(1, id).exec();
}

}  // namespace tv
