/*
 * Stores the quantity offers, answers the running ones, and measures how far a draft's lines go
 * below what the counter would charge by itself. The reads share one column list and one row
 * reader, so a new column has to go into both at the same position. given_line_discounts ties the
 * rest together: it takes the running offers and the catalog items with their sales, prices each
 * fitting offer through scheme_saving, and compares the lowest total found for a line with what
 * that line charges.
 */
#include "billing/offers.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

#include "base/money.h"
#include "base/text.h"
#include "billing/draft_check.h"
#include "billing/season_sales.h"
#include "catalog/search.h"
#include "db/audit.h"
#include "db/mod.h"
#include "ipc/writer.h"

namespace tv {

namespace {

// read_schemes picks these up by position. The trailing space lets callers append their WHERE or
// ORDER BY directly.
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

// The bounds keep the set size in scheme_saving above zero. `y` is not looked at for MULTI_PRICE,
// and an unknown kind is refused.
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
  // A product takes precedence: its offer is stored with a blank category, so a stored offer names
  // one or the other.
  const std::string category = s.product_id ? std::string() : std::string(trim_white_space(s.category));
  if (!s.product_id && category.empty()) return AppError::invalid("choose a product or a category");
  if (s.ends_at < s.starts_at) return AppError::invalid("the offer ends before it starts");
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  // Both statements number ?1 to ?11 alike, so one chain of binds serves them; ?12 exists only in
  // the update.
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
  // Read before the audit row goes in, since a further insert on this connection could replace the
  // last rowid.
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
  // Both ends count: an offer still runs at exactly `ends_at`.
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kSchemeColumns) +
                                          "WHERE is_active = 1 AND starts_at <= ?1 AND ends_at >= ?1 ORDER BY id"));
  st.bind(1, now);
  return read_schemes(st);
}

// Only full sets save. Buy 2 get 1 at 5000 paise on 7 pieces: floor(7 / 3) = 2 sets, 2 * 1 * 5000
// = 10000. Three for 10000 at 4000 each on 7 pieces: 2 sets, 2 * (12000 - 10000) = 4000. A set
// price above the normal one saves 0.
int64_t scheme_saving(const Scheme& s, double qty, int64_t price_paise) {
  const auto sets = [&](int64_t n) { return n > 0 ? static_cast<int64_t>(std::floor(qty / static_cast<double>(n))) : 0; };
  if (s.kind == "BUY_GET") return sets(s.x + s.y) * s.y * price_paise;
  if (s.kind == "MULTI_PRICE") return std::max<int64_t>(0, sets(s.x) * (s.x * price_paise - s.price_paise));
  return 0;
}

Result<int64_t> given_line_discounts(sqlite3* conn, const BillDraft& d, const std::vector<BillLine>& sold,
                                     int64_t now) {
  TV_TRY(std::vector<Scheme> schemes, running_schemes_db(conn, now));
  std::vector<CatalogItem> items;
  for (const auto& l : d.lines) {
    if (l.product_id <= 0) continue;
    TV_TRY(auto item, catalog_item_by_id(conn, l.product_id));
    if (item) items.push_back(std::move(*item));
  }
  TV_CHECK(apply_running_sales(conn, items));
  const auto at = [](const BillLine& like, double qty) {
    BillLine l = like;
    l.qty = qty;
    return expected_line_total(l).value_or(0);
  };
  int64_t given = 0;
  for (const auto& l : d.lines) {
    const auto item = std::find_if(items.begin(), items.end(), [&](const CatalogItem& i) { return i.id == l.product_id; });
    // A line with no catalog item keeps this figure, its own price before discount, so its whole
    // discount counts as given.
    int64_t fair = price_times_qty(l.price_paise, l.qty);
    if (item != items.end()) {
      const BillLine own{.price_paise = item->price_paise,
                         .discount = item->discount,
                         .discount_type = item->discount_type.empty() ? "PERCENTAGE" : item->discount_type};
      fair = at(own, l.qty);
      // Offers start from the full price and do not add to the item's own discount; the lowest
      // total wins. With gross 30000, an own discount down to 27000 and an offer saving 10000,
      // `fair` is 20000, and a line charging 18000 adds 2000.
      const int64_t gross = price_times_qty(item->price_paise, l.qty);
      for (const auto& s : schemes) {
        const bool fits = s.product_id ? *s.product_id == item->id : to_lower(s.category) == to_lower(item->category);
        if (fits) fair = std::min(fair, std::max<int64_t>(0, gross - scheme_saving(s, l.qty, item->price_paise)));
      }
      for (const auto& was : sold)
        if (was.product_id == l.product_id) fair = std::min(fair, at(was, l.qty));
    }
    // Cut at zero per line, so a line charged above its fair total does not offset a discount on
    // another.
    given = add_sat(given, std::max<int64_t>(0, sub_sat(fair, l.total_paise)));
  }
  return given;
}

// Unlike in store_scheme, an id that is already gone is no error here.
Status delete_scheme_db(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM schemes WHERE id = ?1"));
  return st.bind(1, id).exec();
}

}  // namespace tv
