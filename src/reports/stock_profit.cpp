#include "reports/stock_profit.h"

#include <bit>
#include <cstdint>

#include "base/text.h"

namespace tv {

namespace {

// IEEE 754 totalOrder as a signed integer key: -0 before +0, NaNs at the ends.
int64_t total_order_key(double d) {
  auto bits = std::bit_cast<int64_t>(d);
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

}  // namespace

bool stock_profit_order(const ProfitKey& a, const ProfitKey& b) {
  if (a.margin_pct && b.margin_pct) return total_order_key(*a.margin_pct) < total_order_key(*b.margin_pct);
  if (a.margin_pct || b.margin_pct) return a.margin_pct.has_value();
  return to_lower(a.name) < to_lower(b.name);
}

}  // namespace tv
