/*
 * Does money arithmetic on whole paise, clamping at the 64-bit limits instead of overflowing.
 * Doubles are rounded to integers first; the product and the average are then worked out in
 * integers.
 */
#include "base/money.h"

#include <cmath>
#include <limits>

namespace tv {

int64_t round_paise(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // 2^63 is exact as a double; anything at or above it does not fit.
  if (r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // Strictly below, because -2^63 itself fits.
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int64_t qty_billionths(double qty) {
  if (std::isnan(qty)) return 0;
  const double m = std::round(qty * 1e9);
  if (m >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (m < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(m);
}

int64_t price_times_qty(int64_t price_paise, double qty) {
  using Wide = __int128;
  // 128 bits hold the product of two 64-bit values. 333 paise × 0.5 is 166,500,000,000 billionths;
  // adding half a unit and dividing gives 167.
  const Wide prod = Wide{price_paise} * Wide{qty_billionths(qty)};
  const Wide mag = prod < 0 ? -prod : prod;
  const Wide whole = (mag + 500'000'000) / 1'000'000'000;
  constexpr Wide kMax = std::numeric_limits<int64_t>::max();
  const int64_t r = static_cast<int64_t>(whole > kMax ? kMax : whole);
  return prod < 0 ? -r : r;
}

int64_t add_sat(int64_t a, int64_t b) {
  int64_t r = 0;
  // Overflow needs both signs alike, so the sign of b tells which limit was passed.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t sub_sat(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t average_paise(int64_t sum, int64_t count) {
  if (count <= 0) return 0;
  const int64_t q = sum / count, r = sum % count;
  const int64_t away = r < 0 ? -r : r;
  // Compares the remainder with half of count without doubling it, which could overflow. 5 over 2
  // leaves 1, not below 1, so it gives 3.
  if (away < count - away) return q;
  return r < 0 ? q - 1 : q + 1;
}

}  // namespace tv
