// The shop's range of every number that comes from outside. Each record
// field and command argument that carries an amount, a quantity, points, a
// percentage, a count or a number of days names its range beside its key
// (ipc/record.h, command/bind.h), and its reader refuses a value outside with
// "<key> is out of range"; the pulled cloud documents read through the same
// ranges (ipc/cloud_read.h). No real shop meets their ends: the commands keep
// their own finer checks and texts. Stored rows that pass them sum far
// inside 64 bits, and each figure stays below 2^53, which the front end's
// doubles hold exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::ipc {

struct Range {
  double max;               // the largest size, either way
  double least = 0;         // the smallest size other than 0
  bool below_zero = true;   // whether a value may lie below 0
  bool whole = false;       // whether it must be a whole number
  constexpr bool contains(double v) const {
    if (v < 0 && !below_zero) return false;
    const double size = v < 0 ? -v : v;
    if (!(size <= max)) return false;  // NaN too
    // Every double from 2^53 up is whole, and past 2^63 the cast is undefined.
    if (whole && size < 9007199254740992.0 && static_cast<double>(static_cast<int64_t>(size)) != size) return false;
    return size == 0 || size >= least;
  }
};

// The same range without the values below 0.
constexpr Range not_below_zero(Range r) {
  r.below_zero = false;
  return r;
}

// ₹1,000 crore, either way.
inline constexpr int64_t kMaxAmountPaise = 1'000'000'000'000;
inline constexpr Range kAmount{static_cast<double>(kMaxAmountPaise)};
// A price, a discount, a target or an amount to be paid: never below 0.
inline constexpr Range kAmountUp = not_below_zero(kAmount);
// What adjust_stock takes: up to one crore units, to the gram.
inline constexpr Range kQuantity{10'000'000, 0.001};
// Goods counted in pieces coming in: whole ones; past a crore the command's
// own check answers ("wrong quantity").
inline constexpr Range kPieces{1.7976931348623157e308, 1, false, true};
// What a stock change reads: any finite number, so that the command's own
// check answers one past kQuantity's end with its words ("wrong quantity").
inline constexpr Range kStockChangeQty{1.7976931348623157e308};
// A bill line's: a price label's weight goes to the billionth.
inline constexpr Range kLineQuantity{10'000'000, 1e-9};
inline constexpr Range kPoints{1'000'000'000};
inline constexpr Range kPercent{1'000};
// A discount's percentage put on an item: 0, or from a hundredth of a percent.
inline constexpr Range kDiscountPercent{1'000, 0.01, false};
inline constexpr Range kCount{1'000'000'000};
// A hundred years.
inline constexpr Range kDays{36'500};

std::string out_of_range(std::string_view key);

}  // namespace tv::ipc
