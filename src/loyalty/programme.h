// The loyalty programme's rules, its tiers and the points a bill earns.
//
// Owns: `loyalty_txns`, `loyalty_members`, `loyalty_tiers` (the member view
// and expiry, loyalty/member.h, also write the ledger). Call with `Db`
// locked; several-row writers take the caller's `Tx&`. Earning covers
// membership on the first bill, the welcome and birthday bonuses, base
// points, the tier multiplier and the bonus-points offers.
//
// The ledger's kinds (`note`) and the `reason` each carries:
//   "earned"   + a bill's points; how they were made up ("Gold ×1.25")
//   "birthday" + a bill's birthday bonus; "Birthday bonus"
//   "welcome"  + once per customer, no bill; "Welcome bonus"
//   "return"   − points a return takes back; "bill {sale id}"
//   "redeemed" − points turned into a credit note; the note's number
//   "reward"   − points spent on a reward; its title and coupon code
//   "expired"  − points older than the expiry; "Older than {m} months"
//   "bonus"    + points added by hand; the reason typed
//   "adjust"   − points taken away by hand; the reason typed
// The balance is the sum of `points`; `spend_paise` counts towards the tier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/dates.h"
#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_loyalty.h"
#include "loyalty/settings.h"

namespace tv {

// Every tier, by minimum spend, then id.
Result<std::vector<Tier>> load_tiers(sqlite3* conn);

struct TierPlace {
  std::optional<Tier> current;
  std::optional<Tier> next;  // the first tier above the current one's spend
};
// `tiers` as load_tiers orders them. The current tier is the hand-set one
// when `hand_tier_id` names a tier, else the last whose minimum spend is at
// most `spend`; none when none qualifies.
TierPlace tier_for_spend(const std::vector<Tier>& tiers, int64_t spend, int64_t hand_tier_id);

// Checks and stores a tier (id below 1: a new one) as one statement.
// Refusals: "give the tier a name", "points multiplier is 1 to 10, spend
// can't be negative", "another tier has this name or this spend".
Status save_tier(sqlite3* conn, const Tier& tier);
// Deletes the tier and gives the members who held it by hand the tier of
// their spend again.
Status delete_tier(Tx& tx, int64_t id);

// The start of the tier window that ends at `at`.
int64_t tier_window_start(int64_t at, int64_t window_days);

// amount ÷ (rupees per point × 100), truncated toward zero; 0 when the
// rate is below 1.
int64_t points_for_spend(int64_t rupees_per_point, int64_t amount_paise);

// One row of the points ledger: a single statement, so it also serves a
// caller without a transaction.
Status insert_loyalty_txn(sqlite3* conn, int64_t customer_id, std::optional<int64_t> bill_id, int64_t points, int64_t at,
                          std::string_view note, int64_t spend, std::string_view reason);

struct EarnResult {
  std::vector<std::string> reasons;  // tier, bonus offers, multiplier offer, birthday
  std::string tier_before;           // empty: tiers off or none reached
  std::string tier_after;
  int64_t points = 0;  // of the "earned" row
  int64_t base_points = 0;
  int64_t welcome_points = 0;
  int64_t birthday_points = 0;
  // The customer's balance right after the bill's rows; none when earning
  // stopped before writing them.
  std::optional<int64_t> balance_after;
};

// The points of one bill of a customer: joins a customer who has not chosen
// yet when `autoEnroll` is on (with the welcome bonus), then writes the
// bill's "earned" row, also for 0 points, and its birthday bonus. Nothing
// for a spend below 1, a programme that is off, or a customer who left.
// `at` is the bill's time; the clock is never read.
Result<EarnResult> earn_points(Tx& tx, const LoyaltySettings& s, int64_t customer_id, int64_t bill_id,
                               int64_t spend_paise, int64_t at);

// `welcomePoints` once in the customer's life, as a "welcome" row at `at`;
// answers the points given (0 when none).
Result<int64_t> welcome_bonus(sqlite3* conn, const LoyaltySettings& s, int64_t customer_id, int64_t at);

// `birthdayPoints` for the first bill dated on the stored birthday ("MM-DD"
// of the member row, read by the caller) or the 6 days after it, at most once
// in 300 days; answers the points given.
Result<int64_t> birthday_bonus(sqlite3* conn, const LoyaltySettings& s, int64_t customer_id, int64_t bill_id, int64_t at,
                               std::string_view birthday);

// The switched-on offers that apply to a bill at `at` with this spend, for a
// customer whose current tier has this minimum spend and id (0, 0: none), in
// load_offers order.
Result<std::vector<Offer>> applicable_offers(sqlite3* conn, const std::vector<Tier>& tiers, int64_t at,
                                             int64_t spend_paise, int64_t tier_min_spend, int64_t tier_id);

// Days since 1970-01-01 of the shop's standard local date at `at`.
int64_t local_day_number(int64_t at);

}  // namespace tv
