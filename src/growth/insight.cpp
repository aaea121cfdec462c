/*
 * Works out what the shop's bills, loyalty records and feedback say about its customers, as a
 * list, a dashboard and a single profile. All three start from the same path: crm_loyalty_info
 * loads the loyalty tables, stats_rows sums the bills for each customer, vip_cutoff finds the
 * spending threshold among them all, and crm_segment_of and crm_row turn each result into a
 * CrmCustomer. Because that threshold depends on the whole customer base, even one profile needs
 * the full computation. The caller passes `now`, against which the time windows are measured.
 * Nothing is kept between calls.
 */
#include "growth/insight.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "base/dates.h"
#include "base/money.h"
#include "base/text.h"
#include "db/sqlite.h"
#include "growth/crm.h"
#include "growth/feedback.h"
#include "growth/stamps.h"
#include "loyalty/member.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "platform/clock.h"

namespace tv {

namespace {

constexpr int64_t k30Days = 30 * kDayMs;
constexpr int64_t k90Days = 90 * kDayMs;
constexpr int64_t k365Days = 365 * kDayMs;
// One millisecond short of 61 days, so an inclusive comparison accepts up to 60 whole days.
constexpr int64_t kUnder61Days = 61 * kDayMs - 1;
constexpr int64_t k91Days = 91 * kDayMs;

// What one statistics query row gives.
struct StatsRow {
  int64_t id = 0;
  std::string name, phone;
  int64_t udhaar = 0, visits = 0, spend = 0, spend365 = 0, visits90 = 0, first = 0, last = 0;
};

// A row whose status is not "in" is kept as well, because its birthday is still used.
struct Member {
  bool in = false;
  std::string birthday;
};

struct LoyaltyInfo {
  bool programme_on = false;
  std::unordered_map<int64_t, Member> members;
  std::unordered_map<int64_t, int64_t> points;
};

// Both tables are read whole, once, so that building the customer rows needs no query for each
// customer.
Result<LoyaltyInfo> crm_loyalty_info(sqlite3* conn) {
  LoyaltyInfo info;
  TV_TRY(LoyaltySettings settings, loyalty_settings_get(conn));
  info.programme_on = settings.enabled;
  TV_TRY(Stmt members, Stmt::prepare(conn, "SELECT customer_id, status, birthday FROM loyalty_members"));
  for (;;) {
    TV_TRY(bool row, members.step());
    if (!row) break;
    info.members[members.col_int(0)] = Member{.in = members.col_text(1) == "in", .birthday = members.col_text(2)};
  }
  TV_TRY(Stmt points, Stmt::prepare(conn, "SELECT customer_id, SUM(points) FROM loyalty_txns GROUP BY customer_id"));
  for (;;) {
    TV_TRY(bool row, points.step());
    if (!row) break;
    info.points[points.col_int(0)] = points.col_int(1);
  }
  return info;
}

// The bills' figures are grouped once into a map and joined to the
// customers here: joined in SQL, the grouped bills were scanned again for
// every customer.
Result<std::vector<StatsRow>> stats_rows(sqlite3* conn, int64_t now) {
  std::unordered_map<int64_t, StatsRow> figures;
  {
    // Summed here off the customer index, which holds every column read and
    // gives each customer's bills together: summed in SQL it took several
    // times as long. Return totals are negative, so spend is net.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT customer_id, kind = 'sale', timestamp, total_paise FROM bills "
                                  "WHERE is_deleted = 0 AND kind IN ('sale', 'return') AND customer_id IS NOT NULL "
                                  "ORDER BY customer_id"));
    const int64_t from90 = now - k90Days, from365 = now - k365Days;
    // The rows come grouped by customer, so the map is searched only when the id changes. Adding
    // entries to an unordered_map does not move existing ones, so the pointer stays good.
    StatsRow* f = nullptr;
    int64_t at = 0;
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      const int64_t id = st.col_int(0);
      if (!f || id != at) f = &figures[id], at = id;
      const bool sale = st.col_int(1) != 0;
      const int64_t t = st.col_int(2), total = st.col_int(3);
      f->spend = add_sat(f->spend, total);
      if (t >= from365) f->spend365 = add_sat(f->spend365, total);
      // A return lowers the spend, by its own date for the 365-day figure, but is no visit and
      // does not move the first or last date.
      if (!sale) continue;
      if (t >= from90) ++f->visits90;
      // The first sale sets both dates, since the initial 0 would win every later minimum. The
      // query does not order a customer's bills by time, hence the minimum and maximum.
      if (f->visits++ == 0) f->first = f->last = t;
      else f->first = std::min(f->first, t), f->last = std::max(f->last, t);
    }
  }
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, name, COALESCE(phone, ''), udhaar_paise FROM customers "
                                "WHERE is_deleted = 0 ORDER BY id"));
  std::vector<StatsRow> rows;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return rows;
    // A customer without bills gets zeros. Figures of removed customers find no row here and are
    // dropped. The id order of this query also settles ties in the later stable sorts.
    auto f = figures.find(st.col_int(0));
    StatsRow r = f == figures.end() ? StatsRow{} : f->second;
    r.id = st.col_int(0), r.name = st.col_text(1), r.phone = st.col_text(2), r.udhaar = st.col_int(3);
    rows.push_back(std::move(r));
  }
}

// The 365-day spend at place ⌈n / 10⌉ of the n positive ones, largest
// first; none below ten such customers. Those level with it all qualify.
std::optional<int64_t> vip_cutoff(const std::vector<StatsRow>& rows) {
  std::vector<int64_t> spends;
  for (const StatsRow& r : rows)
    if (r.spend365 > 0) spends.push_back(r.spend365);
  if (spends.size() < 10) return std::nullopt;
  // With 25 spenders this is (25 + 9) / 10 = 3, the third largest spend. The check for ten above
  // also keeps `k - 1` from going below zero.
  const size_t k = (spends.size() + 9) / 10;
  std::nth_element(spends.begin(), spends.begin() + (k - 1), spends.end(), std::greater<>());
  return spends[k - 1];
}

// The first rule that fits wins, so the order matters. A big spender last seen 40 days ago is Vip
// rather than AtRisk, and one who first came last week is Vip rather than New.
CrmSegment crm_segment_of(const StatsRow& r, std::optional<int64_t> cutoff, int64_t now) {
  if (r.visits == 0) return CrmSegment::NoVisits;
  const int64_t since_last = now - r.last;
  if (cutoff && since_last <= kUnder61Days && r.spend365 >= *cutoff && r.spend365 > 0) return CrmSegment::Vip;
  if (now - r.first <= k30Days) return CrmSegment::New;
  const int64_t days = since_last / kDayMs;
  // Needs two visits: a customer whose single visit was 45 days ago is too old for New, skips this
  // rule, is not yet Lost and ends as Occasional.
  if (r.visits >= 2 && days >= 31 && days <= 90) return CrmSegment::AtRisk;
  if (since_last >= k91Days) return CrmSegment::Lost;
  // What arrives here first came over 30 days ago and was last seen under 91 days ago. Two sales
  // within 90 days make the difference.
  return r.visits90 >= 2 ? CrmSegment::Regular : CrmSegment::Occasional;
}

// Takes the row over: name and phone are moved out, while the numbers stay readable below.
CrmCustomer crm_row(StatsRow&& r, CrmSegment segment, int64_t now, const LoyaltyInfo& loyalty) {
  CrmCustomer c{.id = r.id,
                .name = std::move(r.name),
                .phone = std::move(r.phone),
                .visits = r.visits,
                .spend_paise = r.spend,
                .first_visit = r.first,
                .last_visit = r.last,
                .segment = segment,
                .udhaar_paise = r.udhaar};
  if (r.visits >= 1) {
    // Net spend over the number of sales: sales of 50000 and 30000 with a return of -10000 give
    // 70000 / 2 = 35000. The check on visits prevents a division by zero.
    c.avg_bill_paise = r.spend / r.visits;
    c.days_since = (now - r.last) / kDayMs;
  }
  auto m = loyalty.members.find(r.id);
  const bool member = m != loyalty.members.end() && m->second.in;
  // The birthday is copied whatever the membership status, so birthday_soon can be true for
  // someone who is not a member.
  if (m != loyalty.members.end()) c.birthday = m->second.birthday;
  if (loyalty.programme_on && member) {
    // A current member without transactions shows 0 points. For anyone else, or with the programme
    // off, the field keeps its default.
    auto p = loyalty.points.find(r.id);
    c.points = p == loyalty.points.end() ? 0 : p->second;
  }
  // Seven days counting today, so today up to six days ahead.
  c.birthday_soon = birthday_within(c.birthday, now, 7);
  return c;
}

// Takes the loyalty data as an argument so that the dashboard and the profile, which need it again
// afterwards, load it once.
Result<std::vector<CrmCustomer>> stats_with(sqlite3* conn, int64_t now, const LoyaltyInfo& loyalty) {
  TV_TRY(std::vector<StatsRow> rows, stats_rows(conn, now));
  const std::optional<int64_t> cutoff = vip_cutoff(rows);
  std::vector<CrmCustomer> out;
  out.reserve(rows.size());
  // The cutoff has to be known before this loop, because each pass moves the texts out of its row.
  for (StatsRow& r : rows) {
    const CrmSegment segment = crm_segment_of(r, cutoff, now);
    out.push_back(crm_row(std::move(r), segment, now, loyalty));
  }
  return out;
}

// An unsigned decimal that fits in 32 bits, an optional "+" in front.
std::optional<uint32_t> read_u32(std::string_view s) {
  // std::from_chars does not accept a plus sign, so one is removed first. A second one then fails
  // the digit check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Digits alone can still exceed 32 bits; from_chars reports that through `ec`.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

CivilTime civil_from_days(int64_t day) { return civil_time(day * kDayMs, 0); }

// The zero padding makes a label equal to what strftime gives for '%Y-%m', and lets labels compare
// as text in date order, which the query in months relies on.
std::string month_label(int64_t year, int month) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04lld-%02d", static_cast<long long>(year), month);
  return buf;
}

Result<std::vector<CrmTopItem>> top_items(sqlite3* conn, int64_t customer_id) {
  // Names that differ only in case form one group, shown under one of its spellings. Returns are
  // not taken off, and equal spends are ordered by name so that the six stay the same between
  // calls.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT MIN(i.item_name), SUM(i.qty), SUM(i.total_paise) AS spend "
                                "FROM bill_items i JOIN bills b ON b.id = i.bill_id "
                                "WHERE b.customer_id = ?1 AND b.is_deleted = 0 AND b.kind = 'sale' "
                                "GROUP BY lower(i.item_name) ORDER BY spend DESC, lower(i.item_name) LIMIT 6"));
  st.bind(1, customer_id);
  std::vector<CrmTopItem> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(CrmTopItem{.name = st.col_text(0), .qty = st.col_double(1), .spend_paise = st.col_int(2)});
  }
}

// The six months ending with the current one, by the local date the bills
// are placed in: a month label from the UTC date would leave the first
// hours of a month out of every month shown.
Result<std::vector<CrmMonth>> months(sqlite3* conn, int64_t customer_id, int64_t now) {
  const int64_t offset_s = platform::standard_utc_offset_s(now);
  const CivilTime today = civil_time(now, offset_s);
  std::vector<CrmMonth> out;
  for (int j = 5; j >= 0; --j) {
    // Counts months on one scale so that a year's end needs no special case. For February 2025 and
    // j = 5 this is 24300 + 2 - 1 - 5 = 24296, which gives year 2024 and remainder 8, hence
    // "2024-09".
    const int64_t p = 12 * today.year + today.month - 1 - j;
    out.push_back(CrmMonth{.month = month_label(p / 12, static_cast<int>(p % 12) + 1)});
  }
  // The offset in force at `now` is applied to all bills, matching the one used for the labels.
  // Only sales count, so these sums can exceed the customer's net spend.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT strftime('%Y-%m', timestamp / 1000 + ?2, 'unixepoch') AS month, "
                                "SUM(total_paise), COUNT(*) FROM bills "
                                "WHERE customer_id = ?1 AND is_deleted = 0 AND kind = 'sale' "
                                "GROUP BY month HAVING month BETWEEN ?3 AND ?4"));
  st.bind(1, customer_id).bind(2, offset_s).bind(3, out.front().month).bind(4, out.back().month);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    // The query gives no row for a month without sales; such a month keeps the entry made above
    // with its default figures.
    for (CrmMonth& m : out)
      if (m.month == st.col_text(0)) m.spend_paise = st.col_int(1), m.visits = st.col_int(2);
  }
}

Result<std::vector<CrmRecentBill>> recent_bills(sqlite3* conn, int64_t customer_id) {
  // The id decides between bills of the same time. `items` counts the bill's lines, not the
  // quantities on them.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT b.id, b.timestamp, b.total_paise, b.payment_mode, "
                                "(SELECT COUNT(*) FROM bill_items i WHERE i.bill_id = b.id) FROM bills b "
                                "WHERE b.customer_id = ?1 AND b.is_deleted = 0 AND b.kind = 'sale' "
                                "ORDER BY b.timestamp DESC, b.id DESC LIMIT 8"));
  st.bind(1, customer_id);
  std::vector<CrmRecentBill> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(CrmRecentBill{.id = st.col_int(0),
                                .timestamp = st.col_int(1),
                                .total_paise = st.col_int(2),
                                .payment_mode = st.col_text(3),
                                .items = st.col_int(4)});
  }
}

}  // namespace

Result<std::vector<CrmCustomer>> crm_customer_stats(sqlite3* conn, int64_t now) {
  TV_TRY(LoyaltyInfo loyalty, crm_loyalty_info(conn));
  return stats_with(conn, now, loyalty);
}

// Reads "month-day", with or without leading zeros. Text without a dash, or with anything but
// numbers around the first one, is no match, so a date with a year in front is refused. `days`
// counts today: 1 means today only.
bool birthday_within(std::string_view birthday, int64_t now, int64_t days) {
  const size_t dash = birthday.find('-');
  if (dash == std::string_view::npos) return false;
  const auto month = read_u32(birthday.substr(0, dash));
  const auto day = read_u32(birthday.substr(dash + 1));
  if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31 || days < 1) return false;
  // Every date that exists comes round within 2,923 days (29 February's
  // longest wait, across a century year), so a longer span reads no more.
  const int64_t span = std::min<int64_t>(days, 2923);
  // Whole days since the epoch, so dates change at midnight UTC rather than local midnight.
  const int64_t today = now / kDayMs;
  // Stepping through real dates carries the search over the year's end: on 29 December "01-02" is
  // found at k = 4. A date that does not exist, such as "02-30", passes the range check but is
  // never met.
  for (int64_t k = 0; k < span; ++k) {
    const CivilTime d = civil_from_days(today + k);
    if (d.month == static_cast<int>(*month) && d.day == static_cast<int>(*day)) return true;
  }
  return false;
}

// Adds the row's keys to an object that may already hold others: a key of the same name is
// overwritten and the rest stay.
void serialize_crm_customer(const CrmCustomer& row, ipc::ojson& object) {
  ipc::ojson keys = ipc::write_record(row);
  for (auto& [key, value] : keys.items()) object[key] = std::move(value);
}

Result<std::vector<CrmCustomer>> crm_customer_list(sqlite3* conn, const CrmFilter& filter, int64_t now) {
  // Segment and birthday_soon are computed rather than stored, so the filter can only run after
  // the statistics are complete.
  TV_TRY(std::vector<CrmCustomer> rows, crm_customer_stats(conn, now));
  // crm_row_matches lower-cases the name but not the search text, so that has to be done here.
  const std::string search = to_lower(trim_white_space(filter.search));
  std::erase_if(rows, [&](const CrmCustomer& c) {
    return !crm_row_matches(CrmKey{.name = c.name,
                                   .phone = c.phone,
                                   .udhaar_paise = c.udhaar_paise,
                                   .birthday_soon = c.birthday_soon,
                                   .segment = static_cast<int>(c.segment)},
                            filter.segment, search);
  });
  const std::string& sort = filter.sort;
  // Largest first. The sort is stable and the rows arrive by id, so equal keys stay in id order.
  auto by = [&](auto key) {
    std::stable_sort(rows.begin(), rows.end(), [&](const CrmCustomer& a, const CrmCustomer& b) { return key(a) > key(b); });
  };
  if (sort == "due") by([](const CrmCustomer& c) { return c.udhaar_paise; });
  else if (sort == "recent") by([](const CrmCustomer& c) { return c.last_visit; });
  else if (sort == "visits") by([](const CrmCustomer& c) { return c.visits; });
  else if (sort == "name") {
    // Each name is lower-cased once instead of at every comparison. The sort moves small pairs of
    // name and index, and the rows are then moved once into their final order.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) keys.emplace_back(to_lower(rows[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CrmCustomer> sorted;
    sorted.reserve(rows.size());
    for (auto& k : keys) sorted.push_back(std::move(rows[k.second]));
    rows = std::move(sorted);
  } else {
    by([](const CrmCustomer& c) { return c.spend_paise; });
  }
  // Zero or a negative limit means 500, and anything above 5000 is held to 5000. The cut comes
  // after the sort, so it removes the last rows of the chosen order.
  const size_t limit = filter.limit <= 0 ? 500 : static_cast<size_t>(std::min<int64_t>(filter.limit, 5000));
  if (rows.size() > limit) rows.resize(limit);
  return rows;
}

// Three passes feed the result: the customer rows give counts and segments, the last 30 days of
// bills give the revenue split, and the feedback count completes the list of actions.
Result<CrmDashboard> crm_dashboard_build(sqlite3* conn, int64_t now) {
  TV_TRY(LoyaltyInfo loyalty, crm_loyalty_info(conn));
  TV_TRY(std::vector<CrmCustomer> rows, stats_with(conn, now, loyalty));
  CrmDashboard d;
  d.customers = static_cast<int64_t>(rows.size());
  d.loyalty_on = loyalty.programme_on;
  // Counts loyalty rows directly, without checking that the customer is still live.
  for (const auto& [id, m] : loyalty.members) d.members += m.in;

  struct Sum {
    int64_t count = 0, spend = 0, avg = 0;
  };
  std::array<Sum, std::size(kCrmSegmentNames)> seg{};
  int64_t repeaters = 0, birthdays = 0, owing = 0, owed = 0;
  for (const CrmCustomer& c : rows) {
    Sum& s = seg[static_cast<int>(c.segment)];
    // `avg` adds up the customers' average bills; the win_back and lost actions below show that
    // sum as their amount.
    ++s.count, s.spend += c.spend_paise, s.avg += c.avg_bill_paise;
    // Active means a last sale under 91 days ago. A repeater is an active customer with more than
    // one sale at any time, not just within those days.
    if (c.visits > 0 && c.days_since < 91) ++d.active, repeaters += c.visits > 1;
    birthdays += c.birthday_soon;
    if (c.udhaar_paise > 0) ++owing, owed += c.udhaar_paise;
  }
  // Fixes the order of the segments in the result. Those without customers are listed too, with
  // zeros.
  for (CrmSegment s : {CrmSegment::Vip, CrmSegment::Regular, CrmSegment::New, CrmSegment::Occasional,
                       CrmSegment::AtRisk, CrmSegment::Lost, CrmSegment::NoVisits}) {
    const Sum& sum = seg[static_cast<int>(s)];
    d.segments.push_back(CrmSegmentCount{.segment = s, .count = sum.count, .spend_paise = sum.spend});
  }
  // Whole percent, rounded down: 7 repeaters among 9 active give 700 / 9 = 77.
  d.repeat_rate = d.active == 0 ? 0 : repeaters * 100 / d.active;
  // Takes the New segment alone, so a recent customer who already ranks as Vip is not included.
  d.new30 = seg[static_cast<int>(CrmSegment::New)].count;

  // A bill is a customer's first when it is at their first sale; the
  // statistics hold that for every live customer, so only a removed
  // customer's is looked up.
  std::unordered_map<int64_t, int64_t> first_sale;
  first_sale.reserve(rows.size());
  for (const CrmCustomer& c : rows) first_sale.emplace(c.id, c.first_visit);
  TV_TRY(Stmt first_of, Stmt::prepare(conn, "SELECT COALESCE(MIN(timestamp), 0) FROM bills WHERE customer_id = ?1 "
                                            "AND is_deleted = 0 AND kind = 'sale'"));
  // A return takes its amount off the sales of the group its sale is in.
  TV_TRY(Stmt sold_at, Stmt::prepare(conn, "SELECT s.timestamp FROM bills r JOIN bills s ON s.id = r.return_of "
                                           "WHERE r.id = ?1"));
  // The customer index holds every column read here: through the date index,
  // each bill of the month would be a read of the table besides.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT customer_id, total_paise, timestamp, kind = 'return', id "
                                      "FROM bills INDEXED BY idx_bills_customer "
                                      "WHERE is_deleted = 0 AND kind IN ('sale', 'return') AND timestamp >= ?1"));
  st.bind(1, now - k30Days);
  int64_t bills = 0, walkins = 0;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const bool is_return = st.col_int(3) == 1;
    const int64_t total = st.col_int(1);
    if (!is_return) ++bills;
    // A bill without a customer is a walk-in. Its return lowers the walk-in revenue but counts
    // neither as a bill nor as a walk-in.
    if (st.col_null(0)) {
      if (!is_return) ++walkins;
      d.walkin_revenue_paise = add_sat(d.walkin_revenue_paise, total);
      continue;
    }
    auto first = first_sale.find(st.col_int(0));
    if (first == first_sale.end()) {
      // The statement is reused for each removed customer and has to be reset before it is bound
      // and stepped again. The result is stored in the map, so a customer is looked up once.
      TV_CHECK(first_of.reset());
      TV_TRY(bool got, first_of.bind(1, st.col_int(0)).step());
      first = first_sale.emplace(st.col_int(0), got ? first_of.col_int(0) : 0).first;
    }
    int64_t at = st.col_int(2);
    if (is_return) {
      TV_CHECK(sold_at.reset());
      TV_TRY(bool got, sold_at.bind(1, st.col_int(4)).step());
      // A return whose sale cannot be found gets time 0, which differs from any real first sale,
      // so it comes off the returning revenue.
      at = got ? sold_at.col_int(0) : 0;
    }
    // With a first sale of 50000, a later one of 20000 and a return of -10000 against the first,
    // new revenue is 40000 and returning revenue 20000.
    int64_t& to = at == first->second ? d.new_revenue_paise : d.returning_revenue_paise;
    to = add_sat(to, total);
  }
  // Returns made in these 30 days can belong to older sales that are not in the sums, which could
  // leave a group negative. The clamp waits until all bills are added, as their order is not by
  // time.
  for (int64_t* v : {&d.walkin_revenue_paise, &d.new_revenue_paise, &d.returning_revenue_paise}) *v = std::max<int64_t>(*v, 0);
  d.walkin_share = bills == 0 ? 0 : walkins * 100 / bills;

  TV_TRY(int64_t unhappy, feedback_unhappy_count(conn, now));
  const Sum& at_risk = seg[static_cast<int>(CrmSegment::AtRisk)];
  const Sum& lost = seg[static_cast<int>(CrmSegment::Lost)];
  // Only actions that concern someone are kept, in this order. The third value is an amount in
  // paise, and 0 where there is none.
  for (CrmAction a : {CrmAction{"win_back", at_risk.count, at_risk.avg}, CrmAction{"birthdays", birthdays, 0},
                      CrmAction{"udhaar", owing, owed}, CrmAction{"welcome_new", d.new30, 0},
                      CrmAction{"lost", lost.count, lost.avg}, CrmAction{"unhappy", unhappy, 0}})
    if (a.count > 0) d.actions.push_back(std::move(a));
  return d;
}

Result<std::pair<std::optional<int64_t>, std::string>> crm_referrer_of(sqlite3* conn, int64_t customer_id) {
  // The LEFT JOIN keeps a customer without a referrer, giving no id and "". A removed referrer is
  // still named, as the query does not test for it.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT c.referred_by, COALESCE(r.name, '') FROM customers c "
                                "LEFT JOIN customers r ON r.id = c.referred_by WHERE c.id = ?1"));
  TV_TRY(bool row, st.bind(1, customer_id).step());
  if (!row) return std::pair<std::optional<int64_t>, std::string>{};
  return std::pair{st.col_int_opt(0), st.col_text(1)};
}

Result<int64_t> crm_referral_count(sqlite3* conn, int64_t customer_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT COUNT(*) FROM customers WHERE referred_by = ?1 AND is_deleted = 0"));
  TV_TRY(bool row, st.bind(1, customer_id).step());
  return row ? st.col_int(0) : 0;
}

Result<std::optional<CrmProfile>> crm_customer_profile(sqlite3* conn, int64_t customer_id, int64_t now) {
  TV_TRY(LoyaltyInfo loyalty, crm_loyalty_info(conn));
  TV_TRY(std::vector<CrmCustomer> rows, stats_with(conn, now, loyalty));
  auto found = std::find_if(rows.begin(), rows.end(), [&](const CrmCustomer& c) { return c.id == customer_id; });
  // An unknown or removed customer is not an error: the call succeeds with an empty optional.
  if (found == rows.end()) return std::optional<CrmProfile>{};
  CrmProfile p{.customer = std::move(*found), .loyalty_on = loyalty.programme_on};
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT address, created_at FROM customers WHERE id = ?1"));
    TV_TRY(bool row, st.bind(1, customer_id).step());
    if (row) p.address = st.col_text(0), p.created_at = st.col_int(1);
  }
  TV_TRY(p.top_items, top_items(conn, customer_id));
  TV_TRY(p.months, months(conn, customer_id, now));
  TV_TRY(p.recent_bills, recent_bills(conn, customer_id));
  const CrmCustomer& c = p.customer;
  // Whole days between first and last sale over the gaps between visits: 4 visits across 90 days
  // give 90 / 3 = 30. A single visit has no gap and would divide by zero.
  if (c.visits >= 2) p.visit_gap_days = ((c.last_visit - c.first_visit) / kDayMs) / (c.visits - 1);
  if (auto m = loyalty.members.find(customer_id); m != loyalty.members.end()) {
    p.member = m->second.in;
    // The card is read only for a current member while the programme runs; otherwise tier and
    // lifetime points keep their defaults.
    if (loyalty.programme_on && p.member) {
      TV_TRY(LoyaltyMember card, loyalty_member_view(conn, customer_id));
      p.tier = card.tier ? card.tier->name : "";
      p.lifetime_points = card.lifetime_points;
    }
  }
  TV_TRY(auto referrer, crm_referrer_of(conn, customer_id));
  p.referred_by_id = referrer.first;
  p.referred_by_name = std::move(referrer.second);
  TV_TRY(p.referrals, crm_referral_count(conn, customer_id));
  TV_TRY(p.stamps, stamp_card_progress(conn, customer_id));
  return std::optional{std::move(p)};
}

}  // namespace tv
