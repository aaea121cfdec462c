// Counter coupons: reading one, the discount it gives and the check every
// use of a coupon passes.
//
// Owns: `coupons`, `coupon_uses` (uses are written by the bill hooks,
// loyalty/bill_hooks.h). Call with `Db` locked. Nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_loyalty.h"

namespace tv {

// Trimmed, upper-cased, inner blanks removed: "diwali 10" → "DIWALI10".
std::string normalise_coupon_code(std::string_view typed);

// Invalid "coupon not found" when no row has the id.
Result<Coupon> coupon_by_id(sqlite3* conn, int64_t id);

// The discount on `subtotal`: never negative, never above the subtotal.
int64_t coupon_discount(const Coupon& c, int64_t subtotal_paise);

// "₹500" for whole rupees, else "₹499.50".
std::string rupee_text(int64_t paise);

struct CouponFit {
  Coupon coupon;
  int64_t discount_paise = 0;  // at least 1
};

// Every rule of a coupon for this customer, subtotal and moment; the uses
// of `bill_id` itself (0: none) do not count against the limits. Refusals
// are Invalid errors with the text the cashier sees.
Result<CouponFit> validate_coupon(sqlite3* conn, std::string_view code, std::optional<int64_t> customer_id,
                                  int64_t subtotal_paise, int64_t bill_id, int64_t now);

}  // namespace tv
