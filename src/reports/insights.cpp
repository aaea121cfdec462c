#include "reports/insights.h"

#include "base/money.h"
#include "db/sqlite.h"
#include "shop/period.h"

namespace tv {

Result<StockValue> stock_value_data(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT count(*), COALESCE(SUM(stock), 0), "
                                "COALESCE(SUM(CASE WHEN purchase_price_paise > 0 THEN purchase_price_paise * stock "
                                "END), 0), COALESCE(SUM(price_paise * stock), 0), "
                                "COALESCE(SUM(CASE WHEN purchase_price_paise <= 0 THEN 1 END), 0) "
                                "FROM items WHERE is_deleted = 0 AND track_stock = 1 AND stock > 0"));
  TV_CHECK(st.step());
  return StockValue{.items = st.col_int(0),
                    .units = st.col_double(1),
                    .cost_paise = round_paise(st.col_double(2)),
                    .sale_paise = round_paise(st.col_double(3)),
                    .without_cost = st.col_int(4)};
}

Result<ProfitReport> profit_report_data(sqlite3* conn, int64_t from_ms, int64_t to_ms) {
  const int64_t end = period_end(to_ms);
  TV_TRY(Stmt lines, Stmt::prepare(conn,
                                   "SELECT COALESCE(SUM(bi.total_paise), 0), "
                                   "COALESCE(SUM(CASE WHEN i.purchase_price_paise > 0 "
                                   "THEN i.purchase_price_paise * bi.qty END), 0), "
                                   "COALESCE(SUM(CASE WHEN COALESCE(i.purchase_price_paise, 0) <= 0 THEN 1 END), 0) "
                                   "FROM bill_items bi JOIN bills b ON b.id = bi.bill_id "
                                   "LEFT JOIN items i ON i.id = bi.product_id "
                                   "WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2"));
  lines.bind(1, from_ms).bind(2, end);
  TV_CHECK(lines.step());
  TV_TRY(Stmt costed, Stmt::prepare(conn,
                                    "SELECT COALESCE(SUM(bi.total_paise), 0) FROM bill_items bi "
                                    "JOIN bills b ON b.id = bi.bill_id JOIN items i ON i.id = bi.product_id "
                                    "WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2 "
                                    "AND i.purchase_price_paise > 0"));
  costed.bind(1, from_ms).bind(2, end);
  TV_CHECK(costed.step());
  TV_TRY(Stmt discounts, Stmt::prepare(conn,
                                       "SELECT COALESCE(SUM(discount_paise), 0) FROM bills "
                                       "WHERE is_deleted = 0 AND timestamp >= ?1 AND timestamp < ?2"));
  discounts.bind(1, from_ms).bind(2, end);
  TV_CHECK(discounts.step());

  ProfitReport r{.sales_paise = lines.col_int(0),
                 .discount_paise = discounts.col_int(0),
                 .cost_paise = round_paise(lines.col_double(1)),
                 .lines_without_cost = lines.col_int(2)};
  const int64_t costed_sales = costed.col_int(0);
  const int64_t share = r.sales_paise > 0 ? round_paise(static_cast<double>(r.discount_paise) *
                                                        static_cast<double>(costed_sales) /
                                                        static_cast<double>(r.sales_paise))
                                          : 0;
  r.profit_paise = sub_sat(costed_sales, add_sat(r.cost_paise, share));
  return r;
}

}  // namespace tv
