/*
 * Lists items with their stock and the quantity billed in a period, collected into groups and
 * sorted by sales. One query yields a row per item; the row joins an existing group or starts a
 * new one, adds to its totals and becomes one of its cells. The sort runs last because it needs
 * the finished totals.
 */
#include "catalog/size_report.h"

#include <algorithm>
#include <compare>

#include "base/text.h"
#include "db/sqlite.h"

namespace tv {

Result<std::vector<SizeReportStyle>> size_report_rows(sqlite3* conn, int64_t from_ms, int64_t to_ms) {
  // The deleted test for styles is in the join, so an item of a deleted style stays in with its
  // own name and sku. Sales are summed in a subquery, so several bills do not multiply the item's
  // row.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT it.id, it.style_id, COALESCE(s.name, it.name), COALESCE(s.design_no, it.sku), "
                                "it.size, it.color,\n"
                                "CASE WHEN it.track_stock = 1 THEN it.stock ELSE 0 END,\n"
                                "COALESCE((SELECT SUM(bi.qty) FROM bill_items bi JOIN bills b ON b.id = bi.bill_id\n"
                                "WHERE bi.product_id = it.id AND b.is_deleted = 0 AND b.timestamp >= ?1 AND "
                                "b.timestamp < ?2), 0)\n"
                                "FROM items it LEFT JOIN styles s ON s.id = it.style_id AND s.is_deleted = 0\n"
                                "WHERE it.is_deleted = 0 AND (it.style_id IS NOT NULL OR it.size <> '' OR "
                                "it.color <> '')\n"
                                "ORDER BY it.id"));
  st.bind(1, from_ms).bind(2, to_ms);
  std::vector<SizeReportStyle> groups;
  std::vector<std::string> lower_names;  // per group, for the groups without a style
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const auto style_id = st.col_int_opt(1);
    std::string name = st.col_text(2);
    const std::string lower = style_id ? std::string() : to_lower(name);
    size_t g = 0;
    for (; g < groups.size(); ++g) {
      // A styled row matches by id alone, an unstyled one by lower-case name among unstyled
      // groups: "Shirt" and "SHIRT" share a group that keeps the first spelling.
      if (style_id ? groups[g].style_id == style_id : (!groups[g].style_id && lower_names[g] == lower)) break;
    }
    if (g == groups.size()) {
      groups.push_back(SizeReportStyle{.style_id = style_id, .name = std::move(name), .design_no = st.col_text(3)});
      lower_names.push_back(lower);
    }
    SizeReportCell cell{.product_id = st.col_int(0),
                        .size = st.col_text(4),
                        .color = st.col_text(5),
                        .stock = st.col_double(6),
                        .sold = st.col_double(7)};
    groups[g].stock += cell.stock;
    groups[g].sold += cell.sold;
    groups[g].cells.push_back(std::move(cell));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const SizeReportStyle& a, const SizeReportStyle& b) {
    // Swapped arguments give descending order, and strong_order ranks every double, so a NaN
    // cannot break the sort.
    if (auto c = std::strong_order(b.sold, a.sold); c != 0) return c < 0;
    return std::strong_order(b.stock, a.stock) < 0;
  });
  return groups;
}

}  // namespace tv
