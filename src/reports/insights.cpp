/*
 * Values the stock on hand with a single query over the items, and cuts the short profit report
 * out of the full profit-and-loss calculation instead of working it out again.
 */
#include "reports/insights.h"

#include "base/money.h"
#include "db/sqlite.h"
#include "reports/pnl.h"
#include "shop/period.h"

namespace tv {

Result<StockValue> stock_value_data(sqlite3* conn) {
  // Items without a purchase price count in the units and the sale value but add nothing to the
  // cost; the last column counts them. COALESCE is needed because SUM over no rows gives NULL.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT count(*), COALESCE(SUM(stock), 0), "
                                "COALESCE(SUM(CASE WHEN purchase_price_paise > 0 THEN purchase_price_paise * stock "
                                "END), 0), COALESCE(SUM(price_paise * stock), 0), "
                                "COALESCE(SUM(CASE WHEN purchase_price_paise <= 0 THEN 1 END), 0) "
                                "FROM items WHERE is_deleted = 0 AND track_stock = 1 AND stock > 0"));
  // An aggregate without GROUP BY gives one row even when no item matches, so only the error is
  // checked.
  TV_CHECK(st.step());
  return StockValue{.items = st.col_int(0),
                    .units = st.col_double(1),
                    .cost_paise = round_paise(st.col_double(2)),
                    .sale_paise = round_paise(st.col_double(3)),
                    .without_cost = st.col_int(4)};
}

Result<ProfitReport> profit_report_data(sqlite3* conn, int64_t from_ms, int64_t to_ms, int64_t offset_s) {
  int64_t without_cost = 0;
  TV_TRY(ProfitAndLoss p, profit_and_loss_data(conn, from_ms, to_ms, offset_s, &without_cost));
  return ProfitReport{.sales_paise = p.net_paise,
                      .gst_paise = p.gst_paise,
                      .cost_paise = p.cost_paise,
                      .profit_paise = p.profit_paise,
                      .lines_without_cost = without_cost};
}

}  // namespace tv
