// WhatsApp records: `WaSettings` with its three `Protection` limit sets and
// its `CloudConfig` of five `Template`s (also the stored text `wa.settings`),
// `NewMessage` (one message for the queue), `CampaignMessage` and the written
// `LinkState`. Every key of the settings records is defaulted; an absent
// member takes the value of the default `WaSettings` (the Cloud API limits
// differ), a present one takes its own keys' defaults. The readers apply no
// bounds: `wa_save_settings` does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

// The sending limits of one mode. `kCloudLimits` below sets these members with designated
// initialisers, which C++ accepts only in declaration order, so moving a member here means moving
// it there too. A member added here but not there gets this initialiser for the cloud mode as
// well.
struct Protection {
  int64_t daily_limit = 40;
  bool warmup = true;
  // Nothing in this record ties the smallest gap to the largest, so a minimum above the maximum
  // can be read from JSON.
  int64_t min_gap_secs = 20;
  int64_t max_gap_secs = 50;
  int64_t per_minute = 3;
  int64_t per_customer_daily = 3;
  // The default span crosses midnight: 21 to 9 is the late evening plus the early morning. A plain
  // test of from <= hour < to would match no hour at all with these values.
  int64_t quiet_from = 21;  // local hour
  int64_t quiet_to = 9;
  bool known_customers_only = true;
  bool stop_footer = true;
  int64_t pause_after_failures = 5;
  bool operator==(const Protection&) const = default;
};

// The limits of mode "cloud" when the settings leave them out.
inline constexpr Protection kCloudLimits{.daily_limit = 250,
                                         .warmup = false,
                                         .min_gap_secs = 2,
                                         .max_gap_secs = 4,
                                         .per_minute = 30,
                                         .per_customer_daily = 5,
                                         .quiet_from = 22,
                                         .quiet_to = 8,
                                         .known_customers_only = true,
                                         .stop_footer = false,
                                         .pause_after_failures = 10};

// A default-made template has an empty name, so a message kind left out of the settings has no
// template.
struct Template {
  std::string name;  // empty: no template for this kind
  std::string lang;
  bool image_header = false;
  bool operator==(const Template&) const = default;
};

// The account and templates of mode "cloud". Of the texts held directly here only `api_version`
// starts filled; both ids and the token are empty until the settings supply them.
struct CloudConfig {
  std::string phone_number_id;
  std::string business_account_id;
  std::string access_token;
  std::string api_version = "v21.0";
  Template bill;
  Template receipt;
  Template reminder;
  Template loyalty;
  Template otp;
  bool operator==(const CloudConfig&) const = default;
};

// The three limit sets lie side by side, so a change of `mode` alone does not overwrite the limits
// chosen for another mode.
struct WaSettings {
  std::string mode = "off";  // "off", "linked", "webjs" or "cloud"
  bool auto_bills = false;
  bool auto_receipts = false;
  Protection linked;
  Protection webjs;
  // This default holds only while the key `cloudLimits` is absent as a whole. Without the key
  // `daily_limit` is 250; with an empty object under it `daily_limit` is 40, the initialiser in
  // `Protection`.
  Protection cloud_limits = kCloudLimits;
  CloudConfig cloud;
  int64_t linked_since = 0;  // 0 or less: unset
  bool paused = false;
  std::string pause_reason;
  bool auto_reminders = false;
  int64_t remind_every_days = 7;
  // 10000 paise are ₹100.
  int64_t remind_min_due_paise = 10000;
  bool operator==(const WaSettings&) const = default;
};

// Both ids are optional, so a message that belongs to no customer or record stays distinct from
// one that carries the id 0.
struct NewMessage {
  std::string phone;
  std::optional<int64_t> customer_id;
  std::string kind;
  std::optional<int64_t> ref_id;
  std::string body;
  std::string image;  // data URL of a PNG or JPEG; empty for none
  std::vector<std::string> template_params;
  std::string dedupe_key;  // empty: no duplicate test
  bool urgent = false;
  bool operator==(const NewMessage&) const = default;
};

// Unlike in `NewMessage`, the ids are plain integers: an absent `refId` and a given 0 both read as
// 0. There is no `kind`, `image` or `urgent` either, so code that builds a `NewMessage` from this
// has to supply them.
struct CampaignMessage {
  int64_t customer_id = 0;
  std::string phone;
  std::string body;
  std::vector<std::string> template_params;
  std::string dedupe_key;
  int64_t ref_id = 0;
  bool operator==(const CampaignMessage&) const = default;
};

// The state of the linked account: event `wa-link`, `wa_status`'s `link`.
struct LinkState {
  std::string status;
  std::string qr_svg;
  std::string pairing_code;
  std::string me;
  std::string detail;
  bool operator==(const LinkState&) const = default;
};

}  // namespace tv

namespace tv::ipc {

// Ties each JSON key to a member. A member added to `Protection` needs an entry in `fields` too;
// without one it has no JSON key and keeps its initialiser on reading.
template <>
struct Record<Protection> {
  static constexpr std::string_view name = "Protection";
  // The hours share the range `kCount` with `dailyLimit`, whose cloud default is 250, so this
  // range cannot confine them to 0 to 23.
  static constexpr auto fields = std::tuple{
      def("dailyLimit", &Protection::daily_limit, kCount),
      def("warmup", &Protection::warmup),
      def("minGapSecs", &Protection::min_gap_secs, kCount),
      def("maxGapSecs", &Protection::max_gap_secs, kCount),
      def("perMinute", &Protection::per_minute, kCount),
      def("perCustomerDaily", &Protection::per_customer_daily, kCount),
      def("quietFrom", &Protection::quiet_from, kCount),
      def("quietTo", &Protection::quiet_to, kCount),
      def("knownCustomersOnly", &Protection::known_customers_only),
      def("stopFooter", &Protection::stop_footer),
      def("pauseAfterFailures", &Protection::pause_after_failures, kCount)};
};

// An empty object is a valid template here: no name, no language, no image header.
template <>
struct Record<Template> {
  static constexpr std::string_view name = "Template";
  static constexpr auto fields = std::tuple{def("name", &Template::name), def("lang", &Template::lang),
                                            def("imageHeader", &Template::image_header)};
};

// The keys `bill` to `otp` hold nested objects, each read through `Record<Template>`.
template <>
struct Record<CloudConfig> {
  static constexpr std::string_view name = "CloudConfig";
  static constexpr auto fields = std::tuple{
      def("phoneNumberId", &CloudConfig::phone_number_id),
      def("businessAccountId", &CloudConfig::business_account_id),
      def("accessToken", &CloudConfig::access_token),
      def("apiVersion", &CloudConfig::api_version),
      def("bill", &CloudConfig::bill),
      def("receipt", &CloudConfig::receipt),
      def("reminder", &CloudConfig::reminder),
      def("loyalty", &CloudConfig::loyalty),
      def("otp", &CloudConfig::otp)};
};

// An empty object reads as the default `WaSettings`, and stored text that lacks some keys still
// reads, which lets a member be added without rewriting that text.
template <>
struct Record<WaSettings> {
  static constexpr std::string_view name = "WaSettings";
  // `linked`, `webjs` and `cloudLimits` all go through `Record<Protection>`, which does not know
  // which of the three it reads. That is why keys missing inside a present object get the same
  // defaults in all three.
  static constexpr auto fields = std::tuple{
      def("mode", &WaSettings::mode),
      def("autoBills", &WaSettings::auto_bills),
      def("autoReceipts", &WaSettings::auto_receipts),
      def("linked", &WaSettings::linked),
      def("webjs", &WaSettings::webjs),
      def("cloudLimits", &WaSettings::cloud_limits),
      def("cloud", &WaSettings::cloud),
      def("linkedSince", &WaSettings::linked_since),
      def("paused", &WaSettings::paused),
      def("pauseReason", &WaSettings::pause_reason),
      def("autoReminders", &WaSettings::auto_reminders),
      def("remindEveryDays", &WaSettings::remind_every_days, kDays),
      def("remindMinDuePaise", &WaSettings::remind_min_due_paise, kAmount)};
};

// Even `phone` and `body` are `def`, so an empty object reads without an error and an empty phone
// or body has to be caught after reading. The two optional ids stay none when their keys are
// absent.
template <>
struct Record<NewMessage> {
  static constexpr std::string_view name = "NewMessage";
  static constexpr auto fields = std::tuple{
      def("phone", &NewMessage::phone),   def("customerId", &NewMessage::customer_id),
      def("kind", &NewMessage::kind),     def("refId", &NewMessage::ref_id),
      def("body", &NewMessage::body),     def("image", &NewMessage::image),
      def("templateParams", &NewMessage::template_params), def("dedupeKey", &NewMessage::dedupe_key),
      def("urgent", &NewMessage::urgent)};
};

// `customerId`, `phone` and `body` are `req`, so a message without one of these keys fails to
// read. The rest fall back to an empty list, an empty text or 0.
template <>
struct Record<CampaignMessage> {
  static constexpr std::string_view name = "CampaignMessage";
  static constexpr auto fields = std::tuple{
      req("customerId", &CampaignMessage::customer_id), req("phone", &CampaignMessage::phone),
      req("body", &CampaignMessage::body),              def("templateParams", &CampaignMessage::template_params),
      def("dedupeKey", &CampaignMessage::dedupe_key),   def("refId", &CampaignMessage::ref_id)};
};

// An absent key reads as an empty text, so a state may carry just the members that apply to it.
template <>
struct Record<LinkState> {
  static constexpr std::string_view name = "LinkState";
  static constexpr auto fields =
      std::tuple{def("status", &LinkState::status), def("qrSvg", &LinkState::qr_svg),
                 def("pairingCode", &LinkState::pairing_code), def("me", &LinkState::me),
                 def("detail", &LinkState::detail)};
};

}  // namespace tv::ipc
