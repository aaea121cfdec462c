/*
 * Reads live items from the database in ready-made orders and keeps the pin ranks that put
 * favourites first. The readers build their SQL from fixed pieces, bind the caller's values by
 * number, and turn the rows into catalogue items or product rows. Where a total is counted by its
 * own query, it shares one WHERE text with the page, so the two agree on what matches. The
 * functions meet in `items.pin_rank`: the two setters write it, and the favourites and the "fav"
 * tab sort by it.
 */
#include "catalog/lists.h"
#include "platform/clock.h"

#include <algorithm>

#include "catalog/search.h"
#include "db/mod.h"
#include "db/sqlite.h"

namespace tv {

namespace {

// 90 x 86,400,000 ms; the product does not fit in 32 bits.
constexpr int64_t kTopWindowMs = 7'776'000'000;  // 90 days

// The sort name is compared and never pasted into the SQL, so an unknown one falls through to the
// default order. A named sort wins over `low_stock`, which only changes the order when no sort
// matched.
std::string_view product_order(std::string_view sort, bool low_stock) {
  if (sort == "best") return "i.use_count DESC, i.name COLLATE NOCASE, i.id";
  if (sort == "newest") return "i.id DESC";
  if (sort == "oldest") return "i.id ASC";
  if (sort == "name_desc") return "i.name COLLATE NOCASE DESC, i.id";
  if (sort == "price_low") return "i.price_paise ASC, i.name COLLATE NOCASE, i.id";
  if (sort == "price_high") return "i.price_paise DESC, i.name COLLATE NOCASE, i.id";
  // `track_stock` is 1 or 0, so DESC puts counted items first; otherwise untracked items, stored
  // with stock 0 when created, would lead the lowest-stock list.
  if (sort == "stock_low") return "i.track_stock DESC, i.stock ASC, i.name COLLATE NOCASE, i.id";
  if (sort == "stock_high") return "i.track_stock DESC, i.stock DESC, i.name COLLATE NOCASE, i.id";
  if (low_stock) return "(i.stock <= 0) DESC, i.stock ASC, i.name COLLATE NOCASE";
  return "i.name COLLATE NOCASE, i.variant";
}

}  // namespace

// The CASE is needed because unpinned items hold rank 0, which would sort ahead of rank 1. Among
// those unpinned items the ranks tie, and `use_count` decides.
Result<std::vector<CatalogItem>> favourite_items(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                          " FROM items i WHERE i.is_deleted = 0 AND (i.pin_rank > 0 OR "
                                          "i.use_count > 0) ORDER BY CASE WHEN i.pin_rank > 0 THEN 0 ELSE 1 END, "
                                          "i.pin_rank, i.use_count DESC LIMIT 12"));
  return read_catalog_items(st);
}

// With live ranks 1, 2 and 5 a new pin gets 6; with none, COALESCE makes it 1. The `pin_rank = 0`
// condition makes a repeated pin a no-op, so the item keeps its place. Unpinning leaves a gap,
// which does no harm to the order.
Status set_item_favourite(sqlite3* conn, int64_t id, bool on) {
  TV_TRY(Stmt st, Stmt::prepare(conn, on ? "UPDATE items SET pin_rank = (SELECT COALESCE(MAX(pin_rank), 0) + 1 "
                                           "FROM items WHERE is_deleted = 0) "
                                           "WHERE id = ?1 AND is_deleted = 0 AND pin_rank = 0"
                                         : "UPDATE items SET pin_rank = 0 WHERE id = ?1"));
  return st.bind(1, id).exec();
}

// For ids {7, 9, 4} with 9 unpinned, item 7 gets 1 and item 4 gets 3. An id listed twice ends with
// its later position, and pinned items left out of the list keep their old rank.
Status order_favourite_items(sqlite3* conn, const std::vector<int64_t>& ids) {
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE items SET pin_rank = ?1 WHERE id = ?2 AND pin_rank > 0"));
  int64_t rank = 0;
  for (int64_t id : ids) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    TV_CHECK(st.reset());
    TV_CHECK(st.bind(1, ++rank).bind(2, id).exec());
  }
  return tx.commit();
}

// The "top" tab returns early with its own query and ignores `limit` and `offset`; the other tabs
// share the code below it.
Result<QuickItems> quick_items_page(sqlite3* conn, std::string_view tab, std::string_view category, int64_t offset,
                                    int64_t limit) {
  limit = std::clamp<int64_t>(limit, 1, 200);
  offset = std::max<int64_t>(offset, 0);
  QuickItems out;
  if (tab == "top") {
    const int64_t now = platform::now_ms();  // 0 when the clock reads before 1970
    // The LEFT JOIN keeps items without a recent sale, which count as 0 sold and are then ranked
    // by `use_count`. `sold` adds up quantities, so one bill for 10 pieces outranks three bills
    // for 2 each.
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                            " FROM items i\n"
                                            "LEFT JOIN (SELECT bi.product_id, SUM(bi.qty) AS sold FROM bill_items bi "
                                            "JOIN bills b ON b.id = bi.bill_id\n"
                                            "WHERE b.is_deleted = 0 AND b.kind = 'sale' AND b.timestamp >= ?2 "
                                            "GROUP BY bi.product_id) s\n"
                                            "ON s.product_id = i.id\n"
                                            "WHERE i.is_deleted = 0 AND (?1 = '' OR i.category = ?1)\n"
                                            "ORDER BY COALESCE(s.sold, 0) DESC, i.use_count DESC, "
                                            "i.name COLLATE NOCASE LIMIT ?3"));
    st.bind(1, category).bind(2, now - kTopWindowMs).bind(3, int64_t{40});
    TV_TRY(out.items, read_catalog_items(st));
    // The total is the number of rows returned, not of all matching items, so a caller sees
    // nothing further to page through.
    out.total = static_cast<int64_t>(out.items.size());
    return out;
  }
  const bool fav = tab == "fav";
  // The column names stay without a prefix because this text serves both the count, which has no
  // alias, and the page query, which has one. An empty ?1 switches the category test off.
  const std::string where = std::string("is_deleted = 0 AND ") + (fav ? "pin_rank > 0" : "1 = 1") +
                            " AND (?1 = '' OR category = ?1)";
  const std::string order = fav ? "pin_rank, name COLLATE NOCASE" : "name COLLATE NOCASE, variant, id";
  // Pinned items come in pages of 200 whatever the caller asked for; `offset` still applies.
  if (fav) limit = 200;
  TV_TRY(Stmt count, Stmt::prepare(conn, "SELECT count(*) FROM items WHERE " + where));
  count.bind(1, category);
  TV_TRY(bool row, count.step());
  out.total = row ? count.col_int(0) : 0;
  // The catalogue columns carry the "i." prefix: alias the table here too.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) + " FROM items i WHERE " + where +
                                          "\n ORDER BY " + order + " LIMIT ?2 OFFSET ?3"));
  st.bind(1, category).bind(2, limit).bind(3, offset);
  TV_TRY(out.items, read_catalog_items(st));
  return out;
}

Result<ProductPage> list_products_page(sqlite3* conn, const ProductFilter& f) {
  // A limit of 0 or less means the default of 100, and 900 becomes 500.
  const int64_t limit = f.limit <= 0 ? 100 : std::min<int64_t>(f.limit, 500);
  const int64_t offset = std::max<int64_t>(f.offset, 0);
  const auto query = fts_query_from_text(f.query);
  // Both branches of each filter mention their parameter, so ?1 and ?2 exist in every variant and
  // the same binds fit. Without that, binding ?2 on the count query would be out of range. The `?1
  // IS NULL` branch relies on an empty `query` being bound as NULL.
  std::string where = "i.is_deleted = 0 AND ";
  where += query ? "i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?1)" : "?1 IS NULL";
  where += f.category.empty() ? " AND ?2 = ''" : " AND i.category = ?2";
  // Stock equal to the alert level is already low: 5 left with an alert at 5 counts, 6 does not.
  // Untracked items never do.
  constexpr std::string_view kLow = "i.track_stock = 1 AND i.stock <= i.min_stock_alert";
  if (f.low_stock) where += " AND " + std::string(kLow);

  ProductPage page;
  TV_TRY(Stmt count, Stmt::prepare(conn, "SELECT count(*) FROM items i WHERE " + where));
  count.bind(1, query).bind(2, f.category);
  TV_TRY(bool counted, count.step());
  page.total = counted ? count.col_int(0) : 0;

  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT i.id, i.name, i.variant, i.category, i.barcode, i.unit, i.price_paise, "
                                "i.mrp_paise, i.stock, i.min_stock_alert, i.track_stock, i.loose, i.pin_rank "
                                "FROM items i WHERE " + where + "\n ORDER BY " +
                                    std::string(product_order(f.sort, f.low_stock)) + " LIMIT ?3 OFFSET ?4"));
  st.bind(1, query).bind(2, f.category).bind(3, limit).bind(4, offset);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    page.rows.push_back(ProductRow{.id = st.col_int(0),
                                   .name = st.col_text(1),
                                   .variant = st.col_text(2),
                                   .category = st.col_text(3),
                                   .barcode = st.col_text(4),
                                   .unit = st.col_text(5),
                                   .price_paise = st.col_int(6),
                                   .mrp_paise = st.col_int(7),
                                   .stock = st.col_double(8),
                                   .min_stock_alert = st.col_double(9),
                                   .track_stock = st.col_int(10) != 0,
                                   .loose = st.col_int(11) != 0,
                                   .quick_item = st.col_int(12) > 0});
  }
  // Counted over all live items, ignoring the search text and category, so it can exceed `total`.
  TV_TRY(page.low_stock_count, query_int(conn, "SELECT count(*) FROM items i WHERE i.is_deleted = 0 AND " +
                                                   std::string(kLow)));
  return page;
}

Result<std::vector<std::string>> top_categories(sqlite3* conn) {
  // Equal counts fall back to the category name, which keeps the order steady between calls.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT category FROM items WHERE is_deleted = 0 AND category <> '' "
                                "GROUP BY category ORDER BY count(*) DESC, category LIMIT 50"));
  std::vector<std::string> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(st.col_text(0));
  }
}

}  // namespace tv
