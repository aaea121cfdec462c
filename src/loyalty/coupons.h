// Counter coupons and rewards: reading and storing them, making codes, the
// discount a coupon gives and the one check every use of a coupon passes.
//
// Owns: `coupons`, `coupon_uses` (uses are written by the bill hooks,
// loyalty/bill_hooks.h). Call with `Db` locked. Only coupon_save and
// coupon_delete write, one row each; the check writes nothing itself (the
// member view it builds may expire points, loyalty/member.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_loyalty.h"
#include "ipc/result_loyalty.h"
#include "platform/random.h"

namespace tv {

// Trimmed, upper-cased, inner blanks removed: "diwali 10" → "DIWALI10".
std::string normalise_coupon_code(std::string_view typed);

// Invalid "coupon not found" when no row has the id.
Result<Coupon> coupon_by_id(sqlite3* conn, int64_t id);
// "rewards", "issued", or anything else for the counter coupons; switched-on
// first, newest first, at most 1000.
Result<std::vector<Coupon>> coupons_by_filter(sqlite3* conn, std::string_view filter);

// Checks and stores a coupon (id below 1: a new one, `source` "manual");
// answers it read back. The refusal texts are the ones the screens show.
Result<Coupon> coupon_save(sqlite3* conn, const Coupon& c);
// A coupon any bill ever carried is switched off and kept; one never used
// goes. An unknown id is no error.
Status coupon_delete(sqlite3* conn, int64_t id);
// The normalised prefix's first 8 letters and digits and 6 drawn characters,
// a code no coupon has; stores nothing. Gives up after 20 taken codes.
Result<std::string> new_coupon_code(sqlite3* conn, std::string_view prefix, const platform::RandomSource& random);

// The discount on `subtotal`: never negative, never above the subtotal.
int64_t coupon_discount(const Coupon& c, int64_t subtotal_paise);

// "₹500" for whole rupees, else "₹499.50".
std::string rupee_text(int64_t paise);

struct CouponFit {
  Coupon coupon;
  int64_t discount_paise = 0;  // at least 1, except for a bill's kept coupon
};

// Every rule of a coupon for this customer, subtotal and moment; the uses
// of `bill_id` itself (0: none) do not count against the limits. Refusals
// are Invalid errors with the text the cashier sees.
Result<CouponFit> validate_coupon(sqlite3* conn, std::string_view code, std::optional<int64_t> customer_id,
                                  int64_t subtotal_paise, int64_t bill_id, int64_t now);

// The coupon typed as `code` that the bill already carries (a use not
// reversed); none when it carries no such coupon. A bill keeps its coupon
// whatever changed since: only the minimum bill is tested again.
Result<std::optional<Coupon>> kept_coupon(sqlite3* conn, int64_t bill_id, std::string_view code);

// The counter's check: a bill's kept coupon, else validate_coupon now.
Result<CouponCheck> coupon_check(sqlite3* conn, std::string_view code, std::optional<int64_t> customer_id,
                                 int64_t subtotal_paise, std::optional<int64_t> bill_id);

// The coupons the member can use now: his own and those open to all that
// validate_coupon accepts with no minimum bill in the way, his own first,
// then by end date; the same few reads whatever the number of coupons.
Result<std::vector<Coupon>> usable_coupons(sqlite3* conn, const LoyaltyMember& member, int64_t now);

// Stores a coupon exactly as given (code, source and times included), for a
// reward issued by another module in its transaction; answers its id.
Result<int64_t> insert_coupon_row(sqlite3* conn, const Coupon& c);

}  // namespace tv
