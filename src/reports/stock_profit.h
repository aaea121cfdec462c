// Stock profit: what the stock on hand is worth at buying and at selling
// price, each item's margin and status and how long it has lain idle; and
// the fix of one item's prices from that report. Reads `items`, `bills`,
// `bill_items` and `stock_movements`; owns no table. The price fix writes
// `items` through the catalogue.
//
// The database functions need `Db` locked; `stock_profit_order` is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_report.h"

namespace tv {

// What the order reads of a stock-profit row.
struct ProfitKey {
  std::optional<double> margin_pct;  // none: no price or no cost
  std::string_view name;
};

// True when a goes before b: rows with a margin first, smaller margin first
// (IEEE 754 total order), then rows without by lower-cased name. Use with a
// stable sort.
bool stock_profit_order(const ProfitKey& a, const ProfitKey& b);

// The queries of the live items with their last stock-in, and of the sales
// walked newest first for their last sale; their plans are tested.
std::string_view stock_profit_items_sql();
std::string_view stock_profit_sales_sql();

// The report of every live item at `now_ms`.
Result<StockProfit> stock_profit_data(sqlite3* conn, int64_t now_ms);

// Stores an item's buying price (below 1: none, stored as 0) and selling
// price (at least 1 paisa, else Invalid) in one transaction, with its audit
// and upload rows. NotFound for an item that is missing or deleted.
Status save_item_prices(sqlite3* conn, int64_t item_id, int64_t cost_paise, int64_t price_paise);

}  // namespace tv
