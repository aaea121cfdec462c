/*
 * Computes the sales summary of a period from a series of queries on one connection, folding most
 * rows here rather than in SQL. The period's end is worked out once and shared by the bill and
 * udhaar queries, while low stock is read as it stands now, whatever the period. Each part fills
 * its own fields of the result, and a statement that fails ends the call with its error instead of
 * a half-filled summary.
 */
#include "reports/summary.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/dates.h"
#include "base/money.h"
#include "base/text.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "shop/mode_split.h"
#include "shop/period.h"

namespace tv {

namespace {

// Starts with a space because it is joined straight after WHERE, and needs `bills` under the alias
// `b`. A bill stamped exactly at the end falls outside the period.
constexpr std::string_view kBillFilter = " b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2";

// The SQL must use ?1 for the start and ?2 for the end, as these are bound by position.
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

  // One walk for the totals and the modes. A return's refund comes off the
  // sales and its mode's total, but it is no bill.
  TV_TRY(Stmt walk, in_period(conn,
                              "SELECT b.payment_mode, b.total_paise, b.credit_paise, b.kind = 'sale', "
                              "b.discount_paise + b.item_discount_paise, b.tax_paise, " + std::string(kPointsPaid) +
                                  " FROM bills b WHERE" + filter,
                              from_ms, to));
  ModeSplit split;
  for (;;) {
    TV_TRY(bool more, walk.step());
    if (!more) break;
    // `sale` is SQL's 1 or 0, so it can be added as a count.
    const int64_t total = walk.col_int(1), credit = walk.col_int(2), sale = walk.col_int(3);
    out.bills += sale;
    out.sales_paise = add_sat(out.sales_paise, total);
    out.discount_paise = add_sat(out.discount_paise, walk.col_int(4));
    out.tax_paise = add_sat(out.tax_paise, walk.col_int(5));
    // A negative credit counts as no credit note; the last argument repeats the note only where
    // the points column is 1.
    const int64_t credit_note = std::max<int64_t>(credit, 0);
    split.add_sums(walk.col_text(0), sale, total, credit, credit_note, walk.col_int(6) == 1 ? credit_note : 0);
  }
  // Returns lower the sum but not the count: a sale of 50000 and a return of -10000 average 40000
  // over one bill. The count is 0 when the period holds only returns.
  out.average_paise = average_paise(out.sales_paise, out.bills);
  out.by_mode = split.rows();

  // SUM over no matching rows is NULL, which COALESCE turns into 0. The types match in either
  // letter case.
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

  // Grouped here, not by SQL: SQLite would sort every line of the period by
  // its lower-cased name first.
  TV_TRY(Stmt top, in_period(conn,
                             "SELECT i.item_name, i.variant, i.qty, i.total_paise "
                             "FROM bill_items i JOIN bills b ON b.id = i.bill_id WHERE" + filter,
                             from_ms, to));
  // Each spelling is folded once; the lines after it find it as written.
  std::unordered_map<std::string, size_t> item_at, spelling_at;
  // The two maps hold indexes into this list, not pointers, so they stay good as it grows.
  std::vector<ItemSales> items;
  std::string spelling;
  // The view points into SQLite's own buffer, which the next step frees, so it may be used only
  // for the current row. The text is fetched before its byte count, as SQLite asks; NULL reads as
  // empty.
  auto text_of = [&](int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(top.raw(), c));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(top.raw(), c))) : std::string_view();
  };
  for (;;) {
    TV_TRY(bool more, top.step());
    if (!more) break;
    const std::string_view name = text_of(0), variant = text_of(1);
    // The separator keeps name "ab" with variant "c" apart from "a" with "bc".
    spelling.assign(name).append(1, '\x1f').append(variant);
    auto found = spelling_at.find(spelling);
    if (found == spelling_at.end()) {
      const std::string key = ascii_upper(name) + '\x1f' + ascii_upper(variant);  // ASCII only, as SQL's lower()
      // `items.size()` is the index the new item is about to get, so the push must follow at once.
      // "Tea" and "TEA" are two spellings that lead to one index, and the first one met is the
      // name shown.
      auto [it, added] = item_at.try_emplace(key, items.size());
      if (added) items.push_back({.name = std::string(name), .variant = std::string(variant)});
      found = spelling_at.emplace(spelling, it->second).first;
    }
    ItemSales& row = items[found->second];
    row.qty += top.col_double(2);
    row.total_paise = add_sat(row.total_paise, top.col_int(3));
  }
  // Must come before the cut to ten, as the list is in order of first meeting until here; equal
  // totals keep that order.
  std::stable_sort(items.begin(), items.end(),
                   [](const ItemSales& x, const ItemSales& y) { return x.total_paise > y.total_paise; });
  if (items.size() > 10) items.resize(10);
  out.top_items = std::move(items);

  // Newest first off the time index, so only the last 62 days are read.
  TV_TRY(Stmt daily, in_period(conn,
                               "SELECT b.timestamp, b.total_paise, b.kind = 'sale' FROM bills b WHERE" + filter +
                                   " ORDER BY b.timestamp DESC",
                               from_ms, to));
  int64_t day = 0;
  for (;;) {
    TV_TRY(bool more, daily.step());
    if (!more) break;
    // The PC's own local date at that instant, summer time included.
    const int64_t at = daily.col_int(0);
    const CivilTime c = civil_time(at, platform::local_offset_s(at));
    // Packs the date into one number to compare, 9 March 2024 being 20240309.
    const int64_t d = c.year * 10'000 + c.month * 100 + c.day;
    // Newest first, the bills of a day come together, so a changed date opens a new entry. Days
    // without bills get none: the limit is 62 days that have bills, and the walk stops at the
    // first bill of a 63rd, leaving the 62 complete.
    if (out.daily.empty() || d != day) {
      if (out.daily.size() == 62) break;
      day = d;
      char text[32];
      std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
      out.daily.push_back({.day = text});
    }
    // A return is no bill; its amount comes off the day's sales.
    out.daily.back().bills += daily.col_int(2);
    out.daily.back().total_paise = add_sat(out.daily.back().total_paise, daily.col_int(1));
  }
  // Turns the days oldest first for the caller.
  std::reverse(out.daily.begin(), out.daily.end());

  // Stock equal to the alert level already counts as low, and the lowest stock, negative included,
  // comes first.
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
