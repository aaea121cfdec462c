// Points changed by hand, spent on rewards and turned into credit notes.
//
// Writes `loyalty_txns` ("bonus", "adjust", "reward", "redeemed"), the
// reward's one-time coupon in `coupons`, and the redemption's "PTS-" notes
// in `credit_notes`: billing owns that table (billing/credit_notes.h) but
// sits above loyalty, so the "PTS-" rows are written and deleted here
// only. Call with `Db` locked and no transaction open: every change is one
// transaction of its own, its audit row included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_loyalty.h"
#include "ipc/result_bill.h"
#include "ipc/result_loyalty.h"
#include "platform/random.h"

namespace tv {

// Adds (`points` above 0, "bonus") or takes away ("adjust") points with the
// reason; answers the card as written.
Result<LoyaltyMember> loyalty_adjust_points(sqlite3* conn, int64_t customer_id, int64_t points,
                                            std::string_view reason, std::string_view by);

// The reward coupon `reward_id` bought with points: answers the customer's
// new one-time coupon "RW…" as written.
Result<Coupon> issue_reward(sqlite3* conn, int64_t customer_id, int64_t reward_id, std::string_view by,
                            const platform::RandomSource& random);

// The most points usable now: the balance (0 when below 1), within
// `maxRedeemPct` of a bill above 0; 0 when that is below `minRedeem`.
int64_t usable_points(const LoyaltySettings& s, int64_t balance, int64_t bill_paise);

// The checks of a redemption (after expiring the customer's due points);
// answers the settings read.
Result<LoyaltySettings> redeem_check(sqlite3* conn, int64_t customer_id, int64_t points, int64_t bill_paise);

// Invalid unless the bill amount the points are for is above 0.
Status require_bill_amount(int64_t bill_paise);

// The redemption: a "redeemed" row and the credit note "PTS-{its id}".
Result<CreditNote> redeem_to_credit_note(sqlite3* conn, int64_t customer_id, int64_t points, int64_t bill_paise,
                                         std::string_view by, bool with_otp);

// Removes an unused "PTS-" note and its redemption, giving the points back;
// any other note is left alone without a word.
Status unredeem_note(sqlite3* conn, int64_t credit_note_id);

}  // namespace tv
