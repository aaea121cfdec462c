/*
 * Builds the loyalty view of a customer from the sum of his point entries; the balance is summed
 * from `loyalty_txns`, not read from a stored total. `loyalty_member_view` first writes off
 * expired points, then reads the row, then works out what expires next and hands it all to
 * `member_view_from_row`, which needs no database. The SQL piece from `due_points_sql` serves both
 * the single and the many-customer expiry counts, so they can't drift apart.
 */
#include "loyalty/member.h"

#include <algorithm>
#include <limits>

#include "db/sqlite.h"
#include "ipc/read.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "platform/clock.h"

namespace tv {

namespace {

constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// Stops at the int64 limits instead of wrapping. Subtracting a positive number can only overflow
// downwards, so the sign of `b` tells which limit was passed.
int64_t sat_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b > 0 ? kI64Min : kI64Max;
  return out;
}

int64_t sat_add(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kI64Max : kI64Min;
  return out;
}

}  // namespace

// Points earned before the cutoff less all points ever taken away, whatever their date, so
// spending uses up the oldest points first. With 100 earned before it, 50 after and 30 spent, 70
// are due; a -70 entry then brings the sum to 0. It can be negative, so callers clamp it. `rows`
// goes into the SQL as it is and must be a fixed table name or alias.
std::string due_points_sql(std::string_view rows, int cutoff_param) {
  const std::string r(rows), cut = "?" + std::to_string(cutoff_param);
  return "COALESCE(SUM(CASE WHEN " + r + ".points > 0 AND " + r + ".at < " + cut + " THEN " + r +
         ".points ELSE 0 END), 0) - COALESCE(SUM(CASE WHEN " + r + ".points < 0 THEN -" + r +
         ".points ELSE 0 END), 0)";
}

// Positions follow the column order in `member_row`. The status stays empty for a customer without
// a member record.
MemberRow member_row_from(const Stmt& st) {
  return MemberRow{.id = st.col_int(0),
                   .name = st.col_text(1),
                   .phone = st.col_text(2),
                   .status = st.col_text_opt(3),
                   .joined_at = st.col_int(4),
                   .birthday = st.col_text(5),
                   .tier_id = st.col_int(6),
                   .bal = st.col_int(7),
                   .spend = st.col_int(8),
                   .last = st.col_int(9),
                   .life = st.col_int(10)};
}

// Both left joins keep a customer who never joined or has no entries, with zeros; no row means no
// such customer. The window limits only `spend`, while balance and lifetime points cover all
// entries.
Result<std::optional<MemberRow>> member_row(sqlite3* conn, int64_t customer_id, int64_t window_start) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT c.id, c.name, COALESCE(c.phone, ''), m.status, COALESCE(m.joined_at, 0), "
                                "COALESCE(m.birthday, ''), COALESCE(m.tier_id, 0), COALESCE(t.bal, 0), "
                                "COALESCE(t.spend, 0), COALESCE(t.last, 0), COALESCE(t.life, 0) "
                                "FROM customers c LEFT JOIN loyalty_members m ON m.customer_id = c.id "
                                "LEFT JOIN (SELECT customer_id, SUM(points) AS bal, "
                                "SUM(CASE WHEN at >= ?1 THEN spend_paise ELSE 0 END) AS spend, MAX(at) AS last, "
                                "SUM(CASE WHEN points > 0 THEN points ELSE 0 END) AS life "
                                "FROM loyalty_txns WHERE customer_id = ?2 GROUP BY customer_id) t "
                                "ON t.customer_id = c.id WHERE c.id = ?2"));
  st.bind(1, window_start).bind(2, customer_id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<MemberRow>{};
  return std::optional<MemberRow>{member_row_from(st)};
}

Result<int64_t> points_to_expire(sqlite3* conn, int64_t customer_id, int64_t cutoff) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + due_points_sql("loyalty_txns", 1) + " FROM loyalty_txns WHERE customer_id = ?2"));
  st.bind(1, cutoff).bind(2, customer_id);
  TV_TRY(bool row, st.step());
  return row ? std::max<int64_t>(0, st.col_int(0)) : 0;
}

// Customers with nothing due are absent from the map.
Result<std::map<int64_t, int64_t>> points_to_expire(sqlite3* conn, std::span<const int64_t> customer_ids,
                                                    int64_t cutoff) {
  std::map<int64_t, int64_t> due;
  if (customer_ids.empty()) return due;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT customer_id, " + due_points_sql("loyalty_txns", 1) +
                                          " FROM loyalty_txns WHERE customer_id IN (SELECT value FROM json_each(?2)) "
                                          "GROUP BY customer_id"));
  // json_each measures the rest of its text for every number it reads, so
  // one list of many ids costs the square of its length: short lists do not.
  constexpr size_t kChunk = 1000;
  // 2500 ids run as 1000, 1000 and 500. SQLite refuses new bindings on a statement that has been
  // stepped and not reset, hence the reset first.
  for (size_t at = 0; at < customer_ids.size(); at += kChunk) {
    const auto part = customer_ids.subspan(at, std::min(kChunk, customer_ids.size() - at));
    TV_CHECK(st.reset());
    st.bind(1, cutoff).bind(2, ipc::json(std::vector<int64_t>(part.begin(), part.end())).dump());
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      if (st.col_int(1) > 0) due[st.col_int(0)] = st.col_int(1);
    }
  }
  return due;
}

// Goes back `months` months plus one day for every two, rounded down: 7 months add 3 days. An
// overflow gives the smallest int64, which no entry is older than, so nothing expires.
int64_t expiry_cutoff(int64_t at, int64_t months) {
  int64_t span = 0;
  int64_t halves = 0;
  if (__builtin_mul_overflow(months, kMonthMs, &span) || __builtin_mul_overflow(months / 2, kDayMs, &halves))
    return kI64Min;
  return sat_sub(sat_sub(at, span), halves);
}

// The write-off is itself a negative entry, so a second call with the same cutoff finds nothing
// due.
Result<int64_t> expire_points(sqlite3* conn, const LoyaltySettings& s, int64_t customer_id, int64_t now) {
  if (s.expiry_months < 1) return int64_t{0};
  TV_TRY(int64_t due, points_to_expire(conn, customer_id, expiry_cutoff(now, s.expiry_months)));
  if (due < 1) return int64_t{0};
  TV_CHECK(insert_loyalty_txn(conn, customer_id, std::nullopt, -due, now, "expired", 0,
                              "Older than " + std::to_string(s.expiry_months) + " months"));
  return due;
}

LoyaltyMember member_view_from_row(const LoyaltySettings& s, const std::vector<Tier>& tiers, const MemberRow& row,
                                   int64_t expiring) {
  LoyaltyMember m{.customer_id = row.id,
                  .name = row.name,
                  .phone = row.phone,
                  .status = row.status.value_or("none"),
                  .joined_at = row.joined_at,
                  .birthday = row.birthday,
                  .balance = row.bal,
                  .spend_paise = row.spend,
                  .expiring = expiring,
                  .last_activity = row.last,
                  .lifetime_points = row.life};
  if (s.tiers_on) {
    TierPlace p = tier_for_spend(tiers, row.spend, row.tier_id);
    m.tier = std::move(p.current);
    m.next_tier = std::move(p.next);
  }
  if (m.next_tier) m.to_next_paise = std::max<int64_t>(0, sat_sub(m.next_tier->min_spend_paise, row.spend));
  // True only when the tier set by hand is the one in force, not when `tier_for_spend` placed the
  // member in another.
  m.manual_tier = m.tier && row.tier_id > 0 && row.tier_id == m.tier->id;
  // An overflowing product becomes the largest int64 instead of a wrapped value.
  if (row.bal > 0 && __builtin_mul_overflow(row.bal, s.point_value_paise, &m.value_paise)) m.value_paise = kI64Max;
  if (m.value_paise < 0) m.value_paise = 0;
  m.can_redeem = s.enabled && m.status == "in" && row.bal >= s.min_redeem;
  return m;
}

Result<LoyaltyMember> loyalty_member_view(sqlite3* conn, int64_t customer_id) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  const int64_t now = platform::now_ms();
  // Must precede `member_row`, or the balance would still include points that have just expired.
  TV_CHECK(expire_points(conn, s, customer_id, now));
  TV_TRY(auto row, member_row(conn, customer_id, tier_window_start(now, s.tier_window_days)));
  if (!row) return AppError::invalid("customer not found");
  int64_t expiring = 0;
  if (s.expiry_months >= 1) {
    // Moving the cutoff a month ahead counts the points that will lapse within that month if none
    // are spent.
    TV_TRY(expiring, points_to_expire(conn, customer_id, expiry_cutoff(sat_add(now, kMonthMs), s.expiry_months)));
  }
  TV_TRY(auto tiers, load_tiers(conn));
  return member_view_from_row(s, tiers, *row, expiring);
}

Result<CustomerPoints> customer_points_of(sqlite3* conn, int64_t customer_id) {
  TV_TRY(LoyaltyMember m, loyalty_member_view(conn, customer_id));
  return CustomerPoints{.balance = m.balance,
                        .value_paise = m.value_paise,
                        .can_redeem = m.can_redeem,
                        .status = m.status,
                        .tier = m.tier ? m.tier->name : ""};
}

}  // namespace tv
