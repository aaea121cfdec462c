// The loyalty programme's rules and the points a bill earns.
//
// Owns: `loyalty_txns`, `loyalty_members`, `loyalty_tiers`. Call with `Db`
// locked; writers take the caller's `Tx&`. Earning covers membership on the first bill, the welcome
// bonus, base points and the tier multiplier; bonus offers and the birthday
// bonus are not applied yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_loyalty.h"
#include "loyalty/settings.h"

namespace tv {

inline constexpr int64_t kDayMs = 86'400'000;

// Every tier, by minimum spend, then id.
Result<std::vector<Tier>> load_tiers(sqlite3* conn);
// The hand-set tier when `hand_tier_id` names one, else the last tier whose
// minimum spend is at most `spend`; none when none qualifies.
std::optional<Tier> tier_for_spend(const std::vector<Tier>& tiers, int64_t spend, int64_t hand_tier_id);

// The customer's membership status ("in", "out", or "none" without a row),
// hand-set tier id and spend of the tier window ending at `at`.
struct MemberStanding {
  std::string status = "none";
  int64_t tier_id = 0;
  int64_t window_spend = 0;
};
Result<MemberStanding> member_standing(sqlite3* conn, int64_t customer_id, int64_t window_days, int64_t at);

// amount ÷ (rupees per point × 100), truncated toward zero; 0 when the
// rate is below 1.
int64_t points_for_spend(int64_t rupees_per_point, int64_t amount_paise);

// One row of the points ledger.
Status insert_loyalty_txn(Tx& tx, int64_t customer_id, std::optional<int64_t> bill_id, int64_t points, int64_t at,
                          std::string_view note, int64_t spend, std::string_view reason);

struct EarnResult {
  int64_t points = 0;
  int64_t base_points = 0;
  int64_t welcome_points = 0;
};

// The points of one bill of a customer: joins a customer who has not chosen
// yet when `autoEnroll` is on (with the welcome bonus), then writes the
// bill's "earned" row, also for 0 points. Nothing for a spend below 1, a
// programme that is off, or a customer who left.
Result<EarnResult> earn_points(Tx& tx, const LoyaltySettings& s, int64_t customer_id, int64_t bill_id,
                               int64_t spend_paise, int64_t at);

}  // namespace tv
