// A customer's loyalty card, worked out from the ledger, the member row and
// the settings on every call, and the expiry of points that grew too old.
//
// Writes only the "expired" rows of `loyalty_txns` (loyalty/programme.h owns
// the table). Call with `Db` locked; inside a caller's transaction an
// "expired" row becomes part of it. Reading a card may therefore write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_loyalty.h"
#include "ipc/result_loyalty.h"

namespace tv {

inline constexpr int64_t kMonthMs = 2'592'000'000;  // 30 days

// One customer as the member query reads him: `customers` with his member
// row and his ledger sums.
struct MemberRow {
  int64_t id = 0;
  std::string name;
  std::string phone;
  std::optional<std::string> status;  // none without a member row
  int64_t joined_at = 0;
  std::string birthday;
  int64_t tier_id = 0;
  int64_t bal = 0;
  int64_t spend = 0;  // of the rows at or after the window's start
  int64_t last = 0;
  int64_t life = 0;
};

// A row of the member query, whose columns run as MemberRow's fields.
MemberRow member_row_from(const Stmt& st);

// The member query for one customer; none without a `customers` row (a
// deleted customer has one).
Result<std::optional<MemberRow>> member_row(sqlite3* conn, int64_t customer_id, int64_t window_start);

// Points earned before `cutoff` and not yet used: every negative row, of any
// time or kind, counts against the oldest points first. Reads only.
Result<int64_t> points_to_expire(sqlite3* conn, int64_t customer_id, int64_t cutoff);
// The same for many customers in one statement; customers with nothing due
// are left out.
Result<std::map<int64_t, int64_t>> points_to_expire(sqlite3* conn, std::span<const int64_t> customer_ids,
                                                    int64_t cutoff);
// E − U of points_to_expire as SQL, summed over the `loyalty_txns` rows
// named `rows`, the cutoff bound as parameter `cutoff_param`.
std::string due_points_sql(std::string_view rows, int cutoff_param);
// `months` of 30 days and half a day each before `at` (12 months: 366 days).
int64_t expiry_cutoff(int64_t at, int64_t months);

// Turns the customer's due points into one "expired" row; answers the
// points expired (0: nothing written, also when expiry is off).
Result<int64_t> expire_points(sqlite3* conn, const LoyaltySettings& s, int64_t customer_id, int64_t now);

// The card of one member row; reads nothing.
LoyaltyMember member_view_from_row(const LoyaltySettings& s, const std::vector<Tier>& tiers, const MemberRow& row,
                                   int64_t expiring);

// The customer's card after expiring his due points. Invalid "customer not
// found" without a `customers` row.
Result<LoyaltyMember> loyalty_member_view(sqlite3* conn, int64_t customer_id);

// The card cut down to balance, value, redeemability, status and tier name.
Result<CustomerPoints> customer_points_of(sqlite3* conn, int64_t customer_id);

}  // namespace tv
