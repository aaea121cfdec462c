/*
 * Builds the members list, the list of members with points about to expire and the programme's
 * summary from customers, member rows and ledger sums. The reads follow expiry_sweep, so balances
 * already lack the points it wrote off. Both lists go through list_with, which turns ordered rows
 * into cards. The summary first tries one unordered pass and walks the list's order only when more
 * members are in than it counts. Due points come from a separate query over the collected ids,
 * except in the one-pass summary, which computes them per group.
 */
#include "loyalty/members_list.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/money.h"
#include "base/text.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "loyalty/member.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "platform/clock.h"

namespace tv {

namespace {

constexpr int64_t kSweepEveryMs = 3'600'000;

// The query as LIKE text that matches it literally, inside "%…%".
std::string literal_pattern(std::string_view query) {
  std::string out = "%";
  for (char c : trim_white_space(query)) {
    // The backslash is escaped too, because the LIKE clauses name it as their ESCAPE character. A
    // query of 50% becomes %50\%%, and a blank query becomes %%, which matches any text.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// The expiry cutoff as it will stand 30 days from now.
int64_t cutoff_in_30_days(int64_t now, int64_t months) { return expiry_cutoff(add_sat(now, kMonthMs), months); }

// Each row the filter's status and query name, in the list's order, to
// `take` until it answers false. The tier is not filtered.
template <class Take>
Status each_ordered_row(sqlite3* conn, const LoyaltySettings& s, int64_t now, const MemberFilter& f, Take&& take) {
  // A status other than "out" or "all" falls back to members who are in. "all" also takes
  // customers without a member row, provided the ledger has rows for them.
  const char* status_sql = f.status == "out"   ? "m.status = 'out'"
                           : f.status == "all" ? "(m.status IN ('in', 'out') OR t.customer_id IS NOT NULL)"
                                               : "m.status = 'in'";
  // The columns must keep the order member_row_from reads. m.status alone of the nullable ones has
  // no COALESCE, so a customer without a member row keeps an absent status. Only the spend sum is
  // cut to the tier window; balance, last and life cover the whole ledger.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                std::string("SELECT c.id, c.name, COALESCE(c.phone, ''), m.status, "
                                            "COALESCE(m.joined_at, 0), COALESCE(m.birthday, ''), "
                                            "COALESCE(m.tier_id, 0), COALESCE(t.bal, 0), COALESCE(t.spend, 0), "
                                            "COALESCE(t.last, 0), COALESCE(t.life, 0) FROM customers c "
                                            "LEFT JOIN loyalty_members m ON m.customer_id = c.id "
                                            "LEFT JOIN (SELECT customer_id, SUM(points) AS bal, "
                                            "SUM(CASE WHEN at >= ?1 THEN spend_paise ELSE 0 END) AS spend, "
                                            "MAX(at) AS last, SUM(CASE WHEN points > 0 THEN points ELSE 0 END) "
                                            "AS life FROM loyalty_txns GROUP BY customer_id) t "
                                            "ON t.customer_id = c.id WHERE c.is_deleted = 0 AND ") +
                                    status_sql +
                                    " AND (c.name LIKE ?2 ESCAPE '\\' OR COALESCE(c.phone, '') LIKE ?2 ESCAPE '\\') "
                                    "ORDER BY COALESCE(t.bal, 0) DESC, c.name"));
  st.bind(1, tier_window_start(now, s.tier_window_days)).bind(2, literal_pattern(f.query));
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row || !take(member_row_from(st))) return {};
  }
}

// The sweep, then each_ordered_row.
template <class Take>
Status each_member_row(sqlite3* conn, const LoyaltySettings& s, int64_t now, const MemberFilter& f, Take&& take) {
  // The sweep runs before the statement is prepared, so the sums already include the "expired"
  // rows it writes.
  TV_CHECK(expiry_sweep(conn, s, now));
  return each_ordered_row(conn, s, now, f, std::forward<Take>(take));
}

Result<std::vector<LoyaltyMember>> list_with(sqlite3* conn, const LoyaltySettings& s, int64_t now,
                                             const MemberFilter& f) {
  TV_TRY(auto tiers, load_tiers(conn));
  // A limit of 0 or below means 500.
  const size_t limit = f.limit > 0 ? static_cast<size_t>(f.limit) : 500;
  std::vector<LoyaltyMember> out;
  TV_CHECK(each_member_row(conn, s, now, f, [&](const MemberRow& r) {
    if (out.size() >= limit) return false;
    LoyaltyMember m = member_view_from_row(s, tiers, r, 0);
    // The tier is compared on the finished card, not in SQL, because it is worked out from spend.
    // Rows of other tiers are skipped without using up the limit, which counts accepted cards
    // only.
    if (f.tier_id < 1 || (m.tier && m.tier->id == f.tier_id)) out.push_back(std::move(m));
    return true;
  }));
  return out;
}

// Each listed member's points due at the cutoff 30 days from now.
Result<std::map<int64_t, int64_t>> due_in_30_days(sqlite3* conn, const LoyaltySettings& s, int64_t now,
                                                  const std::vector<LoyaltyMember>& list) {
  // Members without a positive balance can be left out: all uses count against the oldest points
  // first, so the points due can't exceed the balance.
  std::vector<int64_t> ids;
  for (const auto& m : list)
    if (m.balance > 0) ids.push_back(m.customer_id);
  return points_to_expire(conn, ids, cutoff_in_30_days(now, s.expiry_months));
}

// The summary counts at most this many members, the first in the list's order.
constexpr int64_t kMostMembers = 100'000;

void count_member(LoyaltySummary& out, const LoyaltySettings& s, const std::vector<Tier>& tiers, int64_t bal,
                  int64_t spend, int64_t tier_id) {
  ++out.members;
  // A negative balance adds nothing here, so it does not lower what the other members hold.
  if (bal >= 1) out.points_out = add_sat(out.points_out, bal);
  // The tier counted is the current one by window spend and the member's stored tier_id. A member
  // below every tier is counted in none.
  if (s.tiers_on)
    if (const std::optional<Tier> tier = tier_for_spend(tiers, spend, tier_id).current)
      for (auto& [name, n] : out.tiers)
        if (name == tier->name) {
          ++n;
          break;
        }
}

// One unordered pass with each member's points due; the list's first ten are
// kept by its order and read in full at the end. None when more members are
// in than the summary counts, as then which ones count depends on that order.
Result<std::optional<LoyaltySummary>> sum_in_one_pass(sqlite3* conn, const LoyaltySettings& s, int64_t now,
                                                      const std::vector<Tier>& tiers, LoyaltySummary out) {
  // `out` arrives as a copy, so giving up halfway leaves the caller's summary untouched for
  // sum_in_list_order to start from.
  const bool expiry = s.expiry_months >= 1;
  const int64_t window = tier_window_start(now, s.tier_window_days);
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT m.customer_id, m.tier_id, COALESCE(SUM(x.points), 0), "
                                "COALESCE(SUM(CASE WHEN x.at >= ?1 THEN x.spend_paise ELSE 0 END), 0), " +
                                    due_points_sql("x", 2) + ", c.name "
                                "FROM loyalty_members m JOIN customers c ON c.id = m.customer_id "
                                "LEFT JOIN loyalty_txns x ON x.customer_id = m.customer_id "
                                "WHERE m.status = 'in' AND c.is_deleted = 0 GROUP BY m.customer_id"));
  // With expiry off the due column is still computed, against cutoff 0, but the loop below never
  // reads it. With 12 months set, the cutoff of 30 days ahead lies 336 days before now.
  st.bind(1, window).bind(2, expiry ? cutoff_in_30_days(now, s.expiry_months) : 0);
  struct Place {
    int64_t bal;
    std::string name;
    int64_t id;
  };
  // The list's order: balance down, then name; equal rows come in id order.
  const auto before = [](const Place& a, const Place& b) {
    if (a.bal != b.bal) return a.bal > b.bal;
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  };
  std::vector<Place> first;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    // Tested before counting, so exactly 100,000 members still give a result and the next row
    // gives none.
    if (out.members >= kMostMembers) return std::optional<LoyaltySummary>{};
    const int64_t id = st.col_int(0);
    const int64_t bal = st.col_int(2);
    count_member(out, s, tiers, bal, st.col_int(3), st.col_int(1));
    // The due figure is points earned before the cutoff minus all points used. 300 earned and 120
    // used give 180; 300 earned and 400 used give -100, which must not reduce the other members'
    // total.
    if (expiry && bal > 0)
      if (const int64_t due = st.col_int(4); due > 0) out.expiring_30d = add_sat(out.expiring_30d, due);
    // Once ten are kept, a balance below the tenth's can't enter, so the name is not even read. An
    // equal balance goes on, since the name may still place it.
    if (first.size() == 10 && bal < first.back().bal) continue;
    Place p{bal, st.col_text(5), id};
    // `first` stays sorted, so the new place goes before the first entry that sorts after it. With
    // balances 500, 300 and 200 kept, a 400 lands second.
    const auto at = std::upper_bound(first.begin(), first.end(), p, before);
    if (at == first.end() && first.size() == 10) continue;
    first.insert(at, std::move(p));
    if (first.size() > 10) first.pop_back();
  }
  for (const Place& p : first) {
    // The pass carried only what sorting needs; the full row is read here with the same window
    // start, so the card's spend agrees with the tier counted.
    TV_TRY(auto row, member_row(conn, p.id, window));
    if (row) out.top.push_back(member_view_from_row(s, tiers, *row, 0));
  }
  return std::optional<LoyaltySummary>{std::move(out)};
}

// The first kMostMembers of the list, read in its order.
Status sum_in_list_order(sqlite3* conn, const LoyaltySettings& s, int64_t now, const std::vector<Tier>& tiers,
                         LoyaltySummary& out) {
  std::vector<int64_t> with_balance;
  // Uses each_ordered_row and not each_member_row, because loyalty_summary_of has already swept.
  TV_CHECK(each_ordered_row(conn, s, now, MemberFilter{.status = "in"}, [&](const MemberRow& r) {
    if (out.members >= kMostMembers) return false;
    count_member(out, s, tiers, r.bal, r.spend, r.tier_id);
    if (r.bal > 0) with_balance.push_back(r.id);
    if (out.top.size() < 10) out.top.push_back(member_view_from_row(s, tiers, r, 0));
    return true;
  }));
  if (s.expiry_months < 1) return {};
  // Asked once for all collected members after the walk. The answer leaves out those with nothing
  // due, so the values can be added without a test.
  TV_TRY(auto due, points_to_expire(conn, with_balance, cutoff_in_30_days(now, s.expiry_months)));
  for (const auto& [id, points] : due) out.expiring_30d = add_sat(out.expiring_30d, points);
  return {};
}

}  // namespace

// Expires due points in bulk, one negative "expired" row per customer. That row counts as a use
// from then on: 180 due and a row of -180 leave 0, so a later sweep does not take the same points
// again.
Status expiry_sweep(sqlite3* conn, const LoyaltySettings& s, int64_t now) {
  if (s.expiry_months < 1) return {};
  TV_TRY(auto stamp_text, setting_get(conn, setting_key::kLoyaltyExpiredAt));
  // A missing or unreadable stamp counts as 0, which makes the sweep due.
  const int64_t stamp = stamp_text ? parse_setting_i64(*stamp_text).value_or(0) : 0;
  // A stamp later than `now` gives a negative difference, so after the clock is set back nothing
  // is swept until an hour past the stamp.
  if (sub_sat(now, stamp) < kSweepEveryMs) return {};
  // A customer whose balance is not positive can't have due points, so the larger query is spared
  // him.
  TV_TRY(Stmt ids, Stmt::prepare(conn, "SELECT customer_id FROM loyalty_txns GROUP BY customer_id HAVING SUM(points) > 0"));
  std::vector<int64_t> with_points;
  for (;;) {
    TV_TRY(bool row, ids.step());
    if (!row) break;
    with_points.push_back(ids.col_int(0));
  }
  TV_TRY(Tx tx, Tx::begin(conn));
  // One read of what is due for all, then one row each: what expire_points
  // writes customer by customer.
  TV_TRY(auto due, points_to_expire(tx, with_points, expiry_cutoff(now, s.expiry_months)));
  const std::string reason = "Older than " + std::to_string(s.expiry_months) + " months";
  for (const auto& [customer, points] : due)
    TV_CHECK(insert_loyalty_txn(tx, customer, std::nullopt, -points, now, "expired", 0, reason));
  // Stamped even when nothing was due, and in the same transaction as the rows, so a failed sweep
  // does not start the hour's wait.
  TV_CHECK(setting_set(tx, setting_key::kLoyaltyExpiredAt, std::to_string(now)));
  return tx.commit();
}

Result<std::vector<LoyaltyMember>> loyalty_member_list(sqlite3* conn, const MemberFilter& filter) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  return list_with(conn, s, platform::now_ms(), filter);
}

Result<std::vector<LoyaltyMember>> loyalty_expiring_members(sqlite3* conn) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  if (s.expiry_months < 1) return std::vector<LoyaltyMember>{};
  const int64_t now = platform::now_ms();
  // Only the 5,000 highest balances among members who are in are examined. The result keeps their
  // order.
  TV_TRY(auto list, list_with(conn, s, now, MemberFilter{.status = "in", .limit = 5000}));
  TV_TRY(auto due, due_in_30_days(conn, s, now, list));
  std::vector<LoyaltyMember> out;
  for (auto& m : list)
    if (auto it = due.find(m.customer_id); it != due.end() && it->second >= 1) {
      m.expiring = it->second;
      out.push_back(std::move(m));
    }
  return out;
}

Result<LoyaltySummary> loyalty_summary_of(sqlite3* conn) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  const int64_t now = platform::now_ms();
  TV_TRY(auto tiers, load_tiers(conn));
  LoyaltySummary out;
  // Each tier gets an entry at 0 first, because count_member only raises entries it finds and an
  // empty tier should still be shown.
  if (s.tiers_on)
    for (const auto& t : tiers) out.tiers.emplace_back(t.name, 0);
  TV_CHECK(expiry_sweep(conn, s, now));
  TV_TRY(std::optional<LoyaltySummary> summed, sum_in_one_pass(conn, s, now, tiers, out));
  if (summed) out = std::move(*summed);
  else TV_CHECK(sum_in_list_order(conn, s, now, tiers, out));
  const int64_t from = now - kMonthMs;
  // These sums cover the whole ledger, whatever the customer's membership. "expired" rows count as
  // neither earned nor used.
  TV_TRY(Stmt pts, Stmt::prepare(conn,
                                 "SELECT COALESCE(SUM(CASE WHEN points > 0 THEN points ELSE 0 END), 0), "
                                 "COALESCE(SUM(CASE WHEN note IN ('redeemed', 'reward') THEN -points ELSE 0 END), 0) "
                                 "FROM loyalty_txns WHERE at >= ?1"));
  pts.bind(1, from);
  TV_TRY(bool got, pts.step());
  if (got) {
    out.earned_30d = pts.col_int(0);
    out.used_30d = pts.col_int(1);
  }
  TV_TRY(Stmt uses, Stmt::prepare(conn,
                                  "SELECT COUNT(*), COALESCE(SUM(discount_paise), 0) FROM coupon_uses "
                                  "WHERE reversed = 0 AND at >= ?1"));
  uses.bind(1, from);
  TV_TRY(bool got_uses, uses.step());
  if (got_uses) {
    out.coupon_uses_30d = uses.col_int(0);
    out.coupon_discount_30d = uses.col_int(1);
  }
  TV_TRY(out.opted_out, query_int(conn,
                                  "SELECT COUNT(*) FROM loyalty_members m JOIN customers c ON c.id = m.customer_id "
                                  "WHERE m.status = 'out' AND c.is_deleted = 0"));
  // On overflow the builtin leaves a wrapped product behind, so the liability is replaced by the
  // largest value.
  if (__builtin_mul_overflow(out.points_out, s.point_value_paise, &out.liability_paise))
    out.liability_paise = INT64_MAX;
  return out;
}

}  // namespace tv
