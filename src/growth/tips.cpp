/*
 * Works out each kind of advice with its own queries, over a recent window of bills or over
 * balances and stock, then filters and ranks the rows. compute_tips runs the analyses one after
 * another with the same connection and the same now, and joins their lists without ranking across
 * kinds. The analyses share no state and write nothing, so their order shapes just the order of
 * the answer. set_tip_discount stands apart as the one writer.
 */
#include "base/dates.h"
#include "growth/tips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <compare>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/money.h"
#include "catalog/products.h"
#include "db/sqlite.h"

namespace tv {

namespace {

constexpr int64_t kHour = 3'600'000;
// The windows' queries start from the bills by time (CROSS JOIN keeps that
// order): from the lines' item index they would read every line ever sold.
constexpr std::string_view kDisplayName = "CASE WHEN i.variant <> '' THEN i.name || ' ' || i.variant ELSE i.name END";

BusinessTip item_tip(std::string kind, int64_t item_id, ipc::ojson data) {
  return BusinessTip{.kind = std::move(kind), .item_id = item_id, .data = {std::move(data)}};
}

BusinessTip customer_tip(std::string kind, int64_t customer_id, ipc::ojson data) {
  return BusinessTip{.kind = std::move(kind), .customer_id = customer_id, .data = {std::move(data)}};
}

// Tips with their sort keys, ranked stably at the end.
struct Ranked {
  std::vector<std::pair<double, BusinessTip>> rows;
  // Moves the tips out of rows, so call it once per list. Equal keys stay in the order the query
  // gave them, and strong_order gives doubles a total order, which the sort needs even if a NaN
  // turns up.
  std::vector<BusinessTip> first(size_t n, bool descending) {
    std::stable_sort(rows.begin(), rows.end(), [descending](const auto& a, const auto& b) {
      const auto order = std::strong_order(a.first, b.first);
      return descending ? order > 0 : order < 0;
    });
    std::vector<BusinessTip> out;
    for (size_t i = 0; i < rows.size() && i < n; ++i) out.push_back(std::move(rows[i].second));
    return out;
  }
};

double one_decimal(double v) { return std::round(v * 10) / 10; }

void append(std::vector<BusinessTip>& out, std::vector<BusinessTip> more) {
  for (auto& t : more) out.push_back(std::move(t));
}

// Takes the pace of the last 14 days as the pace to come. With 28 sold and 6 in stock, per_day is
// 2, days_left 3 and reorder 22, which brings the stock up to another 14 days of sales.
Result<std::vector<BusinessTip>> stockout_tips(sqlite3* conn, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT i.id, " + std::string(kDisplayName) +
                                          ", i.stock, i.unit, SUM(bi.qty) FROM bills b "
                                          "CROSS JOIN bill_items bi ON bi.bill_id = b.id JOIN items i ON i.id = bi.product_id "
                                          "WHERE b.is_deleted = 0 AND b.kind = 'sale' AND b.timestamp >= ?1 "
                                          "AND i.is_deleted = 0 AND i.track_stock = 1 AND i.stock > 0 "
                                          "GROUP BY i.id HAVING SUM(bi.qty) >= 5"));
  st.bind(1, now - 14 * kDayMs);
  Ranked ranked;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const double stock = st.col_double(2);
    // The query keeps items with 5 or more sold, so per_day is above zero when it divides the
    // stock.
    const double per_day = st.col_double(4) / 14;
    const double days_left = stock / per_day;
    if (!(days_left <= 4)) continue;
    const double reorder = std::max(1.0, std::ceil(per_day * 14 - stock));
    ranked.rows.push_back({days_left, item_tip("stockout", st.col_int(0),
                                               {{"name", st.col_text(1)},
                                                {"daysLeft", std::floor(days_left)},
                                                {"perDay", one_decimal(per_day)},
                                                {"reorder", reorder},
                                                {"unit", st.col_text(3)}})});
  }
  return ranked.first(3, false);
}

// Starts from balances of 10000 paise (100 rupees) or more, largest first, so the loop can stop at
// the third customer who passes the age test. The age runs from the newest GIVE or CREDIT entry,
// else from the oldest TAKE or DEBIT one.
Result<std::vector<BusinessTip>> udhaar_tips(sqlite3* conn, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT c.id, c.name, c.udhaar_paise, COALESCE(c.phone, ''), COALESCE("
                                "(SELECT MAX(t.timestamp) FROM udhaar_transactions t WHERE t.customer_id = c.id "
                                "AND UPPER(t.type) IN ('GIVE', 'CREDIT')), "
                                "(SELECT MIN(t.timestamp) FROM udhaar_transactions t WHERE t.customer_id = c.id "
                                "AND UPPER(t.type) IN ('TAKE', 'DEBIT')), 0) "
                                "FROM customers c WHERE c.is_deleted = 0 AND c.udhaar_paise >= 10000 "
                                "ORDER BY c.udhaar_paise DESC"));
  std::vector<BusinessTip> out;
  while (out.size() < 3) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t since = st.col_int(4);
    // The query answers 0 for a customer with neither kind of entry: there is no date to count
    // from, so no tip.
    if (since <= 0) continue;
    const int64_t age = now - since;
    if (age < 15 * kDayMs) continue;
    out.push_back(customer_tip("udhaar", st.col_int(0),
                               {{"name", st.col_text(1)},
                                {"duePaise", st.col_int(2)},
                                {"days", age / kDayMs},
                                {"phone", st.col_text(3)}}));
  }
  return out;
}

Result<std::vector<BusinessTip>> slow_tips(sqlite3* conn, int64_t now, bool cost) {
  constexpr int64_t kIdle = 40 * kDayMs;
  // An item sold within the idle span cannot be slow: only the others need
  // their last sale, which reads every line the item was ever sold on.
  std::unordered_set<int64_t> sold_lately;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT DISTINCT bi.product_id FROM bills b CROSS JOIN bill_items bi "
                                        "ON bi.bill_id = b.id WHERE b.is_deleted = 0 AND b.timestamp > ?1"));
    st.bind(1, now - kIdle);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      sold_lately.insert(st.col_int(0));
    }
  }
  TV_TRY(Stmt last_sale, Stmt::prepare(conn, "SELECT MAX(b.timestamp) FROM bill_items bi JOIN bills b "
                                             "ON b.id = bi.bill_id WHERE bi.product_id = ?1 AND b.is_deleted = 0"));
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT i.id, " + std::string(kDisplayName) +
                                          ", i.stock, i.purchase_price_paise, i.price_paise, i.discount_value, "
                                          "(SELECT MAX(m.timestamp) FROM stock_movements m WHERE m.item_id = i.id "
                                          "AND m.change > 0 AND m.reason IN ('RESTOCK', 'PURCHASE', 'MANUAL')), "
                                          "(SELECT s.name FROM suppliers s WHERE s.id = (SELECT p.supplier_id "
                                          "FROM purchase_lines pl JOIN purchases p ON p.id = pl.purchase_id "
                                          "WHERE pl.item_id = i.id AND p.is_deleted = 0 "
                                          "ORDER BY p.bill_date DESC LIMIT 1)) "
                                          "FROM items i WHERE i.is_deleted = 0 AND i.track_stock = 1 AND i.stock > 0 "
                                          "ORDER BY i.id"));
  std::optional<BusinessTip> best;
  int64_t best_value = 0;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t id = st.col_int(0);
    if (sold_lately.contains(id)) continue;
    // The statement is prepared once and run for one item after another, so it is reset before the
    // next id is bound.
    TV_CHECK(last_sale.reset());
    TV_TRY(bool sold_row, last_sale.bind(1, id).step());
    const std::optional<int64_t> sold = sold_row ? last_sale.col_int_opt(0) : std::nullopt;
    const int64_t restocked = st.col_int_opt(6).value_or(0);
    // A restock counts like a sale, so goods that came in lately are not called slow. Last sold
    // 100 days ago and restocked 45 days ago gives 45 idle days and a pct of 5. With neither date
    // the item is skipped.
    const int64_t reference = std::max(sold.value_or(0), restocked);
    if (reference == 0) continue;
    const int64_t idle = now - reference;
    if (idle < kIdle) continue;
    const int64_t buying = st.col_int(3);
    // Without the cost right the selling price is used, so stuckPaise does not give away the
    // buying price; items with no buying price fall back the same way. A stock of 12 at 5000 paise
    // makes 60000.
    const double unit_value = cost && buying > 0 ? double(buying) : double(st.col_int(4));
    const int64_t stuck = round_paise(st.col_double(2) * unit_value);
    // Only the item with the most money tied up survives the loop. A tie keeps the earlier one,
    // which has the lower id.
    if (best && stuck <= best_value) continue;
    best_value = stuck;
    best = item_tip("slow", id,
                    {{"name", st.col_text(1)},
                     {"days", idle / kDayMs},
                     {"pct", idle >= 90 * kDayMs ? 15 : idle >= 60 * kDayMs ? 10 : 5},
                     {"stuckPaise", stuck},
                     {"neverSold", !sold.has_value()},
                     {"discounted", st.col_double(5) > 0},
                     {"supplier", st.col_text_opt(7).value_or("")}});
  }
  std::vector<BusinessTip> out;
  if (best) out.push_back(std::move(*best));
  return out;
}

// Finds the three hours in a row that bring in the most, then the goods sold most in them. The
// first query reads the bills, to choose the hours and collect the ids of their bills; the second
// reads bill lines, matched against those ids.
Result<std::vector<BusinessTip>> peak_tips(sqlite3* conn, int64_t now, int64_t offset_s) {
  const int64_t since = now - 30 * kDayMs;
  const int64_t offset = offset_s * 1000;
  struct Sale {
    int64_t id;
    int64_t hour;
  };
  std::vector<Sale> sales;
  std::unordered_set<int64_t> days;
  std::array<int64_t, 24> totals{};
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, timestamp, total_paise FROM bills WHERE is_deleted = 0 "
                                        "AND kind = 'sale' AND timestamp >= ?1"));
    st.bind(1, since);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      const int64_t local = st.col_int(1) + offset;
      // Integer division rounds towards zero, so a negative local time needs this to land on the
      // day below: -1 is day -1, not 0. The modulo after it does the same for the hour, giving 23.
      const int64_t day = local >= 0 ? local / kDayMs : -((-local + kDayMs - 1) / kDayMs);
      const int64_t time_of_day = ((local % kDayMs) + kDayMs) % kDayMs;
      const int64_t hour = time_of_day / kHour;
      days.insert(day);
      sales.push_back({st.col_int(0), hour});
      // Takings before 5:00 stay out of the totals, and so out of sharePct, though their bills
      // still count towards the days and sales required below.
      if (time_of_day >= 5 * kHour) totals[size_t(hour)] = add_sat(totals[size_t(hour)], st.col_int(2));
    }
  }
  if (days.size() < 7 || sales.size() < 20) return std::vector<BusinessTip>{};
  int64_t sum = 0, active = 0;
  for (int64_t t : totals) {
    sum = add_sat(sum, t);
    active += t > 0;
  }
  if (active < 5 || sum <= 0) return std::vector<BusinessTip>{};
  int64_t start = 5, window = std::numeric_limits<int64_t>::min();
  // 21 is the last start, since h + 2 must stay within the 24 hours. On equal takings the later
  // window wins, because of >=.
  for (int64_t h = 5; h <= 21; ++h) {
    const int64_t w = add_sat(add_sat(totals[size_t(h)], totals[size_t(h + 1)]), totals[size_t(h + 2)]);
    if (w >= window) window = w, start = h;
  }
  if (double(window) < 0.3 * double(sum)) return std::vector<BusinessTip>{};
  std::unordered_set<int64_t> peak;
  for (const Sale& s : sales)
    if (s.hour >= start && s.hour < start + 3) peak.insert(s.id);
  std::map<std::string, double> sold;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT bill_id, item_name, qty FROM bill_items WHERE bill_id IN "
                                        "(SELECT id FROM bills WHERE is_deleted = 0 AND timestamp >= ?1)"));
    st.bind(1, since);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      // The query does not filter by kind, but peak holds only sale bills, so lines of other kinds
      // are dropped here.
      if (peak.contains(st.col_int(0))) sold[st.col_text(1)] += st.col_double(2);
    }
  }
  std::vector<std::pair<std::string, double>> names(sold.begin(), sold.end());
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  ipc::ojson top = ipc::ojson::array();
  for (size_t i = 0; i < names.size() && i < 3; ++i) top.push_back(names[i].first);
  return std::vector<BusinessTip>{BusinessTip{.kind = "peak",
                                              .data = {{{"from", start},
                                                        {"to", start + 3},
                                                        {"sharePct", std::round(double(window) * 100 / double(sum))},
                                                        {"top", std::move(top)}}}}};
}

Result<std::vector<BusinessTip>> winback_tips(sqlite3* conn, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT c.id, c.name, c.phone, COUNT(*), MIN(b.timestamp), MAX(b.timestamp), "
                                "SUM(b.total_paise) FROM bills b JOIN customers c ON c.id = b.customer_id "
                                "WHERE b.is_deleted = 0 AND b.kind = 'sale' AND b.timestamp >= ?1 "
                                "AND c.is_deleted = 0 AND COALESCE(c.phone, '') <> '' "
                                "GROUP BY c.id HAVING COUNT(*) >= 3 ORDER BY SUM(b.total_paise) DESC"));
  st.bind(1, now - 150 * kDayMs);
  std::vector<BusinessTip> out;
  while (out.size() < 3) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t visits = st.col_int(3);
    const int64_t last = st.col_int(5);
    // The query asks for 3 visits, so the divisor is at least 2. Five visits over 40 days give a
    // gap of 10 and a threshold of 30 days. The floor of 21 keeps a daily customer from being
    // listed after 3 days away.
    const int64_t gap = ((last - st.col_int(4)) / kDayMs) / (visits - 1);
    const int64_t threshold = std::max<int64_t>(3 * gap, 21);
    const int64_t away = now - last;
    if (away >= 121 * kDayMs || away / kDayMs < threshold) continue;
    out.push_back(customer_tip("winback", st.col_int(0),
                               {{"name", st.col_text(1)},
                                {"phone", st.col_text(2)},
                                {"visits", visits},
                                {"days", away / kDayMs},
                                {"spentPaise", st.col_int(6)}}));
  }
  return out;
}

}  // namespace

// Writes the held object itself, so the facts are not wrapped in a value key.
void to_json(ipc::ojson& j, const TipFacts& f) { j = f.value; }

// Judges the price after discount. A price of 10500 paise less 4% is 10080; against a cost of
// 10000 the markup is 0.8, a thin tip. Less 10% it is 9450, markup -5.5, a loss. The lowest markup
// comes first.
Result<std::vector<BusinessTip>> margin_tips(sqlite3* conn, int64_t now) {
  // The window's items are gathered once; a correlated test per item would
  // walk each item's lines from its oldest sale.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT i.id, " + std::string(kDisplayName) +
                                          ", i.price_paise, i.purchase_price_paise, i.discount_value, "
                                          "i.discount_type FROM items i WHERE i.is_deleted = 0 "
                                          "AND i.purchase_price_paise > 0 "
                                          "AND i.price_paise < i.purchase_price_paise * 1.10 "
                                          "AND i.id IN (SELECT bi.product_id FROM bill_items bi JOIN bills b "
                                          "ON b.id = bi.bill_id WHERE b.is_deleted = 0 AND b.timestamp >= ?1) "
                                          "ORDER BY i.id"));
  st.bind(1, now - 30 * kDayMs);
  Ranked ranked;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const double price = double(st.col_int(2));
    const int64_t cost = st.col_int(3);
    const double d = st.col_double(4);
    const double effective =
        st.col_text(5) == "PERCENTAGE" ? price * (1 - std::clamp(d, 0.0, 100.0) / 100) : price - d;
    const double markup = (effective - double(cost)) * 100 / double(cost);
    if (!(markup < 3)) continue;
    ranked.rows.push_back({markup, item_tip(markup < 0 ? "loss" : "thin", st.col_int(0),
                                            {{"name", st.col_text(1)},
                                             {"pricePaise", std::round(effective)},
                                             {"costPaise", cost},
                                             {"markup", one_decimal(markup)}})});
  }
  return ranked.first(3, false);
}

// Covers two weeks in one pass, adding each line to the recent or the earlier week. Names can
// differ between lines of one product, and MIN settles on one.
Result<std::vector<BusinessTip>> trend_tips(sqlite3* conn, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT bi.product_id, MIN(bi.item_name), "
                                "SUM(CASE WHEN b.timestamp >= ?1 THEN bi.qty ELSE 0 END), "
                                "SUM(CASE WHEN b.timestamp < ?1 THEN bi.qty ELSE 0 END) "
                                "FROM bills b CROSS JOIN bill_items bi ON bi.bill_id = b.id "
                                "WHERE b.is_deleted = 0 AND b.kind = 'sale' AND b.timestamp >= ?2 "
                                "AND bi.product_id > 0 GROUP BY bi.product_id ORDER BY bi.product_id"));
  st.bind(1, now - 7 * kDayMs).bind(2, now - 14 * kDayMs);
  Ranked ranked;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const double recent = st.col_double(2), prev = st.col_double(3);
    // 18 sold after 12 just passes, with growth 50. The floors of 10 and 3 keep a jump from 1 to 2
    // from counting as a trend, and the second also keeps the division below off zero.
    if (!(recent >= 10 && prev >= 3 && recent >= 1.5 * prev)) continue;
    const double growth = (recent - prev) * 100 / prev;
    ranked.rows.push_back({growth, item_tip("trending", st.col_int(0),
                                            {{"name", st.col_text(1)},
                                             {"upPct", std::round(growth)},
                                             {"recent", recent},
                                             {"prev", prev}})});
  }
  return ranked.first(3, true);
}

// Counts, for each two products, the bills that hold both. ORDER BY bill_id brings a bill's lines
// together, so a bill is gathered in full and counted when the id changes.
Result<std::vector<BusinessTip>> combo_tips(sqlite3* conn, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT bi.bill_id, bi.product_id, bi.item_name FROM bills b "
                                      "CROSS JOIN bill_items bi ON bi.bill_id = b.id WHERE b.is_deleted = 0 "
                                      "AND b.kind = 'sale' AND b.timestamp >= ?1 AND bi.product_id > 0 "
                                      "ORDER BY bi.bill_id, bi.id"));
  st.bind(1, now - 30 * kDayMs);
  struct Pair {
    std::string a, b;
    int64_t bills = 0;
  };
  std::vector<Pair> pairs;  // in the order first met
  std::map<std::pair<int64_t, int64_t>, size_t> index;
  struct Line {
    int64_t product;
    std::string name;
  };
  std::vector<Line> bill;
  auto count_bill = [&] {
    std::set<std::pair<int64_t, int64_t>> seen;
    for (const Line& x : bill)
      for (const Line& y : bill) {
        if (x.product >= y.product) continue;
        const std::pair key{x.product, y.product};
        if (!seen.insert(key).second) continue;
        auto [it, fresh] = index.try_emplace(key, pairs.size());
        if (fresh) pairs.push_back({x.name, y.name, 0});
        ++pairs[it->second].bills;
      }
    bill.clear();
  };
  int64_t current = 0;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    if (st.col_int(0) != current) count_bill();
    current = st.col_int(0);
    bill.push_back({st.col_int(1), st.col_text(2)});
  }
  // No row follows the last bill to trigger its count, so it is counted here. With no rows at all
  // the bill is empty and the call adds nothing.
  count_bill();
  // Erasing shifts the positions that index holds, so counting must be over by now. A pair needs 5
  // shared bills to stay.
  std::erase_if(pairs, [](const Pair& p) { return p.bills <= 4; });
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.bills > y.bills; });
  std::vector<BusinessTip> out;
  for (size_t i = 0; i < pairs.size() && i < 5; ++i)
    out.push_back(BusinessTip{.kind = "combo", .data = {{{"a", pairs[i].a}, {"b", pairs[i].b}, {"bills", pairs[i].bills}}}});
  return out;
}

// A failing step ends the run with its error, and no partial list is answered. Without the udhaar
// right the dues are skipped. Without the cost right the margins are skipped, while the slow tip
// still runs and values stock at the selling price.
Result<std::vector<BusinessTip>> compute_tips(sqlite3* conn, int64_t now, int64_t offset_s, const TipRights& rights) {
  std::vector<BusinessTip> out;
  TV_TRY(auto stockout, stockout_tips(conn, now));
  append(out, std::move(stockout));
  if (rights.udhaar) {
    TV_TRY(auto udhaar, udhaar_tips(conn, now));
    append(out, std::move(udhaar));
  }
  TV_TRY(auto slow, slow_tips(conn, now, rights.cost));
  append(out, std::move(slow));
  TV_TRY(auto peak, peak_tips(conn, now, offset_s));
  append(out, std::move(peak));
  TV_TRY(auto winback, winback_tips(conn, now));
  append(out, std::move(winback));
  if (rights.cost) {
    TV_TRY(auto margin, margin_tips(conn, now));
    append(out, std::move(margin));
  }
  TV_TRY(auto trend, trend_tips(conn, now));
  append(out, std::move(trend));
  TV_TRY(auto combo, combo_tips(conn, now));
  append(out, std::move(combo));
  return out;
}

Status set_tip_discount(sqlite3* conn, int64_t item_id, double pct) {
  // 120 is held to 90 and -5 to 0; a NaN fails both comparisons and becomes 0.
  const double held = pct > 90 ? 90 : pct >= 0 ? pct : 0;
  TV_TRY(Tx tx, Tx::begin(conn));
  if (Status s = write_item_discount(tx, item_id, held); !s) {
    // Returns success before the commit is reached, so the caller can't tell an unknown item from
    // a discount that was written.
    if (s.error().kind == ErrorKind::NotFound) return {};
    return s;
  }
  return tx.commit();
}

}  // namespace tv
