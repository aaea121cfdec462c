// The loyalty commands. Each takes `Db` once (the code's send twice, with
// the Cloud API's wait between). The programme's settings and tiers are the
// owner's; bonus offers, coupons, points by hand and a tier by hand the
// owner's or a manager's; a customer's whole loyalty record (phone and
// history), membership, rewards and spending points are shut to a locked
// counter; the rest is open to all. `Otps` is taken before `Db`.
#include "loyalty/commands.h"

#include "command/bind.h"
#include "command/states.h"
#include "loyalty/card.h"
#include "loyalty/coupons.h"
#include "loyalty/member.h"
#include "loyalty/members_list.h"
#include "loyalty/membership.h"
#include "loyalty/offers.h"
#include "loyalty/otp.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "loyalty/spending.h"
#include "users/users.h"

namespace tv {

namespace {

// These phrases say what is being guarded; they go to the lock helpers or, for tiers by hand, to
// require_right.
constexpr std::string_view kShopSettings = "shop settings";
constexpr std::string_view kOffers = "loyalty offers";
constexpr std::string_view kCoupons = "coupons";
constexpr std::string_view kTiersByHand = "loyalty tiers";
constexpr std::string_view kPointsByHand = "changing points";
constexpr std::string_view kUsingPoints = "using points";
constexpr std::string_view kCustomers = "customers";
// Used by redeem_points, which refuses whenever codes are required, and by loyalty_issue_reward,
// which refuses when the challenge id or the code is absent.
constexpr const char* kOtpNeeded = "the customer's OTP is needed to use points";

// The shape the plain reads share: `conn` holds the lock until the function returns, and TV_TRY
// hands a failed lock straight back as the answer.
Result<LoyaltySettings> loyalty_settings(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return loyalty_settings_get(conn);
}

// The owner check and the lock are one call, so nothing is saved unless both succeed.
Result<LoyaltySettings> save_loyalty_settings(Db& db, CounterSession& session, const LoyaltySettings& s) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kShopSettings));
  return loyalty_settings_save(conn, s);
}

// Takes no session and so cannot tell a locked counter from an open one. Anything more private
// than the points belongs in customer_loyalty_command.
Result<CustomerPoints> customer_points(Db& db, int64_t customer_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return customer_points_of(conn, customer_id);
}

// Goes through lock_unlocked, unlike customer_points, because the answer includes the ledger
// history and the member's card.
Result<CustomerLoyalty> customer_loyalty_command(Db& db, CounterSession& session, int64_t customer_id) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kCustomers));
  return customer_loyalty(conn, customer_id);
}

Result<std::vector<Tier>> loyalty_tiers(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return load_tiers(conn);
}

// Answers the whole list, read again under the same lock, so the screen shows the tiers as they
// stand after this save.
Result<std::vector<Tier>> loyalty_save_tier(Db& db, CounterSession& session, const Tier& tier) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kShopSettings));
  TV_CHECK(save_tier(conn, tier));
  return load_tiers(conn);
}

// An error from delete_tier or from the commit returns before the list is read, so a list in the
// answer means the deletion was committed.
Result<std::vector<Tier>> loyalty_delete_tier(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kShopSettings));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(delete_tier(tx, id));
  TV_CHECK(tx.commit());
  return load_tiers(conn);
}

Result<std::vector<Offer>> loyalty_offers(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return load_offers(conn);
}

// The right is given as a function, is_owner_or_manager, which lock_for applies to the session
// before the offer is touched.
Result<std::vector<Offer>> loyalty_save_offer(Db& db, CounterSession& session, const Offer& offer) {
  TV_TRY(DbLock conn, lock_for(db, session, kOffers, is_owner_or_manager));
  TV_CHECK(save_offer(conn, offer));
  return load_offers(conn);
}

// Follows loyalty_save_offer: the same right, then the list read again under the same lock.
Result<std::vector<Offer>> loyalty_delete_offer(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kOffers, is_owner_or_manager));
  TV_CHECK(delete_offer(conn, id));
  return load_offers(conn);
}

// The filter goes on as it came; customer_loyalty uses the same query with "rewards".
Result<std::vector<Coupon>> coupon_list(Db& db, const std::string& filter) {
  TV_TRY(DbLock conn, lock_db(db));
  return coupons_by_filter(conn, filter);
}

// Answers the one coupon, not the list, so a screen showing many has to call coupon_list again.
Result<Coupon> coupon_save_command(Db& db, CounterSession& session, const Coupon& coupon) {
  TV_TRY(DbLock conn, lock_for(db, session, kCoupons, is_owner_or_manager));
  return coupon_save(conn, coupon);
}

Status coupon_delete_command(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kCoupons, is_owner_or_manager));
  return coupon_delete(conn, id);
}

// Needs no right, though saving a coupon does.
Result<std::string> coupon_new_code(Db& db, const std::string& prefix) {
  TV_TRY(DbLock conn, lock_db(db));
  return new_coupon_code(conn, prefix, platform::system_random());
}

// A good answer here does not bind the later save: loyalty_on_bill_saved works the discount out
// again and refuses a draft that differs. The customer and the bill may both be absent.
Result<CouponCheck> coupon_check_command(Db& db, const std::string& code, std::optional<int64_t> customer_id,
                                         int64_t subtotal_paise, std::optional<int64_t> bill_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return coupon_check(conn, code, customer_id, subtotal_paise, bill_id);
}

Result<MemberSet> loyalty_set_member(Db& db, CounterSession& session, int64_t customer_id,
                                     const std::optional<std::string>& status,
                                     const std::optional<std::string>& birthday, std::optional<int64_t> tier_id) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kCustomers));
  // Status and birthday need only an unlocked counter; the owner's or manager's right is asked for
  // only when a tier is given. The check comes before the write, so a refused tier leaves the
  // status and birthday of the same call unchanged too.
  if (tier_id) {
    TV_TRY(Perms perms, session_perms(session, conn));
    TV_CHECK(require_right(is_owner_or_manager(perms), kTiersByHand));
  }
  // The name is read from the session, not taken from the caller's arguments, so a screen cannot
  // put a change under another user.
  TV_TRY(std::string by, session_user_name(session, conn));
  return loyalty_member_set(conn, customer_id, status, birthday, tier_id, by);
}

Result<std::vector<LoyaltyMember>> loyalty_members(Db& db, const MemberFilter& filter) {
  TV_TRY(DbLock conn, lock_db(db));
  return loyalty_member_list(conn, filter);
}

Result<std::vector<LoyaltyMember>> loyalty_expiring(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return loyalty_expiring_members(conn);
}

Result<LoyaltySummary> loyalty_summary(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return loyalty_summary_of(conn);
}

// Both the reason and the session's user name go with the change. The right is checked before
// either is used.
Result<LoyaltyMember> loyalty_adjust(Db& db, CounterSession& session, int64_t customer_id, int64_t points,
                                     const std::string& reason) {
  TV_TRY(DbLock conn, lock_for(db, session, kPointsByHand, is_owner_or_manager));
  TV_TRY(std::string by, session_user_name(session, conn));
  return loyalty_adjust_points(conn, customer_id, points, reason, by);
}

// While codes are required a reward, like a redemption, needs the code sent
// for its points.
Result<Coupon> loyalty_issue_reward(Db& db, Otps& otps, CounterSession& session, int64_t customer_id,
                                    int64_t reward_id, const std::optional<std::string>& challenge_id,
                                    const std::optional<std::string>& code) {
  // Held until the function returns, so two calls with the same challenge cannot both pass
  // check_otp before one of them erases it. Taken ahead of `Db` here and in redeem_points_otp; the
  // opposite order in one of them could leave each waiting for the other.
  std::lock_guard otp_lock(otps.mu);
  TV_TRY(DbLock conn, lock_unlocked(db, session, "rewards"));
  TV_TRY(std::string by, session_user_name(session, conn));
  TV_TRY(OtpInfo info, otp_info(conn));
  if (info.required) {
    if (!challenge_id || !code) return AppError::invalid(kOtpNeeded);
    // The price in points is read from the stored reward, not from the caller, and the code is
    // checked against that number and this customer.
    TV_TRY(Coupon reward, coupon_by_id(conn, reward_id));
    TV_CHECK(check_otp(otps, *challenge_id, customer_id, reward.reward_points, *code));
  }
  TV_TRY(Coupon issued, issue_reward(conn, customer_id, reward_id, by, platform::system_random()));
  // Reached only once the reward is issued, so a failed issue leaves the code usable. The test on
  // `required` also guards the dereference, as `challenge_id` may be empty when no code is needed.
  if (info.required) otps.pending.erase(*challenge_id);
  return issued;
}

// Spends points without a code. It has no access to `Otps`, so while codes are required it refuses
// outright and redeem_points_otp is the way in.
Result<CreditNote> redeem_points(Db& db, CounterSession& session, int64_t customer_id, int64_t points,
                                 std::optional<int64_t> bill_paise) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kUsingPoints));
  TV_TRY(std::string by, session_user_name(session, conn));
  TV_TRY(OtpInfo info, otp_info(conn));
  if (info.required) return AppError::invalid(kOtpNeeded);
  // A missing amount is checked as 0, and the dereference in the next line relies on this check
  // refusing it.
  TV_CHECK(require_bill_amount(bill_paise.value_or(0)));
  // The last argument is false here, where no code was checked, and true in redeem_points_otp,
  // where one was.
  return redeem_to_credit_note(conn, customer_id, points, *bill_paise, by, false);
}

// Needs an unlocked counter, just as spending the points does, and works from the credit note's id
// alone.
Status loyalty_unredeem(Db& db, CounterSession& session, int64_t credit_note_id) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kUsingPoints));
  return unredeem_note(conn, credit_note_id);
}

Result<OtpInfo> loyalty_otp_info(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return otp_info(conn);
}

// Takes no lock of its own: send_otp gets `db` and `otps` and locks them itself, so that `Db` is
// free during the wait for the Cloud API. A missing bill amount goes on as 0.
Result<OtpChallenge> loyalty_otp_send(Db& db, Otps& otps, Bridge& bridge, DataDir& dir, ShellApi& app,
                                      int64_t customer_id, int64_t points, std::optional<int64_t> bill_paise) {
  return send_otp(db, otps, bridge, dir.path / "wa-media", app, customer_id, points, bill_paise.value_or(0),
                  platform::system_random());
}

// Names a reward where loyalty_otp_send names points. If the reward's price changes after the code
// is sent, loyalty_issue_reward checks the code against the new price.
Result<OtpChallenge> loyalty_reward_otp_send(Db& db, Otps& otps, Bridge& bridge, DataDir& dir, ShellApi& app,
                                             int64_t customer_id, int64_t reward_id) {
  return send_reward_otp(db, otps, bridge, dir.path / "wa-media", app, customer_id, reward_id,
                         platform::system_random());
}

Result<CreditNote> redeem_points_otp(Db& db, Otps& otps, CounterSession& session, int64_t customer_id, int64_t points,
                                     std::optional<int64_t> bill_paise, const std::string& challenge_id,
                                     const std::string& code) {
  // Tested before either lock, since it needs no stored data; a bad amount never gets as far as
  // the code.
  TV_CHECK(require_bill_amount(bill_paise.value_or(0)));
  std::lock_guard otp_lock(otps.mu);
  TV_TRY(DbLock conn, lock_unlocked(db, session, kUsingPoints));
  // The code is checked for this customer and this number of points, so the call must repeat the
  // points given when it was sent.
  TV_CHECK(check_otp(otps, challenge_id, customer_id, points, code));
  TV_TRY(std::string by, session_user_name(session, conn));
  TV_TRY(CreditNote note, redeem_to_credit_note(conn, customer_id, points, *bill_paise, by, true));
  otps.pending.erase(challenge_id);  // a failed redemption keeps the code for another go
  return note;
}

}  // namespace

// Ties each command name to its handler. The strings given to `bound` name the handler's arguments
// in parameter order, leaving out states such as `Db`, `Otps` and `CounterSession`:
// loyalty_issue_reward lists four names for its last four parameters. A parameter added or moved
// in a handler must change its line here as well.
void register_loyalty_commands(CommandTable& t) {
  t.define("loyalty_settings", bound(loyalty_settings));
  t.define("save_loyalty_settings", bound(save_loyalty_settings, "settings"));
  t.define("customer_points", bound(customer_points, "customerId"));
  t.define("customer_loyalty", bound(customer_loyalty_command, "customerId"));
  t.define("loyalty_tiers", bound(loyalty_tiers));
  t.define("loyalty_save_tier", bound(loyalty_save_tier, "tier"));
  t.define("loyalty_delete_tier", bound(loyalty_delete_tier, "id"));
  t.define("loyalty_offers", bound(loyalty_offers));
  t.define("loyalty_save_offer", bound(loyalty_save_offer, "offer"));
  t.define("loyalty_delete_offer", bound(loyalty_delete_offer, "id"));
  t.define("coupon_list", bound(coupon_list, "filter"));
  t.define("coupon_save", bound(coupon_save_command, "coupon"));
  t.define("coupon_delete", bound(coupon_delete_command, "id"));
  t.define("coupon_new_code", bound(coupon_new_code, "prefix"));
  // `ranged` ties an amount or a number of points to its limits here, so the handlers hold no
  // range test for them.
  t.define("coupon_check", bound(coupon_check_command, "code", "customerId", ranged("subtotalPaise", ipc::kAmount), "billId"));
  t.define("loyalty_set_member", bound(loyalty_set_member, "customerId", "status", "birthday", "tierId"));
  t.define("loyalty_members", bound(loyalty_members, "filter"));
  t.define("loyalty_expiring", bound(loyalty_expiring));
  t.define("loyalty_summary", bound(loyalty_summary));
  t.define("loyalty_adjust", bound(loyalty_adjust, "customerId", ranged("points", ipc::kPoints), "reason"));
  t.define("loyalty_issue_reward",
           bound(loyalty_issue_reward, "customerId", "rewardId", "challengeId", "code"));
  // Takes the same points and amount as redeem_points_otp, which adds only the challenge id and
  // the code.
  t.define("redeem_points", bound(redeem_points, "customerId", ranged("points", ipc::kPoints), ranged("billPaise", ipc::kAmount)));
  t.define("loyalty_unredeem", bound(loyalty_unredeem, "creditNoteId"));
  t.define("loyalty_otp_info", bound(loyalty_otp_info));
  t.define("loyalty_otp_send", bound(loyalty_otp_send, "customerId", ranged("points", ipc::kPoints), ranged("billPaise", ipc::kAmount)));
  t.define("loyalty_reward_otp_send", bound(loyalty_reward_otp_send, "customerId", "rewardId"));
  t.define("redeem_points_otp",
           bound(redeem_points_otp, "customerId", ranged("points", ipc::kPoints),
                 ranged("billPaise", ipc::kAmount), "challengeId", "code"));
}

}  // namespace tv
