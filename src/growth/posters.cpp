/*
 * Gathers the figures an offer poster is drawn from with two read-only queries, and turns a
 * finished picture, sent as a data URL, into a file on disk. The two jobs share no state and need
 * no order between them. The item query and the pair query filter differently, so a pair can name
 * an id that is missing from the item list. A failing query ends the load with its error, without
 * a partial answer.
 */
#include "base/dates.h"
#include "growth/posters.h"

#include "base/base64.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tv {

namespace {

constexpr std::string_view kJpegPrefix = "data:image/jpeg;base64,";

}  // namespace

Result<PosterData> load_poster_data(sqlite3* conn, int64_t now) {
  PosterData out;
  {
    // One grouped pass over the month's lines gives both sums; a sum per
    // item would read every line the item was ever sold on.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "WITH sold AS (SELECT bi.product_id AS id, "
                                  "SUM(CASE WHEN b.kind = 'sale' AND b.timestamp >= ?1 THEN bi.qty ELSE 0 END) AS recent "
                                  "FROM bills b CROSS JOIN bill_items bi ON bi.bill_id = b.id "
                                  "WHERE b.is_deleted = 0 AND b.timestamp >= ?2 GROUP BY bi.product_id) "
                                  "SELECT i.id, CASE WHEN i.variant <> '' THEN i.name || ' ' || i.variant ELSE i.name END, "
                                  "i.category, i.price_paise, i.stock, i.min_stock_alert, i.unit, i.use_count, "
                                  "COALESCE(s.recent, 0), s.id IS NOT NULL FROM items i LEFT JOIN sold s ON s.id = i.id "
                                  "WHERE i.is_deleted = 0 AND trim(i.name) <> '' AND i.price_paise > 0 "
                                  "ORDER BY i.use_count DESC, i.name COLLATE NOCASE LIMIT 2000"));
    // The 14-day bound has to lie inside the 30-day one: WHERE picks the bills and CASE then sums
    // the recent sales among them. An item sold only 20 days ago still has a `sold` row, with
    // recent 0, so its sold_recent is 0 and its sold_month true.
    st.bind(1, now - 14 * kDayMs).bind(2, now - 30 * kDayMs);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      out.items.push_back(PosterItem{.id = st.col_int(0),
                                     .name = st.col_text(1),
                                     .category = st.col_text(2),
                                     .price_paise = st.col_int(3),
                                     .stock = st.col_double(4),
                                     .min_stock = st.col_double(5),
                                     .unit = st.col_text(6),
                                     .use_count = st.col_int(7),
                                     .sold_recent = st.col_double(8),
                                     .sold_month = st.col_int(9) != 0});
    }
  }
  // Taking the larger id from `c` gives a pair once and never an item with itself, and the test
  // for > 0 then covers both ids. DISTINCT is there for split lines: item 3 on two lines beside
  // item 7 joins to two rows but counts as one bill.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT a.product_id, c.product_id, count(DISTINCT a.bill_id) AS n "
                                "FROM bills b CROSS JOIN bill_items a ON a.bill_id = b.id CROSS JOIN bill_items c "
                                "ON c.bill_id = a.bill_id AND c.product_id > a.product_id "
                                "WHERE a.product_id > 0 AND b.is_deleted = 0 AND b.kind = 'sale' AND b.timestamp >= ?1 "
                                "GROUP BY a.product_id, c.product_id HAVING n >= 2 "
                                "ORDER BY n DESC, a.product_id, c.product_id LIMIT 20"));
  st.bind(1, now - 30 * kDayMs);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.combos.push_back({st.col_int(0), st.col_int(1), st.col_int(2)});
  }
  return out;
}

Result<std::string> save_poster_picture(const std::filesystem::path& folder, std::string_view data_url) {
  if (!data_url.starts_with(kJpegPrefix)) return AppError::invalid("not a poster picture");
  const std::optional<std::string> bytes = base64_decode(data_url.substr(kJpegPrefix.size()));
  if (!bytes) return AppError::invalid("the picture couldn't be read");
  // The limit applies to the decoded bytes; the base64 text is about a third longer.
  if (bytes->size() > kMaxPosterBytes) return AppError::invalid("the picture is too big");
  TV_CHECK(platform::create_dirs(folder));
  const std::string file = "Tavrelon_Offer_" + std::to_string(platform::now_ms()) + ".jpg";
  // The temporary file lies beside its target, so putting it in place stays within one folder,
  // which has to exist by now.
  TV_CHECK(platform::write_file_atomic(folder / file, folder / (file + ".tmp"), *bytes));
  return platform::path_text(folder / file);
}

}  // namespace tv
