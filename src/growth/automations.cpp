/*
 * Keeps the settings of the shop's automatic messages and works out which customers each one is
 * due for now. Settings are checked and stored one kind at a time, and a kind without a row reads
 * as its defaults. The due list takes two paths: birthday, win-back and welcome are judged from
 * the customer rows and the last send, while feedback, stamps and referral start from queries over
 * bills and customers. Both paths drop customers without a phone. Nothing here sends a message;
 * the recipients already recorded for campaigns are what stops a repeat.
 */
#include "growth/automations.h"

#include <algorithm>

#include "base/text.h"
#include "db/sqlite.h"
#include "growth/campaigns.h"
#include "growth/insight.h"

namespace tv {

namespace {

constexpr int64_t k30DaysMs = 2'592'000'000;
constexpr int64_t k300DaysMs = 25'920'000'000;
constexpr int64_t kWeekMs = 604'800'000;
constexpr int64_t kHourMs = 3'600'000;

// Both ends are allowed values.
struct DaysRange {
  int64_t lo, hi;
};

// The unit depends on the kind: hours after the bill for feedback, bills per reward for stamps,
// days for the others. A kind not named here, such as referral, accepts only 0.
DaysRange days_range(std::string_view kind) {
  if (kind == "birthday") return {0, 7};
  if (kind == "win_back") return {14, 180};
  if (kind == "welcome") return {0, 30};
  if (kind == "feedback") return {0, 48};
  if (kind == "stamps") return {2, 50};
  return {0, 0};
}

bool has_reward(std::string_view kind) { return kind == "stamps" || kind == "referral"; }

// Reads one kind's settings together with how its campaign has done. Without a stored row the
// answer is the defaults, not an error.
Result<Automation> automation_of(sqlite3* conn, std::string_view kind, int64_t now) {
  Automation a{.kind = std::string(kind), .days = default_automation_days(kind)};
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT enabled, days, message, offer, coupon_code, campaign_id, reward_kind, "
                                      "reward_value, reward_days, min_bill_paise, started_at FROM automations "
                                      "WHERE kind = ?1"));
  TV_TRY(bool row, st.bind(1, kind).step());
  if (!row) return a;
  a.enabled = st.col_int(0) != 0;
  a.days = st.col_int(1);
  a.message = st.col_text(2);
  a.offer = st.col_text(3);
  a.coupon_code = st.col_text(4);
  a.campaign_id = st.col_int(5);
  a.reward_kind = st.col_text(6);
  a.reward_value = st.col_int(7);
  a.reward_days = st.col_int(8);
  a.min_bill_paise = st.col_int(9);
  a.started_at = st.col_int(10);
  // No campaign is tied to this automation yet, so there are no results or sends to count.
  if (a.campaign_id <= 0) return a;
  TV_TRY(CampaignStats stats, campaign_stats(conn, a.campaign_id, 14));
  a.results = ipc::ojson(stats);
  TV_TRY(Stmt sent, Stmt::prepare(conn, "SELECT COUNT(*) FROM campaign_recipients WHERE campaign_id = ?1 "
                                        "AND outcome = 'queued' AND sent_at >= ?2"));
  TV_TRY(bool counted, sent.bind(1, a.campaign_id).bind(2, now - k30DaysMs).step());
  a.sent30 = counted ? sent.col_int(0) : 0;
  return a;
}

// A phone of nothing but white space counts as none.
bool reachable(const CrmCustomer& c) { return !trim_white_space(c.phone).empty(); }

// Relies on the column order of its queries: customer, reference id, then the friend's name. Pass
// `with_friend` only when the query selects that third column.
Result<std::vector<DueCandidate>> candidates(Stmt& st, bool with_friend) {
  std::vector<DueCandidate> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(DueCandidate{.customer_id = st.col_int(0),
                               .ref_id = st.col_int(1),
                               .friend_name = with_friend ? st.col_text(2) : std::string()});
  }
}

// Finds bills that became old enough within the last 24 hours: with `days` 2, those from 2 up to
// 26 hours old. Bills from before the automation was switched on are left out, as are customers
// asked or messaged for feedback within 30 days. Grouping gives each customer one entry, for the
// highest bill id.
Result<std::vector<DueCandidate>> feedback_candidates(sqlite3* conn, const Automation& a, int64_t now) {
  const int64_t h = now - a.days * kHourMs;
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT b.customer_id, MAX(b.id) FROM bills b WHERE b.is_deleted = 0 AND b.kind = 'sale' "
                                "AND b.customer_id IS NOT NULL AND b.timestamp <= ?1 AND b.timestamp > ?1 - 86400000 "
                                "AND b.timestamp >= ?2 "
                                "AND NOT EXISTS (SELECT 1 FROM feedback f WHERE f.customer_id = b.customer_id "
                                "AND f.asked_at > ?3) "
                                "AND NOT EXISTS (SELECT 1 FROM campaign_recipients r JOIN campaigns c "
                                "ON c.id = r.campaign_id WHERE r.customer_id = b.customer_id AND c.kind = 'feedback' "
                                "AND r.sent_at > ?3) "
                                "GROUP BY b.customer_id"));
  st.bind(1, h).bind(2, a.started_at).bind(3, now - k30DaysMs);
  return candidates(st, false);
}

Result<std::vector<DueCandidate>> stamps_candidates(sqlite3* conn, const Automation& a) {
  // Keeps the division below from ever dividing by zero.
  const int64_t per = a.days < 2 ? 1 : a.days;
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT b.customer_id, COUNT(*), "
                                "(SELECT COUNT(*) FROM campaign_recipients r JOIN campaigns c ON c.id = r.campaign_id "
                                "WHERE r.customer_id = b.customer_id AND c.kind = 'stamps' AND r.coupon_code <> '') "
                                "FROM bills b WHERE b.is_deleted = 0 AND b.kind = 'sale' AND b.customer_id IS NOT NULL "
                                "AND b.timestamp >= ?1 AND b.total_paise >= ?2 GROUP BY b.customer_id"));
  st.bind(1, a.started_at).bind(2, a.min_bill_paise);
  std::vector<DueCandidate> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    const int64_t given = st.col_int(2);
    // Whole cards earned against rewards already sent with a coupon. With 10 bills to a card, 23
    // bills and 1 reward given, 23 / 10 = 2 is above 1, so reward number 2 is due. A customer who
    // is several behind gets one entry, and the next number only once this one is recorded.
    if (st.col_int(1) / per > given) out.push_back(DueCandidate{.customer_id = st.col_int(0), .ref_id = given + 1});
  }
}

// The customer to reward is the one who referred; the reference id is the friend. A friend counts
// after one sale of at least the minimum bill since the start, and earns the referrer one reward,
// because the recipient row with that friend's id rules the pair out afterwards. Customers entered
// as their own referrer are skipped.
Result<std::vector<DueCandidate>> referral_candidates(sqlite3* conn, const Automation& a) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT f.referred_by, f.id, f.name FROM customers f WHERE f.is_deleted = 0 "
                                "AND f.referred_by IS NOT NULL AND f.referred_by <> f.id "
                                "AND EXISTS (SELECT 1 FROM bills b WHERE b.customer_id = f.id AND b.kind = 'sale' "
                                "AND b.is_deleted = 0 AND b.timestamp >= ?1 AND b.total_paise >= ?2) "
                                "AND NOT EXISTS (SELECT 1 FROM campaign_recipients r JOIN campaigns c "
                                "ON c.id = r.campaign_id WHERE c.kind = 'referral' AND r.customer_id = f.referred_by "
                                "AND r.ref_id = f.id)"));
  st.bind(1, a.started_at).bind(2, a.min_bill_paise);
  return candidates(st, true);
}

// `last` is when this kind was last sent to the customer, empty if it never was. Kinds that work
// from candidates answer false here.
bool due_by_customer(const Automation& a, const CrmCustomer& c, std::optional<int64_t> last, int64_t now) {
  // 300 days is far longer than the days a birthday stays due, so it is greeted once, yet short
  // enough to let next year's through.
  if (a.kind == "birthday")
    return birthday_within(c.birthday, now, a.days + 1) && (!last || now - *last > k300DaysMs);
  // With `days` 60, a customer away 60 to 90 days is due. A send later than the last visit blocks
  // another until they come back, so each absence gets one message.
  if (a.kind == "win_back")
    return c.visits >= 1 && a.days <= c.days_since && c.days_since <= a.days + 30 && (!last || *last < c.last_visit);
  // With `days` 3, due from 3 to 10 days after the first visit. The extra week covers days on
  // which nobody sent, and any earlier welcome rules out a second.
  if (a.kind == "welcome") {
    const int64_t age = now - c.first_visit;
    return c.visits >= 1 && a.days * kDayMs <= age && age <= a.days * kDayMs + kWeekMs && !last;
  }
  return false;
}

}  // namespace

// One entry per known kind, in the order of `kAutomationKinds`, whether or not it has a row.
Result<std::vector<Automation>> load_automations(sqlite3* conn, int64_t now) {
  std::vector<Automation> out;
  for (std::string_view kind : kAutomationKinds) {
    TV_TRY(Automation a, automation_of(conn, kind, now));
    out.push_back(std::move(a));
  }
  return out;
}

// Empty means the kind was never stored, which differs from stored and switched off.
Result<std::optional<bool>> automation_enabled(sqlite3* conn, std::string_view kind) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT enabled FROM automations WHERE kind = ?1"));
  TV_TRY(bool row, st.bind(1, kind).step());
  if (!row) return std::optional<bool>{};
  return std::optional{st.col_int(0) != 0};
}

// Moves the entry out, so the list is spent after the call.
std::optional<Automation> find_automation_by_kind(std::vector<Automation>&& list, std::string_view kind) {
  for (Automation& a : list)
    if (a.kind == kind) return std::move(a);
  return std::nullopt;
}

// Every check comes before the write, so refused settings leave the stored row as it was. The
// answer is read back from the database and so carries the trimmed texts and the campaign results.
Result<Automation> automation_store(sqlite3* conn, const Automation& in, int64_t now) {
  const std::string& kind = in.kind;
  if (!is_automation_kind(kind)) return AppError::invalid("unknown automation " + kind);
  const DaysRange range = days_range(kind);
  if (in.days < range.lo || in.days > range.hi)
    return AppError::invalid("days must be between " + std::to_string(range.lo) + " and " + std::to_string(range.hi));
  if (char_count(in.message) > 1000) return AppError::invalid("the message is too long (1000 letters at most)");
  // Stays empty for kinds without a reward, whatever the caller sent.
  std::string reward_kind;
  if (has_reward(kind)) {
    reward_kind = in.reward_kind;
    constexpr std::string_view kBadReward = "the reward is 1 to 100 % off, or \u20b91 or more off";
    // A flat reward is in paise: 100 is ₹1 and 10,000,000 is ₹100,000.
    if (reward_kind == "flat") {
      if (in.reward_value < 100 || in.reward_value > 10'000'000) return AppError::invalid(std::string(kBadReward));
    } else if (reward_kind == "percent") {
      if (in.reward_value < 1 || in.reward_value > 100) return AppError::invalid(std::string(kBadReward));
    } else if (reward_kind.empty()) {
      // A reward may be left unset while the automation is off, so a half-filled form can be
      // saved.
      if (in.enabled) return AppError::invalid("set the reward first (\u20b9 off or % off)");
    } else {
      return AppError::invalid("unknown reward");
    }
  }
  // Checked for every kind, including those that give no reward.
  if (in.reward_days < 1 || in.reward_days > 365 || in.min_bill_paise < 0 || in.min_bill_paise > 100'000'000)
    return AppError::invalid("check the reward's valid days and the minimum bill");
  // Must be read before the upsert overwrites it. A missing row counts as off.
  TV_TRY(std::optional<bool> was_on, automation_enabled(conn, kind));
  // Switching on restarts the counts of visits, feedback bills and first bills.
  const int64_t start = in.enabled && !was_on.value_or(false) ? now : -1;
  // A start of -1 means keep the old one: an update leaves `started_at` alone, and a first insert
  // stores 0 instead. Saving an automation that is already on therefore does not restart its
  // counts.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO automations (kind, enabled, days, message, offer, coupon_code, changed_at, "
                                "reward_kind, reward_value, reward_days, min_bill_paise, started_at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, MAX(?12, 0)) "
                                "ON CONFLICT(kind) DO UPDATE SET enabled = excluded.enabled, days = excluded.days, "
                                "message = excluded.message, offer = excluded.offer, "
                                "coupon_code = excluded.coupon_code, changed_at = excluded.changed_at, "
                                "reward_kind = excluded.reward_kind, reward_value = excluded.reward_value, "
                                "reward_days = excluded.reward_days, min_bill_paise = excluded.min_bill_paise, "
                                "started_at = CASE WHEN ?12 >= 0 THEN ?12 ELSE started_at END"));
  st.bind(1, kind).bind(2, in.enabled).bind(3, in.days).bind(4, trim_white_space(in.message))
      .bind(5, trim_white_space(in.offer)).bind(6, trim_white_space(in.coupon_code)).bind(7, now)
      .bind(8, reward_kind).bind(9, in.reward_value).bind(10, in.reward_days).bind(11, in.min_bill_paise)
      .bind(12, start);
  TV_CHECK(st.exec());
  TV_TRY(std::vector<Automation> all, load_automations(conn, now));
  // Relies on `is_automation_kind` accepting only names in `kAutomationKinds`; any other would
  // leave nothing to dereference.
  return *find_automation_by_kind(std::move(all), kind);
}

// The customer's own fields lie at the top level, beside the two added here.
void to_json(ipc::ojson& j, const DueCustomer& d) {
  j = ipc::ojson::object();
  serialize_crm_customer(d.customer, j);
  j["refId"] = d.ref_id;
  j["friend"] = d.friend_name;
}

// The map points into `rows`, which must outlive it and not be resized meanwhile.
CustomerMap due_customer_map(const std::vector<CrmCustomer>& rows) {
  CustomerMap map;
  map.reserve(rows.size());
  for (const CrmCustomer& c : rows) map[c.id] = &c;
  return map;
}

// Counts recipients whatever their outcome. A customer never sent this kind has no entry.
Result<std::unordered_map<int64_t, int64_t>> last_sent_by_customer(sqlite3* conn, std::string_view kind) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT r.customer_id, MAX(r.sent_at) FROM campaign_recipients r "
                                      "JOIN campaigns c ON c.id = r.campaign_id WHERE c.kind = ?1 "
                                      "GROUP BY r.customer_id"));
  st.bind(1, kind);
  std::unordered_map<int64_t, int64_t> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out[st.col_int(0)] = st.col_int(1);
  }
}

std::vector<DueCustomer> due_entries_for_customers(const Automation& a, const std::vector<CrmCustomer>& rows,
                                                   const std::unordered_map<int64_t, int64_t>& last, int64_t now) {
  std::vector<DueCustomer> out;
  for (const CrmCustomer& c : rows) {
    if (!reachable(c)) continue;
    const auto it = last.find(c.id);
    if (due_by_customer(a, c, it == last.end() ? std::nullopt : std::optional(it->second), now))
      out.push_back(DueCustomer{.customer = c});
  }
  return out;
}

// A candidate missing from the customer map is dropped without an error.
std::vector<DueCustomer> due_entries_from_candidates(const std::vector<DueCandidate>& candidates,
                                                     const CustomerMap& customers) {
  std::vector<DueCustomer> out;
  for (const DueCandidate& d : candidates) {
    const auto it = customers.find(d.customer_id);
    if (it == customers.end() || !reachable(*it->second)) continue;
    out.push_back(DueCustomer{.customer = *it->second, .ref_id = d.ref_id, .friend_name = d.friend_name});
  }
  return out;
}

Result<std::vector<AutomationDue>> automations_due_list(sqlite3* conn, int64_t now, const CrmRowsSource& crm_rows) {
  TV_TRY(std::vector<Automation> all, load_automations(conn, now));
  std::vector<AutomationDue> out;
  std::optional<std::vector<CrmCustomer>> rows;
  for (Automation& a : all) {
    if (!a.enabled) continue;
    // Loaded once, on the first automation that is on, and shared by the rest; with all switched
    // off the rows are never read.
    if (!rows) {
      TV_TRY(rows, crm_rows(conn, now));
    }
    std::vector<DueCustomer> due;
    // These three need the time of the last send; the queries below check earlier sends
    // themselves.
    if (a.kind == "birthday" || a.kind == "win_back" || a.kind == "welcome") {
      TV_TRY(auto last, last_sent_by_customer(conn, a.kind));
      due = due_entries_for_customers(a, *rows, last, now);
    } else {
      std::vector<DueCandidate> found;
      // Any kind not named before this point is read as a referral, so a new kind needs its own
      // branch.
      auto read = a.kind == "feedback" ? feedback_candidates(conn, a, now)
                  : a.kind == "stamps" ? stamps_candidates(conn, a)
                                       : referral_candidates(conn, a);
      TV_TRY(found, std::move(read));
      // The temporary map lasts until the call returns, and the entries hold copies of the
      // customers.
      due = due_entries_from_candidates(found, due_customer_map(*rows));
    }
    if (!due.empty()) out.push_back(AutomationDue{.automation = std::move(a), .customers = std::move(due)});
  }
  return out;
}

}  // namespace tv
