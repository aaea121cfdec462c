/*
 * Builds the stock profit report from two queries, and saves new prices for one item. The item
 * query gives a row per live item, and a single pass turns these into values, categories and
 * statuses. A walk over the sales then finds when the items last sold, and idle days are filled in
 * from that. The two passes are tied together by item id and by position in the row list, so the
 * rows may be sorted only after the idle days are set.
 */
#include "base/dates.h"
#include "reports/stock_profit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/money.h"
#include "base/text.h"
#include "catalog/products.h"
#include "db/sqlite.h"

namespace tv {

namespace {


// IEEE 754 totalOrder as a signed integer key: -0 before +0, NaNs at the ends.
int64_t total_order_key(double d) {
  // For a negative number the mask has every bit but the sign, so a larger magnitude gets a
  // smaller key; for a positive one it is zero. Thus -0.0 becomes -1, just below the 0 of +0.0.
  auto bits = std::bit_cast<int64_t>(d);
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

// Every live item, whether any bill line names it, and its last stock coming
// in (a customer's return is no stock-in).
constexpr std::string_view kItems =
    "SELECT i.id, CASE WHEN i.variant <> '' THEN i.name || ' ' || i.variant ELSE i.name END, i.category, i.unit, "
    "i.stock, i.track_stock, i.price_paise, i.purchase_price_paise, "
    "EXISTS (SELECT 1 FROM bill_items bi WHERE bi.product_id = i.id), "
    "(SELECT MAX(m.timestamp) FROM stock_movements m WHERE m.item_id = i.id AND m.change > 0 "
    "AND m.reason IN ('RESTOCK', 'PURCHASE', 'MANUAL')), i.mrp_paise "
    "FROM items i WHERE i.is_deleted = 0";

// The lines of bills that stand, newest bill first: an item's first line
// met is its last sale, so the walk ends once every sold item is met.
constexpr std::string_view kSalesNewestFirst =
    "SELECT bi.product_id, b.timestamp FROM bills b JOIN bill_items bi ON bi.bill_id = b.id "
    "WHERE b.is_deleted = 0 ORDER BY b.timestamp DESC";

constexpr int64_t kNotMet = INT64_MIN;

// Sets each item's entry of `last` to its last sale; one never sold on a
// bill that stands keeps `kNotMet`.
Status last_sales(sqlite3* conn, std::unordered_map<int64_t, int64_t>& last) {
  // Counts the entries still at `kNotMet`; the caller must pass the map with all of them so.
  size_t waiting = last.size();
  if (waiting == 0) return {};
  TV_TRY(Stmt st, Stmt::prepare(conn, kSalesNewestFirst));
  while (waiting > 0) {
    TV_TRY(bool row, st.step());
    // The rows can run out first: an item named only by lines of deleted bills is waited for but
    // not met.
    if (!row) break;
    auto it = last.find(st.col_int(0));
    // Skips items the report doesn't hold, and older sales of an item already met.
    if (it == last.end() || it->second != kNotMet) continue;
    it->second = st.col_int(1);
    --waiting;
  }
  return {};
}

int64_t times_stock(int64_t paise, double stock) { return round_paise(static_cast<double>(paise) * stock); }

// Margin is the share of the price, markup the share of the cost: price 12000 and cost 10000 give
// 16.7% and 20%. The early returns keep zero out of both divisions and leave the margin empty,
// which sorts the row after those with one.
void set_status(StockProfitRow& r) {
  const int64_t price = r.price_paise, cost = r.cost_paise;
  if (price <= 0) {
    r.status = "NO_PRICE";
    return;
  }
  if (cost <= 0) {
    r.status = "NO_COST";
    return;
  }
  const double diff = static_cast<double>(sub_sat(price, cost));
  r.margin_pct = diff * 100.0 / static_cast<double>(price);
  r.markup_pct = diff * 100.0 / static_cast<double>(cost);
  // A margin of exactly 10 is GOOD: price 10000 with cost 9000.
  r.status = price < cost ? "LOSS" : *r.margin_pct < 10.0 ? "LOW" : "GOOD";
}

}  // namespace

std::string_view stock_profit_items_sql() { return kItems; }
std::string_view stock_profit_sales_sql() { return kSalesNewestFirst; }

bool stock_profit_order(const ProfitKey& a, const ProfitKey& b) {
  // Integer keys keep the order consistent even for a NaN, which a plain `<` on doubles would not.
  // Equal margins don't fall through to the name.
  if (a.margin_pct && b.margin_pct) return total_order_key(*a.margin_pct) < total_order_key(*b.margin_pct);
  if (a.margin_pct || b.margin_pct) return a.margin_pct.has_value();
  return to_lower(a.name) < to_lower(b.name);
}

Result<StockProfit> stock_profit_data(sqlite3* conn, int64_t now_ms) {
  TV_TRY(Stmt st, Stmt::prepare(conn, kItems));
  StockProfit out;
  std::map<std::string, StockCategoryValue> categories;
  int64_t priced_sum = 0, cost_sum = 0;
  std::unordered_map<int64_t, int64_t> last_sale;
  // Runs parallel to `out.rows`: the same index is the same item, and 0 means no stock-in.
  std::vector<int64_t> last_in;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    StockProfitRow r{.id = st.col_int(0),
                     .name = st.col_text(1),
                     .category = st.col_text(2),
                     .unit = st.col_text(3),
                     .stock = st.col_double(4),
                     .track_stock = st.col_int(5) == 1,
                     .price_paise = st.col_int(6),
                     .cost_paise = st.col_int(7),
                     .mrp_paise = st.col_int(10)};
    // Items that no bill line names stay out of the map, or the sales walk would wait for them to
    // the last bill.
    if (st.col_int(8) == 1) last_sale.emplace(r.id, kNotMet);
    last_in.push_back(st.col_int_opt(9).value_or(0));

    // Untracked, empty or negative stock adds no value, but the item still gets its row and
    // status.
    if (r.track_stock && r.stock > 0.0) {
      out.items_in_stock += 1;
      const int64_t sale = times_stock(r.price_paise, r.stock);
      // Stock without a cost is summed apart, so that the expected profit compares cost and sale
      // value of the same items.
      if (r.cost_paise <= 0) {
        out.no_cost_sale_value_paise = add_sat(out.no_cost_sale_value_paise, sale);
      } else {
        const int64_t v = times_stock(r.cost_paise, r.stock);
        out.value_paise = add_sat(out.value_paise, v);
        out.sale_value_paise = add_sat(out.sale_value_paise, sale);
        const std::string name = r.category.empty() ? "\u2014" : r.category;
        StockCategoryValue& c = categories.try_emplace(name, StockCategoryValue{.category = name}).first->second;
        c.value_paise = add_sat(c.value_paise, v);
        c.items += 1;
      }
    }
    set_status(r);
    // Each item counts once whatever its stock, so the average margin is weighted by price, not by
    // quantity.
    if (r.price_paise > 0 && r.cost_paise > 0) {
      priced_sum = add_sat(priced_sum, r.price_paise);
      cost_sum = add_sat(cost_sum, r.cost_paise);
    }
    out.rows.push_back(std::move(r));
  }
  TV_CHECK(last_sales(conn, last_sale));
  for (size_t i = 0; i < out.rows.size(); ++i) {
    auto sold = last_sale.find(out.rows[i].id);
    const int64_t last = std::max(sold == last_sale.end() ? 0 : sold->second, last_in[i]);  // kNotMet < 0
    // Whole days, rounded down; a time later than `now_ms` gives 0. An item with neither a sale
    // nor a stock-in keeps no idle days.
    if (last > 0) out.rows[i].idle_days = std::max<int64_t>(0, sub_sat(now_ms, last) / kDayMs);
  }
  out.expected_profit_paise = sub_sat(out.sale_value_paise, out.value_paise);
  // The map hands the categories over by name, and the stable sort keeps that order among equal
  // values.
  for (auto& [name, c] : categories) out.by_category.push_back(std::move(c));
  std::stable_sort(out.by_category.begin(), out.by_category.end(),
                   [](const StockCategoryValue& a, const StockCategoryValue& b) { return a.value_paise > b.value_paise; });
  std::stable_sort(out.rows.begin(), out.rows.end(), [](const StockProfitRow& a, const StockProfitRow& b) {
    return stock_profit_order({a.margin_pct, a.name}, {b.margin_pct, b.name});
  });
  if (priced_sum > 0)
    out.avg_margin_pct = static_cast<double>(sub_sat(priced_sum, cost_sum)) * 100 / static_cast<double>(priced_sum);
  return out;
}

Status save_item_prices(sqlite3* conn, int64_t item_id, int64_t cost_paise, int64_t price_paise) {
  // Both checks come before the transaction begins, so a refused price touches nothing.
  if (price_paise < 1) return AppError::invalid("selling price must be above zero");
  if (cost_paise < 0) return AppError::invalid("price can't be negative");  // as the product form says
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(write_item_prices(tx, item_id, cost_paise, price_paise));
  return tx.commit();
}

}  // namespace tv
