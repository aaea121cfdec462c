// The order of the stock-profit report's rows.
#pragma once

#include <optional>
#include <string_view>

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

}  // namespace tv
