/*
 * Writes campaigns and their recipient rows, and works out each campaign's results from stored
 * rows at read time. The campaign list and the detail view both get their totals from one routine,
 * campaigns_stats. That routine gathers recipient rows, looks up how their queue messages ended,
 * then matches sale bills to the days after each message. A sale counts for a message when it is
 * later than `sent_at` and no later than the window's end; the detail query repeats this rule in
 * SQL, so a change to one must be made in both.
 */
#include "growth/campaigns.h"

#include <algorithm>
#include <tuple>

#include "base/money.h"
#include "db/sqlite.h"

namespace tv {

// Exact, case-sensitive match against the fixed list, so "" and "Birthday" are both refused.
bool is_automation_kind(std::string_view kind) {
  return std::find(std::begin(kAutomationKinds), std::end(kAutomationKinds), kind) != std::end(kAutomationKinds);
}

// Used for the first row of a kind only; an existing row's `days` is left alone by
// automation_campaign_id.
int64_t default_automation_days(std::string_view kind) {
  if (kind == "stamps") return 10;
  if (kind == "win_back") return 30;
  if (kind == "feedback") return 2;
  if (kind == "welcome") return 1;
  return 0;
}

// The join to `campaigns` makes a link to a vanished campaign count as no link, so such a kind
// gets a fresh campaign instead of an id that leads nowhere.
Result<int64_t> automation_campaign_id(sqlite3* conn, std::string_view kind, int64_t now) {
  TV_TRY(Stmt found, Stmt::prepare(conn, "SELECT a.campaign_id FROM automations a JOIN campaigns c ON c.id = a.campaign_id "
                                         "WHERE a.kind = ?1"));
  TV_TRY(bool row, found.bind(1, kind).step());
  if (row) return found.col_int(0);
  TV_TRY(Stmt add, Stmt::prepare(conn, "INSERT INTO campaigns (kind, name, window_days, created_at) VALUES (?1, ?1, 14, ?2)"));
  TV_CHECK(add.bind(1, kind).bind(2, now).exec());
  // Read before the next insert, which may itself change the connection's last row id.
  const int64_t id = sqlite3_last_insert_rowid(conn);
  // On conflict only `campaign_id` is replaced. The default days and `changed_at` bound here reach
  // the table just when the kind had no row, so a shopkeeper's settings survive a relink.
  TV_TRY(Stmt link, Stmt::prepare(conn, "INSERT INTO automations (kind, days, campaign_id, changed_at) "
                                        "VALUES (?1, ?2, ?3, ?4) "
                                        "ON CONFLICT(kind) DO UPDATE SET campaign_id = excluded.campaign_id"));
  TV_CHECK(link.bind(1, kind).bind(2, default_automation_days(kind)).bind(3, id).bind(4, now).exec());
  return id;
}

// `now` becomes `sent_at` whatever the outcome is, and for a queued row it is the moment the
// return window starts.
Status add_campaign_recipient(sqlite3* conn, int64_t campaign_id, const CampaignRecipient& r, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO campaign_recipients (campaign_id, customer_id, phone, outcome, "
                                      "wa_message_id, sent_at, ref_id, coupon_code) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  return st.bind(1, campaign_id).bind(2, r.customer_id).bind(3, r.phone).bind(4, r.outcome).bind(5, r.wa_message_id)
      .bind(6, now).bind(7, r.ref_id).bind(8, r.coupon_code).exec();
}

Result<std::vector<CampaignStats>> campaigns_stats(sqlite3* conn, std::span<const CampaignWindow> campaigns) {
  // Held until the function returns, so it spans all the statements below.
  const ReadSnapshot snapshot(conn);
  std::vector<CampaignStats> out(campaigns.size());
  struct Visit {
    int64_t customer_id;
    int64_t sent_at;
    size_t campaign;
  };
  std::vector<Visit> visits;
  std::vector<std::pair<int64_t, size_t>> messages;  // queue row, campaign
  TV_TRY(Stmt rows, Stmt::prepare(conn, "SELECT customer_id, outcome = 'queued', sent_at, wa_message_id "
                                        "FROM campaign_recipients WHERE campaign_id = ?1"));
  for (size_t i = 0; i < campaigns.size(); ++i) {
    CampaignStats& s = out[i];
    TV_CHECK(rows.reset());
    rows.bind(1, campaigns[i].id);
    for (;;) {
      TV_TRY(bool row, rows.step());
      if (!row) break;
      // An id of 0 means no queue row. The outcome is not asked here: sent and failed follow the
      // message, queued and skipped follow the recipient row.
      if (rows.col_int(3) > 0) messages.emplace_back(rows.col_int(3), i);
      if (rows.col_int(1) != 0) {
        s.queued += 1;
        // Only queued recipients become visits, so a sale to a skipped customer never counts as a
        // return.
        visits.push_back(Visit{rows.col_int(0), rows.col_int(2), i});
      } else {
        s.skipped += 1;
      }
    }
  }

  // The queue rows' states: for many messages, one pass over the narrow
  // queue index costs fewer page reads than a look-up of each wide row.
  TV_TRY(int64_t last_row, query_int(conn, "SELECT COALESCE(MAX(id), 0) FROM wa_messages"));
  auto count_state = [&](size_t campaign, bool sent) {
    (sent ? out[campaign].sent : out[campaign].failed) += 1;
  };
  // The highest id stands in for the table's size. With 200 messages the single pass is used up to
  // id 10,000; from 10,001 on, each message is looked up by itself.
  if (last_row <= static_cast<int64_t>(messages.size()) * 50) {
    std::vector<std::pair<int64_t, bool>> ended;  // id, sent
    TV_TRY(Stmt states, Stmt::prepare(conn, "SELECT id, status = 'sent' FROM wa_messages "
                                            "WHERE status IN ('sent', 'failed', 'skipped', 'cancelled')"));
    for (;;) {
      TV_TRY(bool row, states.step());
      if (!row) break;
      ended.emplace_back(states.col_int(0), states.col_int(1) != 0);
    }
    std::sort(ended.begin(), ended.end());
    for (const auto& [id, campaign] : messages) {
      // false sorts before true, so searching for {id, false} lands on the id's entry whichever
      // flag it carries. A message still waiting is not in the list and counts as neither sent nor
      // failed, so queued can exceed their sum.
      const auto it = std::lower_bound(ended.begin(), ended.end(), std::pair{id, false});
      if (it != ended.end() && it->first == id) count_state(campaign, it->second);
    }
  } else {
    TV_TRY(Stmt state, Stmt::prepare(conn, "SELECT status = 'sent' FROM wa_messages "
                                           "WHERE id = ?1 AND status IN ('sent', 'failed', 'skipped', 'cancelled')"));
    for (const auto& [id, campaign] : messages) {
      TV_CHECK(state.reset());
      TV_TRY(bool row, state.bind(1, id).step());
      if (row) count_state(campaign, state.col_int(0) != 0);
    }
  }

  // Each customer's sales over the span of all their visits are read once,
  // and every visit counts its own window of them.
  std::sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
    return std::tie(a.customer_id, a.sent_at) < std::tie(b.customer_id, b.sent_at);
  });
  TV_TRY(Stmt sales, Stmt::prepare(conn, "SELECT timestamp, total_paise FROM bills WHERE customer_id = ?1 "
                                         "AND is_deleted = 0 AND kind = 'sale' AND timestamp > ?2 AND timestamp <= ?3 "
                                         "ORDER BY timestamp"));
  std::vector<int64_t> at;
  std::vector<int64_t> spent;  // spent[k]: the sum of the first k sales
  // The window length comes from the visit's own campaign, as one customer's visits may belong to
  // campaigns with different lengths.
  auto window_end = [&](const Visit& v) { return v.sent_at + campaigns[v.campaign].window_days * kDayMs; };
  for (size_t first = 0; first < visits.size();) {
    size_t last = first;
    int64_t until = window_end(visits[first]);
    while (last + 1 < visits.size() && visits[last + 1].customer_id == visits[first].customer_id) {
      ++last;
      // The latest visit need not end last: a 30-day window from day 0 outlasts a 14-day one from
      // day 5, which ends on day 19.
      until = std::max(until, window_end(visits[last]));
    }
    at.clear();
    // The leading 0 keeps `spent` one longer than `at`, so a window that starts before the first
    // sale can subtract spent[0].
    spent.assign(1, 0);
    TV_CHECK(sales.reset());
    sales.bind(1, visits[first].customer_id).bind(2, visits[first].sent_at).bind(3, until);
    for (;;) {
      TV_TRY(bool row, sales.step());
      if (!row) break;
      at.push_back(sales.col_int(0));
      spent.push_back(add_sat(spent.back(), sales.col_int(1)));
    }
    for (size_t v = first; v <= last; ++v) {
      // Both bounds skip past equal times, which leaves out a sale at `sent_at` and takes in one
      // at the window's end. With sales of 100, 200 and 300 at times 10, 20 and 30, `spent` is 0,
      // 100, 300, 600; a visit from 10 to 30 gives from 1 and to 3, so 600 - 100 = 500.
      const auto from = std::upper_bound(at.begin(), at.end(), visits[v].sent_at) - at.begin();
      const auto to = std::upper_bound(at.begin(), at.end(), window_end(visits[v])) - at.begin();
      if (to == from) continue;
      CampaignStats& s = out[visits[v].campaign];
      // Counted once per visit, however many sales fall in its window.
      s.came_back += 1;
      s.revenue_paise = add_sat(s.revenue_paise, spent[to] - spent[from]);
    }
    first = last + 1;
  }
  return out;
}

// One window in gives one result out, so front() always exists; an id without recipient rows
// yields all zeros.
Result<CampaignStats> campaign_stats(sqlite3* conn, int64_t campaign_id, int64_t window_days) {
  const CampaignWindow one{campaign_id, window_days};
  TV_TRY(std::vector<CampaignStats> s, campaigns_stats(conn, std::span(&one, 1)));
  return s.front();
}

namespace {

// The column order is tied to the indexes in campaign_row. Callers append their own WHERE clause.
constexpr std::string_view kCampaignColumns =
    "SELECT id, kind, name, audience, message, offer, coupon_code, window_days, created_at FROM campaigns";

// Leaves `results` at zeros for the caller to fill.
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
  std::vector<CampaignWindow> windows;
  windows.reserve(out.size());
  // Built in the order of `out`, which is what lets stats[i] be paired with out[i] below.
  for (const CampaignView& c : out) windows.push_back(CampaignWindow{c.id, c.window_days});
  TV_TRY(std::vector<CampaignStats> stats, campaigns_stats(conn, windows));
  for (size_t i = 0; i < out.size(); ++i) out[i].results = stats[i];
  return out;
}

Result<std::optional<CampaignDetail>> campaign_detail_read(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt head, Stmt::prepare(conn, std::string(kCampaignColumns) + " WHERE id = ?1"));
  TV_TRY(bool found, head.bind(1, id).step());
  if (!found) return std::optional<CampaignDetail>{};
  CampaignDetail d{.campaign = campaign_row(head)};
  // Totals cover every recipient of the campaign, while the list below stops at 2,000, so adding
  // up the listed rows can give less.
  TV_TRY(d.campaign.results, campaign_stats(conn, id, d.campaign.window_days));
  // The left joins keep a recipient whose customer or queue row is gone, with "" in place of the
  // name or status. The test on `wa_message_id` sits in the join, since in WHERE it would drop
  // recipients that never had a message. Without a sale in the window both subqueries give 0.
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
  // The window is bound in milliseconds to match the timestamps: 14 days is 1,209,600,000.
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
