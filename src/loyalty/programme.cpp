/*
 * Works out what a bill earns and writes it to the points ledger, and keeps the tiers that set the
 * rate. `earn_points` is the centre: it reads the member's standing, joins him if the settings
 * allow, picks his tier and the offers that apply, then writes the "earned" row and any birthday
 * bonus. Balance and tier spend are sums over `loyalty_txns`, so adding or removing a row changes
 * both. The standing must therefore be read before the bill's own rows are written.
 */
#include "loyalty/programme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/dates.h"
#include "base/money.h"
#include "base/text.h"
#include "db/mod.h"
#include "loyalty/member.h"
#include "loyalty/offers.h"
#include "platform/clock.h"

namespace tv {

namespace {

// Rounds down and saturates, because casting a double outside the int64 range is undefined. The
// upper test is >= since 2^63 is itself a double but one past the largest int64; -2^63 fits
// exactly, so the lower test is <.
int64_t floor_points(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (f < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

constexpr int64_t kBirthdayRepeatMs = 25'920'000'000;  // 300 days

std::string multiplier_text(double m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", m);
  // Two decimals are always printed, so only zeros after the point are cut: "1.50" becomes "1.5",
  // and "10.00" becomes "10." and then "10".
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

// `spend` is what the row adds to the customer's tier spend; the bonus rows pass 0 so that a gift
// lifts nobody. The cloud id is left unset.
Status insert_loyalty_txn(sqlite3* conn, int64_t customer_id, std::optional<int64_t> bill_id, int64_t points, int64_t at,
                          std::string_view note, int64_t spend, std::string_view reason) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO loyalty_txns (customer_id, bill_id, points, at, note, spend_paise, reason) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  return st.bind(1, customer_id).bind(2, bill_id).bind(3, points).bind(4, at).bind(5, note).bind(6, spend)
      .bind(7, reason).exec();
}

Result<std::vector<Tier>> load_tiers(sqlite3* conn) {
  // `tier_for_spend` relies on this rising order of spend.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, name, min_spend_paise, multiplier, perks, color FROM loyalty_tiers "
                                "ORDER BY min_spend_paise, id"));
  std::vector<Tier> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(Tier{.id = st.col_int(0),
                       .name = st.col_text(1),
                       .min_spend_paise = st.col_int(2),
                       .multiplier = st.col_double(3),
                       .perks = st.col_text(4),
                       .color = st.col_text(5)});
  }
}

// A hand-set tier wins over the spend; an id that is not in the list falls back to it. With tiers
// from 0, 500000 and 2000000 and a spend of 700000, the loop has no break and ends on the 500000
// tier, and `next` is the 2000000 one. After a hand-set tier, `next` is counted from that tier and
// not from the spend.
TierPlace tier_for_spend(const std::vector<Tier>& tiers, int64_t spend, int64_t hand_tier_id) {
  TierPlace p;
  if (hand_tier_id > 0)
    for (const auto& t : tiers)
      if (t.id == hand_tier_id) {
        p.current = t;
        break;
      }
  if (!p.current)
    for (const auto& t : tiers)
      if (t.min_spend_paise <= spend) p.current = t;
  // -1 lets a tier that starts at 0 be the next one when there is no current tier.
  const int64_t floor = p.current ? p.current->min_spend_paise : -1;
  for (const auto& t : tiers)
    if (t.min_spend_paise > floor) {
      p.next = t;
      break;
    }
  return p;
}

Status save_tier(sqlite3* conn, const Tier& t) {
  const std::string name = join_words(t.name);
  if (name.empty() || char_count(name) > 30) return AppError::invalid("give the tier a name");
  // The multiplier test is written as a negated range so that NaN is refused too.
  if (t.min_spend_paise < 0 || t.min_spend_paise > 10'000'000'000 || !(t.multiplier >= 1 && t.multiplier <= 10))
    return AppError::invalid("points multiplier is 1 to 10, spend can't be negative");
  // Two tiers with one spend would have no order between them, and `tier_for_spend` would pass
  // over one when it looks for a strictly higher `next`. The id test lets a tier keep its own name
  // and spend.
  TV_TRY(Stmt clash, Stmt::prepare(conn,
                                   "SELECT 1 FROM loyalty_tiers WHERE id <> ?1 AND (min_spend_paise = ?2 OR "
                                   "name = ?3 COLLATE NOCASE) LIMIT 1"));
  clash.bind(1, t.id).bind(2, t.min_spend_paise).bind(3, name);
  TV_TRY(bool taken, clash.step());
  if (taken) return AppError::invalid("another tier has this name or this spend");
  const std::string perks = truncate_chars(trim_white_space(t.perks), 200);
  TV_TRY(Stmt st, Stmt::prepare(conn, t.id > 0 ? "UPDATE loyalty_tiers SET name = ?2, min_spend_paise = ?3, multiplier = ?4, "
                                                 "perks = ?5, color = ?6 WHERE id = ?1"
                                               : "INSERT INTO loyalty_tiers (name, min_spend_paise, multiplier, perks, "
                                                 "color) VALUES (?2, ?3, ?4, ?5, ?6)"));
  // The insert has no ?1; its values keep the numbers 2 to 6 so that both statements share the
  // binds below.
  if (t.id > 0) st.bind(1, t.id);
  return st.bind(2, name).bind(3, t.min_spend_paise).bind(4, t.multiplier).bind(5, perks).bind(6, t.color).exec();
}

Status delete_tier(Tx& tx, int64_t id) {
  TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM loyalty_tiers WHERE id = ?1"));
  TV_CHECK(del.bind(1, id).exec());
  // 0 means no hand-set tier, so these members go back to the tier of their spend. Both changes
  // belong in one transaction, or members could keep the id of a tier that is gone.
  TV_TRY(Stmt reset, Stmt::prepare(tx, "UPDATE loyalty_members SET tier_id = 0 WHERE tier_id = ?1"));
  return reset.bind(1, id).exec();
}

int64_t tier_window_start(int64_t at, int64_t window_days) {
  int64_t start = 0;
  // A window too long for int64 starts at the smallest time, so the whole ledger counts.
  if (__builtin_mul_overflow(window_days, kDayMs, &start) || __builtin_sub_overflow(at, start, &start))
    return std::numeric_limits<int64_t>::min();
  return start;
}

// Part points are dropped: at 10 rupees a point, 25990 paise is 25990 / 1000 = 25 points. A rate
// below 1, or one that overflows in paise, earns 0.
int64_t points_for_spend(int64_t rupees_per_point, int64_t amount_paise) {
  if (rupees_per_point < 1) return 0;
  int64_t per = 0;
  if (__builtin_mul_overflow(rupees_per_point, int64_t{100}, &per)) return 0;
  return amount_paise / per;
}

int64_t local_day_number(int64_t at) {
  const int64_t local = at + platform::standard_utc_offset_s(at) * 1000;
  // Rounds down for times before 1970 as well: -1 ms is day -1, where plain division would give 0
  // and merge two days.
  return local >= 0 ? local / kDayMs : -((-local + kDayMs - 1) / kDayMs);
}

Result<int64_t> welcome_bonus(sqlite3* conn, const LoyaltySettings& s, int64_t customer_id, int64_t at) {
  if (s.welcome_points < 1) return int64_t{0};
  // The ledger row itself is the record that the bonus was given, so joining again later gives no
  // second one.
  TV_TRY(Stmt had, Stmt::prepare(conn, "SELECT 1 FROM loyalty_txns WHERE customer_id = ?1 AND note = 'welcome'"));
  had.bind(1, customer_id);
  TV_TRY(bool welcomed, had.step());
  if (welcomed) return int64_t{0};
  TV_CHECK(insert_loyalty_txn(conn, customer_id, std::nullopt, s.welcome_points, at, "welcome", 0, "Welcome bonus"));
  return s.welcome_points;
}

// `birthday` is "MM-DD". The bill's day and the six before it are compared, so the bonus runs from
// the birthday to six days after. Stepping back by day number crosses the year: a bill on 3
// January matches "12-29" at i = 5.
Result<int64_t> birthday_bonus(sqlite3* conn, const LoyaltySettings& s, int64_t customer_id, int64_t bill_id, int64_t at,
                               std::string_view birthday) {
  if (s.birthday_points < 1 || birthday.empty()) return int64_t{0};
  const int64_t today = local_day_number(at);
  bool matched = false;
  for (int64_t i = 0; i <= 6 && !matched; ++i) {
    const CivilTime d = civil_day(today - i);
    char text[8];
    std::snprintf(text, sizeof text, "%02d-%02d", d.month, d.day);
    matched = birthday == text;
  }
  if (!matched) return int64_t{0};
  // The gap is under a year because the bonus may come late once and on time the next year: six
  // days late, then on the day, is about 359 days apart. It still stops a second bonus within the
  // same week.
  TV_TRY(Stmt recent, Stmt::prepare(conn,
                                    "SELECT 1 FROM loyalty_txns WHERE customer_id = ?1 AND note = 'birthday' AND "
                                    "at > ?2 LIMIT 1"));
  recent.bind(1, customer_id).bind(2, at - kBirthdayRepeatMs);
  TV_TRY(bool given, recent.step());
  if (given) return int64_t{0};
  TV_CHECK(insert_loyalty_txn(conn, customer_id, bill_id, s.birthday_points, at, "birthday", 0, "Birthday bonus"));
  return s.birthday_points;
}

Result<std::vector<Offer>> applicable_offers(sqlite3* conn, const std::vector<Tier>& tiers, int64_t at,
                                             int64_t spend_paise, int64_t tier_min_spend, int64_t tier_id) {
  // Sunday is 0: day 3, 1970-01-04, gives (3 + 4) % 7 = 0. The second +7 and % 7 keep days before
  // 1970 out of the negatives, which could not be shifted by.
  const int64_t weekday = ((local_day_number(at) + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  const int64_t bit = int64_t{1} << weekday;
  TV_TRY(auto offers, load_offers(conn));
  std::vector<Offer> out;
  for (auto& o : offers) {
    // Both ends are inclusive, and an `ends_at` of 0 means no end.
    if (!o.active || o.starts_at > at || (o.ends_at != 0 && at > o.ends_at)) continue;
    if (o.days != 0 && (o.days & bit) == 0) continue;
    if (spend_paise < o.min_bill_paise) continue;
    // A higher tier qualifies as well: an offer for the tier from 500000 also reaches a member of
    // the one from 2000000. An offer whose tier was deleted applies to nobody.
    if (o.min_tier_id != 0 && o.min_tier_id != tier_id) {
      auto t = std::find_if(tiers.begin(), tiers.end(), [&](const Tier& x) { return x.id == o.min_tier_id; });
      if (t == tiers.end() || t->min_spend_paise > tier_min_spend) continue;
    }
    out.push_back(std::move(o));
  }
  return out;
}

namespace {

// The defaults are what a customer who is not found gets.
struct Standing {
  std::string status = "none";
  int64_t hand_tier = 0;
  int64_t window_spend = 0;
  int64_t balance = 0;
  std::string birthday;
};

// What earning needs of the member: his status, hand-set tier, birthday and
// the spend of his rows in the tier window, and his balance for the bill's
// answer, both summed in one pass of the ledger's index by customer.
Result<Standing> standing(sqlite3* conn, int64_t customer_id, int64_t window_start) {
  // The LEFT JOIN keeps a customer with no member row, whose NULL status becomes "none". The sums
  // have no GROUP BY, so they give one row even for an empty ledger.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT m.status, COALESCE(m.tier_id, 0), COALESCE(m.birthday, ''), t.spend, t.bal "
                                "FROM customers c LEFT JOIN loyalty_members m ON m.customer_id = c.id, "
                                "(SELECT COALESCE(SUM(CASE WHEN at >= ?2 THEN spend_paise ELSE 0 END), 0) AS spend, "
                                "COALESCE(SUM(points), 0) AS bal FROM loyalty_txns WHERE customer_id = ?1) t "
                                "WHERE c.id = ?1"));
  st.bind(1, customer_id).bind(2, window_start);
  TV_TRY(bool row, st.step());
  Standing out;
  if (!row) return out;
  out.status = st.col_text_opt(0).value_or("none");
  out.hand_tier = st.col_int(1);
  out.birthday = st.col_text(2);
  out.window_spend = st.col_int(3);
  out.balance = st.col_int(4);
  return out;
}

}  // namespace

// An empty result with nothing written comes back for a spend below 1, a programme that is off, a
// member who is "out", and a non-member when `auto_enroll` is off.
Result<EarnResult> earn_points(Tx& tx, const LoyaltySettings& s, int64_t customer_id, int64_t bill_id,
                               int64_t spend_paise, int64_t at) {
  EarnResult r;
  if (spend_paise < 1 || !s.enabled) return r;
  // Read before any insert, so the window spend and the balance are those before this bill.
  TV_TRY(Standing member, standing(tx, customer_id, tier_window_start(at, s.tier_window_days)));
  const std::string& status = member.status;
  const int64_t hand_tier = member.hand_tier;
  const int64_t window_spend = member.window_spend;
  if (status == "out") return r;
  if (status != "in") {
    if (!s.auto_enroll) return r;
    TV_TRY(Stmt join, Stmt::prepare(tx,
                                    "INSERT INTO loyalty_members (customer_id, status, joined_at, changed_at) "
                                    "VALUES (?1, 'in', ?2, ?2) ON CONFLICT (customer_id) DO UPDATE SET "
                                    "status = 'in', joined_at = ?2, changed_at = ?2"));
    TV_CHECK(join.bind(1, customer_id).bind(2, at).exec());
    TV_TRY(r.welcome_points, welcome_bonus(tx, s, customer_id, at));
  }
  TV_TRY(auto tiers, load_tiers(tx));  // also when tiers are off: offers name tiers
  std::optional<Tier> before;
  if (s.tiers_on) {
    before = tier_for_spend(tiers, window_spend, hand_tier).current;
    // The tier after the bill goes into the result only; it does not change the rate.
    const auto after = tier_for_spend(tiers, add_sat(window_spend, spend_paise), hand_tier).current;
    if (before) r.tier_before = before->name;
    if (after) r.tier_after = after->name;
  }
  r.base_points = points_for_spend(s.rupees_per_point, spend_paise);
  // The tier before the bill: a bill that lifts the customer earns at the old rate.
  double multiplier = 1;
  if (before && before->multiplier > 1) {
    multiplier = before->multiplier;
    r.reasons.push_back(before->name + " ×" + multiplier_text(multiplier));
  }
  // With tiers off, 0 and 0 are passed, so an offer that names a tier applies only if that tier
  // starts at 0.
  TV_TRY(auto offers, applicable_offers(tx, tiers, at, spend_paise, before ? before->min_spend_paise : 0,
                                        before ? before->id : 0));
  const Offer* best = nullptr;
  int64_t bonus = 0;
  for (const auto& o : offers) {
    if (o.kind == "multiplier") {
      // Multiplier offers do not stack: the highest wins, and the first of equals stays. Bonuses
      // of the other kinds all add up.
      if (!best || o.value > best->value) best = &o;
    } else {
      const int64_t extra = floor_points(std::trunc(o.value));
      r.reasons.push_back(o.name + " +" + std::to_string(extra));
      bonus = add_sat(bonus, extra);
    }
  }
  if (best) {
    r.reasons.push_back(best->name + " ×" + multiplier_text(best->value));
    multiplier *= best->value;
  }
  // The small addend mends products that land just under a whole number: 100 × 1.15 is
  // 114.99999999999999 in doubles and would floor to 114. The bonus joins after the multiplying:
  // base 25, tier ×1.5, offer ×2 and +50 give 75 + 50 = 125.
  r.points = add_sat(floor_points(static_cast<double>(r.base_points) * multiplier + 0.000000001), bonus);
  std::string reason;
  for (const auto& part : r.reasons) reason += (reason.empty() ? "" : " · ") + part;
  // Written even for 0 points, because its spend counts towards the tier and the row marks the
  // bill as earned.
  TV_CHECK(insert_loyalty_txn(tx, customer_id, bill_id, r.points, at, "earned", spend_paise, reason));
  // An automatic join keeps the birthday the member row held.
  TV_TRY(r.birthday_points, birthday_bonus(tx, s, customer_id, bill_id, at, member.birthday));
  if (r.birthday_points > 0) r.reasons.push_back("Birthday bonus +" + std::to_string(r.birthday_points));
  // `member.balance` predates the rows written above, so each is added once: 40 before, 100
  // welcome and 125 earned make 265.
  r.balance_after = add_sat(add_sat(add_sat(member.balance, r.welcome_points), r.points), r.birthday_points);
  return r;
}

}  // namespace tv
