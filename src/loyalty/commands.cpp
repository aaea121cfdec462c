// The loyalty commands. Each takes `Db` once. The programme's settings and
// tiers are the owner's; bonus offers and coupons the owner's or a
// manager's; a customer's whole loyalty record (phone and history) is shut
// to a locked counter; the rest is open to all.
#include "loyalty/commands.h"

#include "command/bind.h"
#include "loyalty/card.h"
#include "loyalty/coupons.h"
#include "loyalty/member.h"
#include "loyalty/offers.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr std::string_view kShopSettings = "shop settings";
constexpr std::string_view kOffers = "loyalty offers";
constexpr std::string_view kCoupons = "coupons";

Result<LoyaltySettings> loyalty_settings(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return loyalty_settings_get(conn);
}

Result<LoyaltySettings> save_loyalty_settings(Db& db, CounterSession& session, const LoyaltySettings& s) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kShopSettings));
  return loyalty_settings_save(conn, s);
}

Result<CustomerPoints> customer_points(Db& db, int64_t customer_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return customer_points_of(conn, customer_id);
}

Result<CustomerLoyalty> customer_loyalty_command(Db& db, CounterSession& session, int64_t customer_id) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, "customers"));
  return customer_loyalty(conn, customer_id);
}

Result<std::vector<Tier>> loyalty_tiers(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return load_tiers(conn);
}

Result<std::vector<Tier>> loyalty_save_tier(Db& db, CounterSession& session, const Tier& tier) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kShopSettings));
  TV_CHECK(save_tier(conn, tier));
  return load_tiers(conn);
}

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

Result<std::vector<Offer>> loyalty_save_offer(Db& db, CounterSession& session, const Offer& offer) {
  TV_TRY(DbLock conn, lock_for(db, session, kOffers, is_owner_or_manager));
  TV_CHECK(save_offer(conn, offer));
  return load_offers(conn);
}

Result<std::vector<Offer>> loyalty_delete_offer(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kOffers, is_owner_or_manager));
  TV_CHECK(delete_offer(conn, id));
  return load_offers(conn);
}

Result<std::vector<Coupon>> coupon_list(Db& db, const std::string& filter) {
  TV_TRY(DbLock conn, lock_db(db));
  return coupons_by_filter(conn, filter);
}

Result<Coupon> coupon_save_command(Db& db, CounterSession& session, const Coupon& coupon) {
  TV_TRY(DbLock conn, lock_for(db, session, kCoupons, is_owner_or_manager));
  return coupon_save(conn, coupon);
}

Status coupon_delete_command(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kCoupons, is_owner_or_manager));
  return coupon_delete(conn, id);
}

Result<std::string> coupon_new_code(Db& db, const std::string& prefix) {
  TV_TRY(DbLock conn, lock_db(db));
  return new_coupon_code(conn, prefix, platform::system_random());
}

Result<CouponCheck> coupon_check_command(Db& db, const std::string& code, std::optional<int64_t> customer_id,
                                         int64_t subtotal_paise, std::optional<int64_t> bill_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return coupon_check(conn, code, customer_id, subtotal_paise, bill_id);
}

}  // namespace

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
  t.define("coupon_check", bound(coupon_check_command, "code", "customerId", "subtotalPaise", "billId"));
}

}  // namespace tv
