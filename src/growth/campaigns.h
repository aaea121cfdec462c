// Campaigns and their recipients: one row per campaign (a hand-made one, or
// the running campaign of an automation kind) and one row per message handed
// to the WhatsApp queue. Results are never stored: they come from the
// recipient rows, the queue's message rows and the sale bills when read.
//
// Owns `campaigns` and `campaign_recipients`. Call with `Db` locked; the
// writers run in the caller's transaction when it has one and begin none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/dates.h"
#include "base/error.h"
#include "ipc/record.h"

namespace tv {

struct CampaignStats {
  int64_t queued = 0;   // outcome "queued"
  int64_t sent = 0;     // queue row "sent"
  int64_t failed = 0;   // queue row "failed", "skipped" or "cancelled"
  int64_t skipped = 0;  // any outcome but "queued"
  int64_t came_back = 0;
  int64_t revenue_paise = 0;
  bool operator==(const CampaignStats&) const = default;
};

struct CampaignView {
  int64_t id = 0;
  std::string kind;
  std::string name;
  std::string audience;
  std::string message;
  std::string offer;
  std::string coupon_code;
  int64_t window_days = 14;
  int64_t created_at = 0;
  CampaignStats results;
};

struct CampaignRecipientRow {
  int64_t customer_id = 0;
  std::string name;  // "" once the customer row is gone
  std::string phone;
  std::string outcome;
  std::string status;  // the queue row's, "" for none
  int64_t sent_at = 0;
  int64_t came_back_at = 0;  // queued rows only; 0 for the others
  int64_t spend_paise = 0;   // likewise
};

struct CampaignDetail {
  CampaignView campaign;
  std::vector<CampaignRecipientRow> recipients;  // newest first, at most 2,000
};

struct CampaignRecipient {
  int64_t customer_id = 0;
  std::string phone;
  std::string outcome;
  int64_t wa_message_id = 0;
  int64_t ref_id = 0;
  std::string coupon_code;
};

// The six automation kinds, in the order every list shows them.
inline constexpr std::string_view kAutomationKinds[] = {"birthday", "win_back", "welcome",
                                                        "feedback", "stamps",   "referral"};
bool is_automation_kind(std::string_view kind);
// stamps 10, win_back 30, feedback 2, welcome 1, any other kind 0.
int64_t default_automation_days(std::string_view kind);

// The running campaign of the automation kind, made (with the kind's
// automation row when it has none) on first use or when the row names no
// campaign; an existing row keeps its settings.
Result<int64_t> automation_campaign_id(sqlite3* conn, std::string_view kind, int64_t now);
Status add_campaign_recipient(sqlite3* conn, int64_t campaign_id, const CampaignRecipient& r, int64_t now);
struct CampaignWindow {
  int64_t id = 0;
  int64_t window_days = 0;
};
// The results of each campaign, in the given order.
Result<std::vector<CampaignStats>> campaigns_stats(sqlite3* conn, std::span<const CampaignWindow> campaigns);
Result<CampaignStats> campaign_stats(sqlite3* conn, int64_t campaign_id, int64_t window_days);

// Hand-made campaigns only, newest first, at most 200, with their results.
Result<std::vector<CampaignView>> campaigns_listed(sqlite3* conn);
// Any kind; none for an unknown id.
Result<std::optional<CampaignDetail>> campaign_detail_read(sqlite3* conn, int64_t id);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<CampaignStats> {
  static constexpr std::string_view name = "CampaignStats";
  static constexpr auto fields = std::tuple{
      req("queued", &CampaignStats::queued),     req("sent", &CampaignStats::sent),
      req("failed", &CampaignStats::failed),     req("skipped", &CampaignStats::skipped),
      req("cameBack", &CampaignStats::came_back), req("revenuePaise", &CampaignStats::revenue_paise)};
};

template <>
struct Record<CampaignView> {
  static constexpr std::string_view name = "CampaignView";
  static constexpr auto fields = std::tuple{
      req("id", &CampaignView::id),           req("kind", &CampaignView::kind),
      req("name", &CampaignView::name),       req("audience", &CampaignView::audience),
      req("message", &CampaignView::message), req("offer", &CampaignView::offer),
      req("couponCode", &CampaignView::coupon_code), req("windowDays", &CampaignView::window_days),
      req("createdAt", &CampaignView::created_at), req("results", &CampaignView::results)};
};

template <>
struct Record<CampaignRecipientRow> {
  static constexpr std::string_view name = "CampaignRecipientRow";
  static constexpr auto fields = std::tuple{
      req("customerId", &CampaignRecipientRow::customer_id), req("name", &CampaignRecipientRow::name),
      req("phone", &CampaignRecipientRow::phone),           req("outcome", &CampaignRecipientRow::outcome),
      req("status", &CampaignRecipientRow::status),         req("sentAt", &CampaignRecipientRow::sent_at),
      req("cameBackAt", &CampaignRecipientRow::came_back_at),
      req("spendPaise", &CampaignRecipientRow::spend_paise)};
};

template <>
struct Record<CampaignDetail> {
  static constexpr std::string_view name = "CampaignDetail";
  static constexpr auto fields =
      std::tuple{req("campaign", &CampaignDetail::campaign), req("recipients", &CampaignDetail::recipients)};
};

}  // namespace tv::ipc
