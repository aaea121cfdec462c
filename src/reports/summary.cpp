#include "reports/summary.h"

#include <algorithm>
#include <string>

#include "db/sqlite.h"
#include "shop/period.h"

namespace tv {

namespace {

constexpr std::string_view kBillFilter = " b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2";

Result<Stmt> in_period(sqlite3* conn, const std::string& sql, int64_t from, int64_t to) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  st.bind(1, from).bind(2, to);
  return st;
}

}  // namespace

Result<SalesSummary> sales_summary(sqlite3* conn, int64_t from_ms, int64_t to_ms) {
  const int64_t to = period_end(to_ms);
  const std::string filter(kBillFilter);
  SalesSummary out;

  TV_TRY(Stmt totals, in_period(conn,
                                "SELECT COALESCE(SUM(kind = 'sale'), 0), COALESCE(SUM(total_paise), 0), "
                                "COALESCE(SUM(discount_paise + item_discount_paise), 0), COALESCE(SUM(tax_paise), 0) "
                                "FROM bills b WHERE" + filter,
                                from_ms, to));
  TV_TRY(bool row, totals.step());
  if (row) {
    out.bills = totals.col_int(0);
    out.sales_paise = totals.col_int(1);
    out.discount_paise = totals.col_int(2);
    out.tax_paise = totals.col_int(3);
  }
  out.average_paise = out.bills > 0 ? out.sales_paise / out.bills : 0;

  // A credit note's share leaves its bill's mode for a CREDIT_NOTE row of
  // its own, so the modes add up to the sales.
  TV_TRY(Stmt modes, in_period(conn,
                               "SELECT mode, SUM(n), SUM(t) FROM (SELECT b.payment_mode AS mode, 1 AS n, "
                               "b.total_paise - b.credit_paise AS t FROM bills b WHERE" + filter +
                                   " UNION ALL SELECT 'CREDIT_NOTE', 0, b.credit_paise FROM bills b WHERE" + filter +
                                   " AND b.credit_paise > 0) GROUP BY mode ORDER BY 3 DESC",
                               from_ms, to));
  for (;;) {
    TV_TRY(bool more, modes.step());
    if (!more) break;
    out.by_mode.push_back({.mode = modes.col_text(0), .count = modes.col_int(1), .total_paise = modes.col_int(2)});
  }

  TV_TRY(Stmt udhaar, in_period(conn,
                                "SELECT COALESCE(SUM(CASE WHEN upper(type) IN ('TAKE', 'DEBIT') THEN amount_paise END), 0), "
                                "COALESCE(SUM(CASE WHEN upper(type) IN ('GIVE', 'CREDIT') THEN amount_paise END), 0) "
                                "FROM udhaar_transactions WHERE timestamp >= ?1 AND timestamp < ?2",
                                from_ms, to));
  TV_TRY(bool urow, udhaar.step());
  if (urow) {
    out.udhaar_given_paise = udhaar.col_int(0);
    out.udhaar_collected_paise = udhaar.col_int(1);
  }

  TV_TRY(Stmt top, in_period(conn,
                             "SELECT i.item_name, i.variant, SUM(i.qty), SUM(i.total_paise) "
                             "FROM bill_items i JOIN bills b ON b.id = i.bill_id WHERE" + filter +
                                 " GROUP BY lower(i.item_name), lower(i.variant) ORDER BY 4 DESC LIMIT 10",
                             from_ms, to));
  for (;;) {
    TV_TRY(bool more, top.step());
    if (!more) break;
    out.top_items.push_back(
        {.name = top.col_text(0), .variant = top.col_text(1), .qty = top.col_double(2), .total_paise = top.col_int(3)});
  }

  TV_TRY(Stmt daily, in_period(conn,
                               "SELECT date(b.timestamp / 1000, 'unixepoch', 'localtime') AS d, count(*), "
                               "COALESCE(SUM(total_paise), 0) FROM bills b WHERE" + filter +
                                   " GROUP BY d ORDER BY d DESC LIMIT 62",
                               from_ms, to));
  for (;;) {
    TV_TRY(bool more, daily.step());
    if (!more) break;
    out.daily.push_back({.day = daily.col_text(0), .bills = daily.col_int(1), .total_paise = daily.col_int(2)});
  }
  std::reverse(out.daily.begin(), out.daily.end());

  TV_TRY(Stmt low, Stmt::prepare(conn,
                                 "SELECT id, name, variant, stock, unit FROM items WHERE is_deleted = 0 AND "
                                 "track_stock = 1 AND stock <= min_stock_alert ORDER BY stock, name LIMIT 20"));
  for (;;) {
    TV_TRY(bool more, low.step());
    if (!more) break;
    out.low_stock.push_back({.id = low.col_int(0), .name = low.col_text(1), .variant = low.col_text(2),
                             .stock = low.col_double(3), .unit = low.col_text(4)});
  }
  return out;
}

}  // namespace tv
