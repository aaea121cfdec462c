#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "reports/stock_profit.h"
#include "support.h"

namespace tv {
namespace {

TEST(Reports, StockProfitOrder) {
  struct Row { std::optional<double> margin; std::string name; };
  std::vector<Row> rows = {{12.5, "a"}, {std::nullopt, "Zeta"}, {-3.0, "b"}, {std::nullopt, "alpha"},
                           {0.0, "plus"}, {-0.0, "minus"}, {12.5, "tie"}, {std::nullopt, "\u00C9clair"},
                           {std::nullopt, "ALPHA"}};
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return stock_profit_order({a.margin, a.name}, {b.margin, b.name});
  });
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  // Ties keep their order; lower-cased UTF-8 bytes put é after z.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "minus", "plus", "a", "tie", "alpha", "ALPHA", "Zeta",
                                             "\u00C9clair"}));
  EXPECT_TRUE(stock_profit_order({-NAN, "x"}, {-1e308, "y"}));
  EXPECT_TRUE(stock_profit_order({1e308, "x"}, {NAN, "y"}));
  EXPECT_FALSE(stock_profit_order({std::nullopt, "pen"}, {std::nullopt, "Pen"}));
}

}  // namespace
}  // namespace tv
