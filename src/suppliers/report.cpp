/*
 * Fills one SupplierReport through a run of separate queries on the caller's connection; the first
 * that fails ends the report with its error. Period figures use the half-open range, while
 * outstanding, advance, overdue and ageing come from each live supplier's ledger as of now,
 * whatever the period. The trend hangs on the period's end alone and ignores its start. One
 * date-ordered scan of purchase lines feeds both the item totals and the rate history, from which
 * the rate rises are then worked out.
 */
#include "suppliers/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "base/dates.h"
#include "base/money.h"
#include "db/sqlite.h"
#include "suppliers/ledger.h"
#include "suppliers/purchases.h"

namespace tv {

namespace {

// Shorter than the shortest month, so stepping back by it can't jump over one; landing twice in
// the same month is filtered out by the label search.
constexpr int64_t kTwentyDays = 20 * kDayMs;
// Six calendar months in a row have at most 184 days, so 200 reach past the start of the oldest;
// rows caught by the surplus match no label and are dropped.
constexpr int64_t kTrendSpan = 200 * kDayMs;

struct ItemStats {
  std::string name;
  int64_t amount = 0;
  double qty = 0;
  std::optional<int64_t> min_rate;
  int64_t last_rate = 0;
};

// Runs the statement to its end, handing each row to `each`.
template <class Each>
Status each_row(Stmt& st, Each each) {
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return {};
    TV_CHECK(each(st));
  }
}

// A whole decimal number within 64 bits, with an optional sign.
std::optional<int64_t> whole_number(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s == "-") return std::nullopt;
  int64_t v = 0;
  // from_chars takes no plus sign, hence the strip above. It stops quietly at the first odd
  // character, so the end check is what refuses "12a"; a value beyond 64 bits gives an error code.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

double share(int64_t part, int64_t base) {
  return base > 0 ? static_cast<double>(part) * 100 / static_cast<double>(base) : 0;
}

}  // namespace

std::string month_label(int64_t unix_ms, int64_t offset_s) {
  const CivilTime t = civil_time(unix_ms, offset_s);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lld-%02d", static_cast<long long>(t.year), t.month);
  return buf;
}

Result<SupplierReport> supplier_report_data(sqlite3* conn, int64_t from, int64_t to_ms, int64_t now,
                                            int64_t offset_s) {
  const int64_t to = to_ms >= 1 ? to_ms : std::numeric_limits<int64_t>::max();
  SupplierReport r;
  {
    // An aggregate without GROUP BY yields one row even when nothing matches, so the step's answer
    // needs no look; COALESCE turns the NULL of an empty sum into 0.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT COALESCE(SUM(CASE WHEN type = 'PURCHASE' THEN total_paise END), 0), "
                                  "COALESCE(SUM(CASE WHEN type = 'RETURN' THEN total_paise END), 0), "
                                  "COALESCE(SUM(CASE WHEN type = 'PURCHASE' THEN tax_paise END), 0), "
                                  "COALESCE(SUM(CASE WHEN type = 'RETURN' THEN tax_paise END), 0), "
                                  "COALESCE(SUM(CASE WHEN type = 'PURCHASE' THEN 1 END), 0) "
                                  "FROM purchases WHERE is_deleted = 0 AND bill_date >= ?1 AND bill_date < ?2"));
    st.bind(1, from).bind(2, to);
    TV_CHECK(st.step());
    r.purchases_paise = st.col_int(0);
    r.returns_paise = st.col_int(1);
    r.net_paise = sub_sat(r.purchases_paise, r.returns_paise);
    r.tax_paise = sub_sat(st.col_int(2), st.col_int(3));
    r.bill_count = st.col_int(4);
  }
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT COALESCE(SUM(amount_paise), 0) FROM supplier_payments WHERE is_deleted = 0 "
                                  "AND payment_date >= ?1 AND payment_date < ?2"));
    st.bind(1, from).bind(2, to);
    TV_CHECK(st.step());
    r.paid_paise = st.col_int(0);
  }
  {
    // The ids are read to the end first, so the ledgers' own queries don't run in the middle of
    // this one.
    std::vector<int64_t> ids;
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id FROM suppliers WHERE is_deleted = 0"));
    TV_CHECK(each_row(st, [&](Stmt& row) -> Status {
      ids.push_back(row.col_int(0));
      return {};
    }));
    for (int64_t id : ids) {
      TV_TRY(SupplierLedger led, load_supplier_ledger(conn, id, now));
      // Debts and advances are gathered apart, not netted: balances of 700 and -200 give 700
      // outstanding and 200 advance, as subtracting a negative balance raises the advance.
      if (led.balance_paise > 0) r.outstanding_paise = add_sat(r.outstanding_paise, led.balance_paise);
      else r.advance_paise = sub_sat(r.advance_paise, led.balance_paise);
      r.overdue_paise = add_sat(r.overdue_paise, led.overdue_paise);
      for (size_t i = 0; i < 4; ++i) r.ageing[i] = add_sat(r.ageing[i], led.ageing[i]);
    }
  }

  // The trend: the month of its end and the five before it.
  const int64_t end = to_ms >= 1 ? to - 1 : now;
  std::vector<std::string> labels;
  // In a common year the steps from 31 March fall on 11 March, 19 February, 30 and 10 January, 21
  // and 1 December and so on, until six different months are found.
  for (int64_t t = end; labels.size() < 6; t -= kTwentyDays)
    if (auto m = month_label(t, offset_s); std::find(labels.begin(), labels.end(), m) == labels.end())
      labels.push_back(std::move(m));
  std::reverse(labels.begin(), labels.end());
  for (auto& m : labels) r.trend.push_back({.month = m});
  auto month_of = [&](int64_t t) -> PurchaseMonth* {
    const std::string m = month_label(t, offset_s);
    for (auto& b : r.trend)
      if (b.month == m) return &b;
    return nullptr;
  };
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT bill_date, type, total_paise FROM purchases WHERE is_deleted = 0 AND "
                                  "bill_date >= ?1 AND bill_date <= ?2"));
    st.bind(1, end - kTrendSpan).bind(2, end);
    TV_CHECK(each_row(st, [&](Stmt& row) -> Status {
      if (auto* b = month_of(row.col_int(0)))
        b->purchases_paise = row.col_text(1) == "RETURN" ? sub_sat(b->purchases_paise, row.col_int(2))
                                                         : add_sat(b->purchases_paise, row.col_int(2));
      return {};
    }));
  }
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT payment_date, amount_paise FROM supplier_payments WHERE is_deleted = 0 AND "
                                  "payment_date >= ?1 AND payment_date <= ?2"));
    st.bind(1, end - kTrendSpan).bind(2, end);
    TV_CHECK(each_row(st, [&](Stmt& row) -> Status {
      if (auto* b = month_of(row.col_int(0))) b->paid_paise = add_sat(b->paid_paise, row.col_int(1));
      return {};
    }));
  }
  {
    // Grouping by id keeps two suppliers of one name apart, and since is_deleted is asked of the
    // bill alone, a deleted supplier's bills still count.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT s.name, SUM(CASE WHEN p.type = 'RETURN' THEN -p.total_paise ELSE "
                                  "p.total_paise END) AS amt FROM purchases p JOIN suppliers s ON s.id = p.supplier_id "
                                  "WHERE p.is_deleted = 0 AND p.bill_date >= ?1 AND p.bill_date < ?2 GROUP BY s.id "
                                  "ORDER BY amt DESC"));
    st.bind(1, from).bind(2, to);
    std::vector<SupplierReportRow> rows;
    int64_t base = 0;
    TV_CHECK(each_row(st, [&](Stmt& row) -> Status {
      const int64_t amt = row.col_int(1);
      // Net returns stay out of the base, but suppliers cut off below are in it: nets of 600, 400
      // and -50 give a base of 1000 and shares of 60, 40 and 0.
      if (amt > 0) base = add_sat(base, amt);
      rows.push_back({.name = row.col_text(0), .amount_paise = amt});
      return {};
    }));
    if (rows.size() > 8) rows.resize(8);
    for (auto& row : rows) row.extra = share(std::max<int64_t>(row.amount_paise, 0), base);
    r.top_suppliers = std::move(rows);
  }

  std::map<std::string, ItemStats> stats;
  std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> history;
  {
    // There is no lower date, so the first purchase in the period has an earlier rate to be
    // compared with. The order by date matters: last_rate and the history's last two entries rely
    // on it.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT COALESCE(CAST(l.item_id AS TEXT), lower(l.item_name)), l.item_name, l.qty, "
                                  "l.rate_paise, p.bill_date, p.id FROM purchase_lines l JOIN purchases p ON p.id = "
                                  "l.purchase_id WHERE p.is_deleted = 0 AND p.type = 'PURCHASE' AND p.bill_date < ?1 "
                                  "ORDER BY p.bill_date, p.id"));
    st.bind(1, to);
    TV_CHECK(each_row(st, [&](Stmt& row) -> Status {
      const std::string key = row.col_text(0);
      const double qty = row.col_double(2);
      const int64_t rate = row.col_int(3), date = row.col_int(4);
      // Zero rates are left out, which also keeps the later division by the previous rate from
      // meeting 0.
      if (rate > 0) history[key].push_back({date, rate});
      if (date < from) return {};
      auto [it, fresh] = stats.try_emplace(key);
      ItemStats& s = it->second;
      if (fresh) s.name = row.col_text(1);
      s.amount = add_sat(s.amount, round_paise(qty * static_cast<double>(rate)));
      s.qty += qty;
      if (rate >= 1) {
        s.min_rate = s.min_rate ? std::min(*s.min_rate, rate) : rate;
        s.last_rate = rate;
      }
      return {};
    }));
  }
  // The extra figure is the average rate weighted by quantity: 2 at 100 and 3 at 110 make 530 / 5
  // = 106. Map order settles ties in the stable sort.
  for (const auto& [key, s] : stats)
    r.top_items.push_back({.name = s.name,
                           .amount_paise = s.amount,
                           .qty = s.qty,
                           .extra = s.qty > 0 ? static_cast<double>(s.amount) / s.qty : 0,
                           .min_rate_paise = s.min_rate.value_or(0),
                           .last_rate_paise = s.last_rate});
  std::stable_sort(r.top_items.begin(), r.top_items.end(),
                   [](const auto& a, const auto& b) { return a.amount_paise > b.amount_paise; });
  if (r.top_items.size() > 10) r.top_items.resize(10);

  for (const auto& [key, h] : history) {
    if (h.size() < 2) continue;
    const auto& last = h.back();
    const auto& prev = h[h.size() - 2];
    // Only the newest entry must lie in the period; the one before it may be of any age.
    if (last.first < from) continue;
    // The margin ignores a rise of up to 0.01 percent: from 20000 paise, 20001 doesn't count and
    // 20003 does.
    if (!(static_cast<double>(last.second) > static_cast<double>(prev.second) * 1.0001)) continue;
    std::string name = key;
    if (auto id = whole_number(key)) {
      TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT name FROM items WHERE id = ?1"));
      st.bind(1, *id);
      TV_TRY(bool row, st.step());
      if (row) name = st.col_text(0);
    }
    r.rate_up.push_back({.name = std::move(name),
                         .prev_rate_paise = prev.second,
                         .last_rate_paise = last.second,
                         .change_pct = static_cast<double>(last.second - prev.second) * 100 /
                                       static_cast<double>(prev.second)});
  }
  std::stable_sort(r.rate_up.begin(), r.rate_up.end(),
                   [](const auto& a, const auto& b) { return a.change_pct > b.change_pct; });
  if (r.rate_up.size() > 10) r.rate_up.resize(10);

  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT mode, SUM(amount_paise) FROM supplier_payments WHERE is_deleted = 0 AND "
                                  "payment_date >= ?1 AND payment_date < ?2 GROUP BY mode ORDER BY 2 DESC"));
    st.bind(1, from).bind(2, to);
    int64_t base = 0;
    TV_CHECK(each_row(st, [&](Stmt& row) -> Status {
      base = add_sat(base, row.col_int(1));
      r.pay_modes.push_back({.name = row.col_text(0), .amount_paise = row.col_int(1)});
      return {};
    }));
    // Filled in a second pass, as the base is known only after the last mode.
    for (auto& row : r.pay_modes) row.extra = share(row.amount_paise, base);
  }
  return r;
}

}  // namespace tv
