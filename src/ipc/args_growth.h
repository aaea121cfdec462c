// Growth records: `Automation` (one of the six automatic campaigns),
// `NewCampaign` (the head of one campaign send) and `GrowSettings` (also the
// stored text `grow.settings`). Every key is defaulted; the readers check
// each number's shop range (ipc/range.h), the growth commands the values.
#pragma once

#include <cstdint>
#include <string>

#include "ipc/record.h"

namespace tv {

struct Automation {
  std::string kind;  // "birthday", "win_back", "welcome", "feedback", "stamps" or "referral"
  bool enabled = false;
  int64_t days = 0;
  std::string message;
  std::string offer;
  std::string coupon_code;
  // Filled by the growth module when it answers; never read from arguments.
  ipc::ojson results;  // the campaign's results, or null
  int64_t sent30 = 0;
  int64_t campaign_id = 0;
  std::string reward_kind;  // "percent", "flat" or empty
  int64_t reward_value = 0;
  int64_t reward_days = 30;
  int64_t min_bill_paise = 0;
  int64_t started_at = 0;  // never read from arguments
  bool operator==(const Automation&) const = default;
};

struct NewCampaign {
  std::string kind;  // "campaign" (or empty), or an automation's kind
  std::string name;
  std::string audience;
  std::string message;
  std::string offer;
  std::string coupon_code;
  int64_t window_days = 0;
  bool operator==(const NewCampaign&) const = default;
};

struct GrowSettings {
  std::string google_review_link;
  std::string thanks_message;
  std::string sorry_message;
  bool join_enabled = false;
  std::string join_word = "JOIN";
  std::string join_message;
  bool join_loyalty = true;
  bool operator==(const GrowSettings&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<Automation> {
  static constexpr std::string_view name = "Automation";
  static constexpr auto fields = std::tuple{
      def("kind", &Automation::kind),
      def("enabled", &Automation::enabled),
      def("days", &Automation::days, kDays),
      def("message", &Automation::message),
      def("offer", &Automation::offer),
      def("couponCode", &Automation::coupon_code),
      written("results", &Automation::results),
      written("sent30", &Automation::sent30),
      written("campaignId", &Automation::campaign_id),
      def("rewardKind", &Automation::reward_kind),
      def("rewardValue", &Automation::reward_value, kAmount),
      def("rewardDays", &Automation::reward_days, kDays),
      def("minBillPaise", &Automation::min_bill_paise, kAmount),
      written("startedAt", &Automation::started_at)};
};

template <>
struct Record<NewCampaign> {
  static constexpr std::string_view name = "NewCampaign";
  static constexpr auto fields = std::tuple{
      def("kind", &NewCampaign::kind),       def("name", &NewCampaign::name),
      def("audience", &NewCampaign::audience), def("message", &NewCampaign::message),
      def("offer", &NewCampaign::offer),     def("couponCode", &NewCampaign::coupon_code),
      def("windowDays", &NewCampaign::window_days, kDays)};
};

template <>
struct Record<GrowSettings> {
  static constexpr std::string_view name = "GrowSettings";
  static constexpr auto fields = std::tuple{
      def("googleReviewLink", &GrowSettings::google_review_link),
      def("thanksMessage", &GrowSettings::thanks_message),
      def("sorryMessage", &GrowSettings::sorry_message),
      def("joinEnabled", &GrowSettings::join_enabled),
      def("joinWord", &GrowSettings::join_word),
      def("joinMessage", &GrowSettings::join_message),
      def("joinLoyalty", &GrowSettings::join_loyalty)};
};

}  // namespace tv::ipc
