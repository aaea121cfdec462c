// Result records of the loyalty programme: a customer's card
// `LoyaltyMember`, the short `CustomerPoints`, one ledger row `LoyaltyTxn`,
// everything of one customer `CustomerLoyalty`, and the answer of the coupon
// check `CouponCheck`; a membership change `MemberSet`, the programme's
// figures `LoyaltySummary`, and the one-time codes' `OtpInfo`,
// `OtpChallenge` and `OtpWay`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/args_loyalty.h"
#include "ipc/record.h"

namespace tv {

// A customer's card, shared by CustomerLoyalty, MemberSet and the top list of LoyaltySummary, so a
// change of its fields reaches all three. The int64_t fields mix ids, points, paise and times, and
// the compiler will not catch one assigned to another.
struct LoyaltyMember {
  int64_t customer_id = 0;
  std::string name;
  std::string phone;
  // The default is the word "none" and not an empty string, so a card that was never filled in
  // still has one of the three known values.
  std::string status = "none";  // "in", "out" or "none"
  int64_t joined_at = 0;
  std::string birthday;  // "MM-DD" or empty
  int64_t balance = 0;
  int64_t value_paise = 0;
  int64_t spend_paise = 0;  // within the tier window
  // Both tiers are optional, so test them before use. A customer may have no tier, and there may
  // be no next one, in which case to_next_paise alone does not tell that from a distance of 0.
  std::optional<Tier> tier;
  std::optional<Tier> next_tier;
  int64_t to_next_paise = 0;
  bool manual_tier = false;
  int64_t expiring = 0;  // gone 30 days from now unless used
  bool can_redeem = false;
  int64_t last_activity = 0;
  int64_t lifetime_points = 0;
  // Compares every member, the optional tiers included, so it works only as long as Tier can
  // itself be compared with ==.
  bool operator==(const LoyaltyMember&) const = default;
};

// The short form names the tier as plain text where LoyaltyMember holds an optional Tier. Its
// status starts empty and not as "none", so whoever fills the record has to set it.
struct CustomerPoints {
  int64_t balance = 0;
  int64_t value_paise = 0;
  bool can_redeem = false;
  std::string status;
  std::string tier;  // empty without one
};

// One ledger row of points. The bill id is optional, so a row can stand without a bill; kind and
// reason are free strings here, and no list of allowed values is enforced.
struct LoyaltyTxn {
  int64_t id = 0;
  std::optional<int64_t> bill_id;
  int64_t points = 0;
  int64_t spend_paise = 0;
  int64_t at = 0;
  std::string kind;
  std::string reason;
  std::string by_user;
};

// Holds two lists of the same Coupon type with different meanings: coupons can be used now,
// rewards are only on offer. Swapping them would compile without a word.
struct CustomerLoyalty {
  LoyaltyMember member;
  std::vector<LoyaltyTxn> history;  // newest first
  std::vector<Coupon> coupons;      // usable now by this customer
  std::vector<Coupon> rewards;      // on offer
};

// Carries the discount in paise next to the coupon's terms. Nothing here derives discount_paise
// from the percentage, the flat amount or the limits, so the code that fills the record has to
// keep them in agreement.
struct CouponCheck {
  int64_t coupon_id = 0;
  std::string code;
  std::string title;
  int64_t discount_paise = 0;
  std::string kind;
  double percent = 0;
  int64_t flat_paise = 0;
  int64_t max_discount_paise = 0;
  int64_t min_bill_paise = 0;
};

// The card together with the points of the join itself. With welcome_points at its default of 0,
// the change gave none.
struct MemberSet {
  LoyaltyMember member;
  int64_t welcome_points = 0;  // given by this join
};

// Points, paise and plain counts all share int64_t here, and liability_paise is the only member
// whose name states paise, so check the unit before adding two of them up.
struct LoyaltySummary {
  int64_t members = 0;
  int64_t opted_out = 0;
  int64_t points_out = 0;
  int64_t liability_paise = 0;
  int64_t earned_30d = 0;
  int64_t used_30d = 0;
  int64_t expiring_30d = 0;
  int64_t coupon_uses_30d = 0;
  int64_t coupon_discount_30d = 0;
  // A list of pairs and not a map: it keeps the order in which it was filled, and it does not stop
  // the same tier name from appearing twice.
  std::vector<std::pair<std::string, int64_t>> tiers;  // name, members
  std::vector<LoyaltyMember> top;
};

// All flags start false, so an untouched record says that no code is required and that no way of
// sending one is there.
struct OtpInfo {
  bool required = false;
  bool whatsapp = false;
  bool api = false;
  bool api_missing_setup = false;
  bool operator==(const OtpInfo&) const = default;
};

// The outcome of one way of sending the code. detail is meaningful only when ok is false.
struct OtpWay {
  std::string way;  // "whatsapp" or "api"
  bool ok = false;
  std::string detail;  // why it failed
  bool operator==(const OtpWay&) const = default;
};

// Each way reports its own outcome, so one can fail while another succeeds; a reader has to go
// through the list to learn whether any code went out. The phone is masked, so it serves for
// display and cannot be used to send again.
struct OtpChallenge {
  std::string challenge_id;
  int64_t expires_at = 0;
  std::string phone;  // masked
  std::vector<OtpWay> ways;
};

}  // namespace tv

namespace tv::ipc {

// The order of the tuple follows the struct, which makes a forgotten member easy to spot. The
// compiler does not compare the two.
template <>
struct Record<LoyaltyMember> {
  static constexpr std::string_view name = "LoyaltyMember";
  // tier and nextTier use opt because their members are std::optional; every other key uses req,
  // even where an empty string or 0 stands for nothing, as with birthday.
  static constexpr auto fields = std::tuple{req("customerId", &LoyaltyMember::customer_id),
                                            req("name", &LoyaltyMember::name),
                                            req("phone", &LoyaltyMember::phone),
                                            req("status", &LoyaltyMember::status),
                                            req("joinedAt", &LoyaltyMember::joined_at),
                                            req("birthday", &LoyaltyMember::birthday),
                                            req("balance", &LoyaltyMember::balance),
                                            req("valuePaise", &LoyaltyMember::value_paise),
                                            req("spendPaise", &LoyaltyMember::spend_paise),
                                            opt("tier", &LoyaltyMember::tier),
                                            opt("nextTier", &LoyaltyMember::next_tier),
                                            req("toNextPaise", &LoyaltyMember::to_next_paise),
                                            req("manualTier", &LoyaltyMember::manual_tier),
                                            req("expiring", &LoyaltyMember::expiring),
                                            req("canRedeem", &LoyaltyMember::can_redeem),
                                            req("lastActivity", &LoyaltyMember::last_activity),
                                            req("lifetimePoints", &LoyaltyMember::lifetime_points)};
};

template <>
struct Record<CustomerPoints> {
  static constexpr std::string_view name = "CustomerPoints";
  // tier is req here although it is opt in LoyaltyMember: this one is a string that is empty
  // without a tier.
  static constexpr auto fields =
      std::tuple{req("balance", &CustomerPoints::balance), req("valuePaise", &CustomerPoints::value_paise),
                 req("canRedeem", &CustomerPoints::can_redeem), req("status", &CustomerPoints::status),
                 req("tier", &CustomerPoints::tier)};
};

template <>
struct Record<LoyaltyTxn> {
  static constexpr std::string_view name = "LoyaltyTxn";
  // billId is the only key that may lack a value.
  static constexpr auto fields =
      std::tuple{req("id", &LoyaltyTxn::id),     opt("billId", &LoyaltyTxn::bill_id),
                 req("points", &LoyaltyTxn::points), req("spendPaise", &LoyaltyTxn::spend_paise),
                 req("at", &LoyaltyTxn::at),     req("kind", &LoyaltyTxn::kind),
                 req("reason", &LoyaltyTxn::reason), req("byUser", &LoyaltyTxn::by_user)};
};

template <>
struct Record<CustomerLoyalty> {
  static constexpr std::string_view name = "CustomerLoyalty";
  static constexpr auto fields =
      std::tuple{req("member", &CustomerLoyalty::member), req("history", &CustomerLoyalty::history),
                 req("coupons", &CustomerLoyalty::coupons), req("rewards", &CustomerLoyalty::rewards)};
};

template <>
struct Record<CouponCheck> {
  static constexpr std::string_view name = "CouponCheck";
  static constexpr auto fields = std::tuple{req("couponId", &CouponCheck::coupon_id),
                                            req("code", &CouponCheck::code),
                                            req("title", &CouponCheck::title),
                                            req("discountPaise", &CouponCheck::discount_paise),
                                            req("kind", &CouponCheck::kind),
                                            req("percent", &CouponCheck::percent),
                                            req("flatPaise", &CouponCheck::flat_paise),
                                            req("maxDiscountPaise", &CouponCheck::max_discount_paise),
                                            req("minBillPaise", &CouponCheck::min_bill_paise)};
};

template <>
struct Record<MemberSet> {
  static constexpr std::string_view name = "MemberSet";
  static constexpr auto fields =
      std::tuple{req("member", &MemberSet::member), req("welcomePoints", &MemberSet::welcome_points)};
};

template <>
struct Record<LoyaltySummary> {
  static constexpr std::string_view name = "LoyaltySummary";
  // An underscore before digits simply falls away in the key: earned_30d becomes "earned30d", with
  // the d in lower case.
  static constexpr auto fields = std::tuple{req("members", &LoyaltySummary::members),
                                            req("optedOut", &LoyaltySummary::opted_out),
                                            req("pointsOut", &LoyaltySummary::points_out),
                                            req("liabilityPaise", &LoyaltySummary::liability_paise),
                                            req("earned30d", &LoyaltySummary::earned_30d),
                                            req("used30d", &LoyaltySummary::used_30d),
                                            req("expiring30d", &LoyaltySummary::expiring_30d),
                                            req("couponUses30d", &LoyaltySummary::coupon_uses_30d),
                                            req("couponDiscount30d", &LoyaltySummary::coupon_discount_30d),
                                            req("tiers", &LoyaltySummary::tiers),
                                            req("top", &LoyaltySummary::top)};
};

template <>
struct Record<OtpInfo> {
  static constexpr std::string_view name = "OtpInfo";
  // apiMissingSetup is a key of its own, so a receiver can tell a sender that lacks its setup from
  // one that is simply off.
  static constexpr auto fields = std::tuple{req("required", &OtpInfo::required), req("whatsapp", &OtpInfo::whatsapp),
                                            req("api", &OtpInfo::api),
                                            req("apiMissingSetup", &OtpInfo::api_missing_setup)};
};

template <>
struct Record<OtpWay> {
  static constexpr std::string_view name = "OtpWay";
  static constexpr auto fields =
      std::tuple{req("way", &OtpWay::way), req("ok", &OtpWay::ok), req("detail", &OtpWay::detail)};
};

template <>
struct Record<OtpChallenge> {
  static constexpr std::string_view name = "OtpChallenge";
  // Each element of ways takes its shape from Record<OtpWay>, which therefore sets the names seen
  // inside this answer too.
  static constexpr auto fields =
      std::tuple{req("challengeId", &OtpChallenge::challenge_id), req("expiresAt", &OtpChallenge::expires_at),
                 req("phone", &OtpChallenge::phone), req("ways", &OtpChallenge::ways)};
};

}  // namespace tv::ipc
