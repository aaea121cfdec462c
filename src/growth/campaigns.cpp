#include "growth/campaigns.h"

#include <algorithm>

#include "db/sqlite.h"

namespace tv {

bool is_automation_kind(std::string_view kind) {
  return std::find(std::begin(kAutomationKinds), std::end(kAutomationKinds), kind) != std::end(kAutomationKinds);
}

int64_t default_automation_days(std::string_view kind) {
  if (kind == "stamps") return 10;
  if (kind == "win_back") return 30;
  if (kind == "feedback") return 2;
  if (kind == "welcome") return 1;
  return 0;
}

Result<int64_t> automation_campaign_id(sqlite3* conn, std::string_view kind, int64_t now) {
  TV_TRY(Stmt found, Stmt::prepare(conn, "SELECT a.campaign_id FROM automations a JOIN campaigns c ON c.id = a.campaign_id "
                                         "WHERE a.kind = ?1"));
  TV_TRY(bool row, found.bind(1, kind).step());
  if (row) return found.col_int(0);
  TV_TRY(Stmt add, Stmt::prepare(conn, "INSERT INTO campaigns (kind, name, window_days, created_at) VALUES (?1, ?1, 14, ?2)"));
  TV_CHECK(add.bind(1, kind).bind(2, now).exec());
  const int64_t id = sqlite3_last_insert_rowid(conn);
  TV_TRY(Stmt link, Stmt::prepare(conn, "INSERT INTO automations (kind, days, campaign_id, changed_at) "
                                        "VALUES (?1, ?2, ?3, ?4) "
                                        "ON CONFLICT(kind) DO UPDATE SET campaign_id = excluded.campaign_id"));
  TV_CHECK(link.bind(1, kind).bind(2, default_automation_days(kind)).bind(3, id).bind(4, now).exec());
  return id;
}

Status add_campaign_recipient(sqlite3* conn, int64_t campaign_id, const CampaignRecipient& r, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO campaign_recipients (campaign_id, customer_id, phone, outcome, "
                                      "wa_message_id, sent_at, ref_id, coupon_code) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  return st.bind(1, campaign_id).bind(2, r.customer_id).bind(3, r.phone).bind(4, r.outcome).bind(5, r.wa_message_id)
      .bind(6, now).bind(7, r.ref_id).bind(8, r.coupon_code).exec();
}

Result<CampaignStats> campaign_stats(sqlite3* conn, int64_t campaign_id, int64_t window_days) {
  CampaignStats s;
  TV_TRY(Stmt totals, Stmt::prepare(conn,
                                    "SELECT COALESCE(SUM(r.outcome = 'queued'), 0), COALESCE(SUM(m.status = 'sent'), 0), "
                                    "COALESCE(SUM(m.status IN ('failed', 'skipped', 'cancelled')), 0), "
                                    "COALESCE(SUM(r.outcome <> 'queued'), 0) "
                                    "FROM campaign_recipients r "
                                    "LEFT JOIN wa_messages m ON m.id = r.wa_message_id AND r.wa_message_id > 0 "
                                    "WHERE r.campaign_id = ?1"));
  TV_TRY(bool row, totals.bind(1, campaign_id).step());
  if (row) {
    s.queued = totals.col_int(0);
    s.sent = totals.col_int(1);
    s.failed = totals.col_int(2);
    s.skipped = totals.col_int(3);
  }
  TV_TRY(Stmt back, Stmt::prepare(conn, "SELECT COUNT(DISTINCT r.id), COALESCE(SUM(b.total_paise), 0) "
                                        "FROM campaign_recipients r JOIN bills b ON b.customer_id = r.customer_id "
                                        "AND b.kind = 'sale' AND b.is_deleted = 0 "
                                        "AND b.timestamp > r.sent_at AND b.timestamp <= r.sent_at + ?2 "
                                        "WHERE r.campaign_id = ?1 AND r.outcome = 'queued'"));
  TV_TRY(row, back.bind(1, campaign_id).bind(2, window_days * kDayMs).step());
  if (row) {
    s.came_back = back.col_int(0);
    s.revenue_paise = back.col_int(1);
  }
  return s;
}

namespace {

constexpr std::string_view kCampaignColumns =
    "SELECT id, kind, name, audience, message, offer, coupon_code, window_days, created_at FROM campaigns";

CampaignView campaign_row(const Stmt& st) {
  return CampaignView{.id = st.col_int(0),
                      .kind = st.col_text(1),
                      .name = st.col_text(2),
                      .audience = st.col_text(3),
                      .message = st.col_text(4),
                      .offer = st.col_text(5),
                      .coupon_code = st.col_text(6),
                      .window_days = st.col_int(7),
                      .created_at = st.col_int(8)};
}

}  // namespace

Result<std::vector<CampaignView>> campaigns_listed(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kCampaignColumns) +
                                          " WHERE kind = 'campaign' ORDER BY created_at DESC, id DESC LIMIT 200"));
  std::vector<CampaignView> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.push_back(campaign_row(st));
  }
  for (CampaignView& c : out) {
    TV_TRY(c.results, campaign_stats(conn, c.id, c.window_days));
  }
  return out;
}

Result<std::optional<CampaignDetail>> campaign_detail_read(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt head, Stmt::prepare(conn, std::string(kCampaignColumns) + " WHERE id = ?1"));
  TV_TRY(bool found, head.bind(1, id).step());
  if (!found) return std::optional<CampaignDetail>{};
  CampaignDetail d{.campaign = campaign_row(head)};
  TV_TRY(d.campaign.results, campaign_stats(conn, id, d.campaign.window_days));
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT r.customer_id, COALESCE(c.name, ''), r.phone, r.outcome, COALESCE(m.status, ''), "
                                "r.sent_at, "
                                "COALESCE((SELECT MIN(b.timestamp) FROM bills b WHERE b.customer_id = r.customer_id "
                                "AND b.kind = 'sale' AND b.is_deleted = 0 AND b.timestamp > r.sent_at "
                                "AND b.timestamp <= r.sent_at + ?2), 0), "
                                "COALESCE((SELECT SUM(b.total_paise) FROM bills b WHERE b.customer_id = r.customer_id "
                                "AND b.kind = 'sale' AND b.is_deleted = 0 AND b.timestamp > r.sent_at "
                                "AND b.timestamp <= r.sent_at + ?2), 0) "
                                "FROM campaign_recipients r LEFT JOIN customers c ON c.id = r.customer_id "
                                "LEFT JOIN wa_messages m ON m.id = r.wa_message_id AND r.wa_message_id > 0 "
                                "WHERE r.campaign_id = ?1 ORDER BY r.sent_at DESC, r.id DESC LIMIT 2000"));
  st.bind(1, id).bind(2, d.campaign.window_days * kDayMs);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    CampaignRecipientRow r{.customer_id = st.col_int(0),
                           .name = st.col_text(1),
                           .phone = st.col_text(2),
                           .outcome = st.col_text(3),
                           .status = st.col_text(4),
                           .sent_at = st.col_int(5)};
    // Only a message that went out can have brought the customer back.
    if (r.outcome == "queued") {
      r.came_back_at = st.col_int(6);
      r.spend_paise = st.col_int(7);
    }
    d.recipients.push_back(std::move(r));
  }
  return std::optional{std::move(d)};
}

}  // namespace tv
