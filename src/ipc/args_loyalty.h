// Loyalty records: the programme's settings `LoyaltySettings` with `AutoSend`
// and `Messages` (also the stored text `loyalty.json` and the `settings` of a
// pulled `loyalty_config` document; every key defaulted), and the programme
// records `Tier`, `MemberFilter`, `Offer` and `Coupon` (every key defaulted
// from the default coupon). The readers check each number's shop range
// (ipc/range.h) and keep texts as sent; the loyalty commands test the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/record.h"

namespace tv {

// Holds the loyalty programme's settings, tiers, member search, offers and coupons, each with a
// `Record` table that ties JSON keys to members and some numbers to ranges. `LoyaltySettings`
// contains `AutoSend` and `Messages` by value, so those two and their tables come first. Where a
// key has a default, the member's initial value supplies it, so changing an initial value also
// changes how stored settings without that key are read. `Tier` and `Offer` differ: all their keys
// are required.
struct AutoSend {
  bool earned = true;
  bool welcome = true;
  bool tier = true;
  bool reward = true;
  bool operator==(const AutoSend&) const = default;
};

// The shop's own wording of each loyalty message; empty: the built-in one.
struct Messages {
  std::string welcome;
  std::string earned;
  // This text and those for coupon, expiry and statement have no switch in `AutoSend`; welcome,
  // earned, tier and reward have one.
  std::string redeemed;
  std::string tier;
  std::string reward;
  std::string coupon;
  std::string expiry;
  std::string statement;
  bool operator==(const Messages&) const = default;
};

struct LoyaltySettings {
  bool enabled = false;
  // Whole rupees, while the next field is in paise. At the defaults, 100 rupees stand against a
  // point worth 100 paise, which is 1 rupee back, or 1 percent.
  int64_t rupees_per_point = 100;
  int64_t point_value_paise = 100;
  // Counted in points, not money: 50 points at the default 100 paise each are worth 5000 paise, or
  // 50 rupees.
  int64_t min_redeem = 50;
  bool auto_enroll = true;
  bool earn_on_udhaar = true;
  int64_t max_redeem_pct = 50;
  int64_t expiry_months = 12;  // 0: never
  int64_t welcome_points = 0;
  int64_t birthday_points = 0;
  bool tiers_on = true;
  int64_t tier_window_days = 365;
  AutoSend auto_send;
  Messages messages;
  bool otp_whatsapp = true;
  bool otp_api = false;
  bool operator==(const LoyaltySettings&) const = default;
};

// A new tier sends an `id` of 0, since the key cannot be left out; `ProductForm` marks a new
// product by having no id instead.
struct Tier {
  int64_t id = 0;  // below 1: a new tier
  std::string name;
  int64_t min_spend_paise = 0;
  // Starts at 0, not 1, so C++ code that builds a tier by hand must set it. A tier read from JSON
  // has to bring its own.
  double multiplier = 0;
  std::string perks;
  std::string color;
  bool operator==(const Tier&) const = default;
};

// The defaults form a usable search: `{}` asks for current members of any tier, up to 500 of them.
struct MemberFilter {
  std::string query;
  std::string status;   // "out", "all"; anything else: current members
  int64_t tier_id = 0;  // 0 or less: any tier
  int64_t limit = 0;    // 0 or less: 500
  bool operator==(const MemberFilter&) const = default;
};

struct Offer {
  int64_t id = 0;  // below 1: a new offer
  std::string name;
  std::string kind;  // "multiplier" or "bonus"
  // Its unit follows `kind`: a factor for "multiplier", an amount for "bonus". Changing `kind`
  // alone therefore gives the same number another meaning.
  double value = 0;
  int64_t min_bill_paise = 0;
  // Saturday is 64, so a weekend offer is 1 + 64 = 65. All seven bits make 127, which covers the
  // same days as 0 but compares unequal to it.
  int64_t days = 0;  // weekday bits from Sunday 1; 0: every day
  int64_t starts_at = 0;
  int64_t ends_at = 0;
  int64_t min_tier_id = 0;
  // Starts off, while `Coupon::active` starts on. The JSON key is required, so this initial value
  // counts only for offers built in C++.
  bool active = false;
  bool operator==(const Offer&) const = default;
};

// `kind` tells whether `percent` or `flat_paise` applies, and the two differ in unit: 10 in
// `percent` is a tenth, 1000 in `flat_paise` is 10 rupees. Reading accepts both at once.
struct Coupon {
  int64_t id = 0;  // below 1: a new coupon
  std::string code;
  std::string title;
  std::string kind = "percent";  // "percent" or "flat"
  double percent = 0;
  int64_t flat_paise = 0;
  int64_t max_discount_paise = 0;
  int64_t min_bill_paise = 0;
  int64_t starts_at = 0;
  int64_t ends_at = 0;
  int64_t max_uses = 0;
  int64_t per_customer = 0;
  std::optional<int64_t> customer_id;  // none: anyone
  std::string customer_name;
  bool members_only = false;
  int64_t min_tier_id = 0;
  int64_t reward_points = 0;  // above 0: a reward bought with points
  int64_t valid_days = 30;
  int64_t parent_id = 0;
  std::string source = "manual";
  bool active = true;
  int64_t created_at = 0;
  int64_t used = 0;
  int64_t discount_given_paise = 0;
  bool operator==(const Coupon&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<AutoSend> {
  static constexpr std::string_view name = "AutoSend";
  static constexpr auto fields = std::tuple{def("earned", &AutoSend::earned), def("welcome", &AutoSend::welcome),
                                            def("tier", &AutoSend::tier), def("reward", &AutoSend::reward)};
};

template <>
struct Record<Messages> {
  static constexpr std::string_view name = "Messages";
  // Some keys match those of `AutoSend` but hold another kind: `tier` is a text here and a true or
  // false there.
  static constexpr auto fields = std::tuple{
      def("welcome", &Messages::welcome), def("earned", &Messages::earned), def("redeemed", &Messages::redeemed),
      def("tier", &Messages::tier),       def("reward", &Messages::reward), def("coupon", &Messages::coupon),
      def("expiry", &Messages::expiry),   def("statement", &Messages::statement)};
};

template <>
struct Record<LoyaltySettings> {
  static constexpr std::string_view name = "LoyaltySettings";
  // Defaults work at both levels. Without `autoSend` all four switches stay on, and an `autoSend`
  // object with only `tier` set to false turns that one off and leaves the other three on.
  static constexpr auto fields = std::tuple{
      def("enabled", &LoyaltySettings::enabled),
      def("rupeesPerPoint", &LoyaltySettings::rupees_per_point, kAmount),
      def("pointValuePaise", &LoyaltySettings::point_value_paise, kAmount),
      def("minRedeem", &LoyaltySettings::min_redeem, kPoints),
      def("autoEnroll", &LoyaltySettings::auto_enroll),
      def("earnOnUdhaar", &LoyaltySettings::earn_on_udhaar),
      def("maxRedeemPct", &LoyaltySettings::max_redeem_pct, kPercent),
      def("expiryMonths", &LoyaltySettings::expiry_months, kCount),
      def("welcomePoints", &LoyaltySettings::welcome_points, kPoints),
      def("birthdayPoints", &LoyaltySettings::birthday_points, kPoints),
      def("tiersOn", &LoyaltySettings::tiers_on),
      def("tierWindowDays", &LoyaltySettings::tier_window_days, kDays),
      def("autoSend", &LoyaltySettings::auto_send),
      def("messages", &LoyaltySettings::messages),
      def("otpWhatsapp", &LoyaltySettings::otp_whatsapp),
      def("otpApi", &LoyaltySettings::otp_api)};
};

template <>
struct Record<Tier> {
  static constexpr std::string_view name = "Tier";
  // An edit must send the whole tier, not just the changed keys.
  static constexpr auto fields =
      std::tuple{req("id", &Tier::id),         req("name", &Tier::name),   req("minSpendPaise", &Tier::min_spend_paise, kAmount),
                 req("multiplier", &Tier::multiplier, kPercent), req("perks", &Tier::perks), req("color", &Tier::color)};
};

template <>
struct Record<MemberFilter> {
  static constexpr std::string_view name = "MemberFilter";
  static constexpr auto fields =
      std::tuple{def("query", &MemberFilter::query), def("status", &MemberFilter::status),
                 def("tierId", &MemberFilter::tier_id), def("limit", &MemberFilter::limit, kCount)};
};

template <>
struct Record<Offer> {
  static constexpr std::string_view name = "Offer";
  // `days` is a set of weekday bits and not a length of time, so it does not take the `kDays`
  // range that `tierWindowDays` and `validDays` use.
  static constexpr auto fields = std::tuple{
      req("id", &Offer::id),       req("name", &Offer::name),         req("kind", &Offer::kind),
      req("value", &Offer::value, kAmount), req("minBillPaise", &Offer::min_bill_paise, kAmount), req("days", &Offer::days),
      req("startsAt", &Offer::starts_at), req("endsAt", &Offer::ends_at), req("minTierId", &Offer::min_tier_id),
      req("active", &Offer::active)};
};

template <>
struct Record<Coupon> {
  static constexpr std::string_view name = "Coupon";
  // `{}` reads as an active "percent" coupon of 0 percent with 30 valid days and the source
  // "manual". Whether such a coupon may be saved is left to the commands.
  static constexpr auto fields = std::tuple{
      def("id", &Coupon::id),
      def("code", &Coupon::code),
      def("title", &Coupon::title),
      def("kind", &Coupon::kind),
      def("percent", &Coupon::percent, kPercent),
      def("flatPaise", &Coupon::flat_paise, kAmount),
      def("maxDiscountPaise", &Coupon::max_discount_paise, kAmount),
      def("minBillPaise", &Coupon::min_bill_paise, kAmount),
      def("startsAt", &Coupon::starts_at),
      def("endsAt", &Coupon::ends_at),
      def("maxUses", &Coupon::max_uses, kCount),
      def("perCustomer", &Coupon::per_customer, kCount),
      def("customerId", &Coupon::customer_id),
      def("customerName", &Coupon::customer_name),
      def("membersOnly", &Coupon::members_only),
      def("minTierId", &Coupon::min_tier_id),
      def("rewardPoints", &Coupon::reward_points, kPoints),
      def("validDays", &Coupon::valid_days, kDays),
      def("parentId", &Coupon::parent_id),
      def("source", &Coupon::source),
      def("active", &Coupon::active),
      def("createdAt", &Coupon::created_at),
      def("used", &Coupon::used, kCount),
      def("discountGivenPaise", &Coupon::discount_given_paise, kAmount)};
};

}  // namespace tv::ipc
