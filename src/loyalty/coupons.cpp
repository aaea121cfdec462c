/*
 * Stores coupons and decides whether one may be used and for how much. Full coupons are read
 * through one select text, whose columns `coupon_from_row` takes by position. `coupon_rules` holds
 * the conditions and gets its other facts through callbacks, so the same rules serve
 * `validate_coupon`, which queries as they ask, and `usable_coupons`, which answers from data
 * loaded up front. `coupon_check` first looks for the coupon a bill already carries and falls back
 * on `validate_coupon`. Codes are compared exactly in SQL, so a code must have passed
 * `normalise_coupon_code` before it is stored or looked up.
 */
#include "loyalty/coupons.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>

#include "base/text.h"
#include "db/sqlite.h"
#include "loyalty/member.h"
#include "loyalty/programme.h"
#include "platform/clock.h"

namespace tv {

namespace {

// Every reader's view of a coupon: the 24 fields in order, the customer's
// name by join and the uses that still count. Callers add their condition
// and order through `k` and `c`.
constexpr std::string_view kCouponSelect =
    "SELECT k.id, k.code, k.title, k.kind, k.percent, k.flat_paise, k.max_discount_paise, k.min_bill_paise, "
    "k.starts_at, k.ends_at, k.max_uses, k.per_customer, k.customer_id, COALESCE(c.name, ''), k.members_only, "
    "k.min_tier_id, k.reward_points, k.valid_days, k.parent_id, k.source, k.active, k.created_at, "
    "(SELECT COUNT(*) FROM coupon_uses u WHERE u.coupon_id = k.id AND u.reversed = 0), "
    "(SELECT COALESCE(SUM(u.discount_paise), 0) FROM coupon_uses u WHERE u.coupon_id = k.id AND u.reversed = 0) "
    "FROM coupons k LEFT JOIN customers c ON c.id = k.customer_id ";

// A subtotal that no minimum bill refuses (2^61 − 1).
constexpr int64_t kAnySubtotal = 2'305'843'009'213'693'951;

// Replaces only the first "{}"; a value that itself holds "{}" is not expanded again, and a text
// without the mark comes back unchanged.
std::string fill(std::string_view text, std::string_view value) {
  std::string out(text);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// The numbers are positions in `kCouponSelect`: a column added in the middle there shifts every
// one after it here. `used` and `discount_given_paise` are computed by that select from the uses
// not reversed and are not stored with the coupon.
Coupon coupon_from_row(const Stmt& st) {
  return Coupon{.id = st.col_int(0),
                .code = st.col_text(1),
                .title = st.col_text(2),
                .kind = st.col_text(3),
                .percent = st.col_double(4),
                .flat_paise = st.col_int(5),
                .max_discount_paise = st.col_int(6),
                .min_bill_paise = st.col_int(7),
                .starts_at = st.col_int(8),
                .ends_at = st.col_int(9),
                .max_uses = st.col_int(10),
                .per_customer = st.col_int(11),
                .customer_id = st.col_int_opt(12),
                .customer_name = st.col_text(13),
                .members_only = st.col_int(14) != 0,
                .min_tier_id = st.col_int(15),
                .reward_points = st.col_int(16),
                .valid_days = st.col_int(17),
                .parent_id = st.col_int(18),
                .source = st.col_text(19),
                .active = st.col_int(20) != 0,
                .created_at = st.col_int(21),
                .used = st.col_int(22),
                .discount_given_paise = st.col_int(23)};
}

// One failed step fails the whole list, so a caller never takes a partial list for a full one.
Result<std::vector<Coupon>> read_coupons(Stmt& st) {
  std::vector<Coupon> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(coupon_from_row(st));
  }
}

// `c` is bound only when given, so pass it exactly when the SQL has a ?3.
Result<int64_t> count_of(sqlite3* conn, std::string_view sql, int64_t a, int64_t b, std::optional<int64_t> c = {}) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  st.bind(1, a).bind(2, b);
  if (c) st.bind(3, *c);
  TV_TRY(bool row, st.step());
  return row ? st.col_int(0) : 0;
}

// What the rules read besides the coupon, each asked for only when a rule
// needs it (the member view may write, and the counts cost a read each).
struct CouponFacts {
  // The pointers stay owned by whoever built the facts and must live until `coupon_rules` returns.
  std::function<Result<const LoyaltySettings*>()> settings;
  // Called only once a customer is known: `validate_coupon` dereferences the optional id inside
  // it. `mine` relies on the same order.
  std::function<Result<const LoyaltyMember*>()> member;
  std::function<Result<const std::vector<Tier>*>()> tiers;
  std::function<Result<int64_t>()> uses;  // uses that count against maxUses
  std::function<Result<int64_t>()> mine;  // the customer's uses that count
};

// The rules after the coupon is found, in the order their refusals come;
// answers the discount.
Result<int64_t> coupon_rules(const Coupon& c, std::optional<int64_t> customer_id, int64_t subtotal, int64_t now,
                             const CouponFacts& f) {
  // A reward is a template: customers use the coupons issued from it, so the template is refused
  // whatever its other fields say.
  if (c.reward_points > 0) return AppError::invalid("this is a reward: a customer gets their own code for it with points");
  if (!c.active) return AppError::invalid("this coupon is switched off");
  if (c.starts_at > now) return AppError::invalid("this coupon isn't valid yet");
  // Both ends are inclusive: a coupon still works in the very millisecond of `ends_at`, and an
  // `ends_at` of 0 means no end.
  if (c.ends_at > 0 && now > c.ends_at) return AppError::invalid("this coupon has expired");
  // A coupon bound to one customer. The missing customer gets a text of its own, since the cashier
  // can put that right by choosing one.
  if (c.customer_id) {
    if (!customer_id) return AppError::invalid(fill("this coupon is for {}: choose the customer first", c.customer_name));
    if (*customer_id != *c.customer_id) return AppError::invalid(fill("this coupon is for {} only", c.customer_name));
  }
  TV_TRY(const LoyaltySettings* s, f.settings());
  // A positive `parent_id` marks a coupon issued from a reward, which needs a member even when
  // `members_only` is off. The customer test must stay ahead of `f.member()`.
  if (c.members_only || c.min_tier_id > 0 || c.parent_id > 0) {
    if (!customer_id) return AppError::invalid("this coupon is for loyalty members: choose the customer first");
    TV_TRY(const LoyaltyMember* m, f.member());
    // "none" joins with this very bill, which only a programme that is on
    // and enrols by itself does.
    if (!(m->status == "in" || (m->status == "none" && s->enabled && s->auto_enroll)))
      return AppError::invalid("this coupon is for loyalty members");
    if (c.min_tier_id > 0) {
      TV_TRY(const std::vector<Tier>* tiers, f.tiers());
      for (const auto& need : *tiers) {
        if (need.id != c.min_tier_id) continue;
        // Tiers are ranked by their minimum spend, not by id or list order. A member without a
        // tier counts as -1, so even a tier that starts at 0 refuses him, because -1 < 0.
        const int64_t have = m->tier ? m->tier->min_spend_paise : -1;
        if (have < need.min_spend_paise)
          return AppError::invalid(fill("this coupon is for {} members and above", need.name));
        break;
      }
    }
  }
  if (subtotal < c.min_bill_paise)
    return AppError::invalid(fill("this coupon needs a bill of {} or more", rupee_text(c.min_bill_paise)));
  // A limit of 0 means unlimited, and then no count is read. The use being asked for is not yet in
  // the count, hence >=: with `max_uses` 5, the fifth use sees 4 and passes, the sixth sees 5 and
  // is refused.
  if (c.max_uses > 0) {
    TV_TRY(int64_t uses, f.uses());
    if (uses >= c.max_uses) return AppError::invalid("this coupon has been used up");
  }
  // A per-customer limit can't be tested without a customer, so an anonymous bill is refused
  // rather than let past the limit.
  if (c.per_customer > 0) {
    if (!customer_id) return AppError::invalid("choose the customer first: this coupon is limited per customer");
    TV_TRY(int64_t mine, f.mine());
    if (mine >= c.per_customer) {
      if (c.per_customer == 1) return AppError::invalid("this customer has already used this coupon");
      return AppError::invalid(
          fill("this customer has already used this coupon {} times", std::to_string(c.per_customer)));
    }
  }
  // A zero discount is a refusal, which is why a success from here is at least 1 paisa.
  const int64_t discount = coupon_discount(c, subtotal);
  if (discount == 0) return AppError::invalid("nothing to take off this bill");
  return discount;
}

// Lengths are bytes, which equal characters here because anything outside ASCII is refused. The
// hyphen and underscore pass too.
bool code_chars_ok(std::string_view code) {
  if (code.size() < 3 || code.size() > 20) return false;
  for (char ch : code)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_'))
      return false;
  return true;
}

// Switched-off coupons hold their codes as well. `other_than` lets a coupon keep its own code when
// saved again; 0 leaves no coupon out.
Result<bool> code_taken(sqlite3* conn, std::string_view code, int64_t other_than) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT 1 FROM coupons WHERE code = ?1 AND id <> ?2"));
  st.bind(1, code).bind(2, other_than);
  return st.step();
}

}  // namespace

// Only the blank is removed from the inside: a tab between letters stays, and `code_chars_ok` then
// refuses the code on saving.
std::string normalise_coupon_code(std::string_view typed) {
  std::string up = to_upper(trim_white_space(typed));
  std::string out;
  out.reserve(up.size());
  for (char c : up)
    if (c != ' ') out += c;
  return out;
}

Result<Coupon> coupon_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kCouponSelect) + "WHERE k.id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::invalid("coupon not found");
  return coupon_from_row(st);
}

// The filter only picks one of three fixed conditions and never enters the SQL text itself.
// `k.active <> 0` makes every non-zero value sort alike, so the newest id decides within each
// half.
Result<std::vector<Coupon>> coupons_by_filter(sqlite3* conn, std::string_view filter) {
  const char* where = filter == "rewards"  ? "WHERE k.reward_points > 0 "
                      : filter == "issued" ? "WHERE k.parent_id > 0 "
                                           : "WHERE k.reward_points = 0 AND k.parent_id = 0 ";
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kCouponSelect) + where +
                                          "ORDER BY k.active <> 0 DESC, k.id DESC LIMIT 1000"));
  return read_coupons(st);
}

// All checks run before the write, so a refusal leaves the table as it was.
Result<Coupon> coupon_save(sqlite3* conn, const Coupon& in) {
  const std::string code = normalise_coupon_code(in.code);
  if (!code_chars_ok(code)) return AppError::invalid("coupon code is 3 to 20 letters / digits");
  const std::string title = truncate_chars(trim_white_space(in.title), 80);
  // Only the amount that belongs to the kind is tested. A flat amount runs from 1 paisa to
  // 10,000,000 paise (₹100000); a percentage may be a fraction, and NaN fails because both of its
  // comparisons are false.
  const bool amount_ok = (in.kind == "flat" && in.flat_paise >= 1 && in.flat_paise <= 10'000'000) ||
                         (in.kind == "percent" && in.percent > 0 && in.percent <= 100);
  if (!amount_ok) return AppError::invalid("discount is 1 to 100 %, or a ₹ amount");
  // An `ends_at` of 0 is exempt from the date order, being no end at all; an end equal to the
  // start is accepted. `valid_days` must be 1 to 3650 on every coupon, not just on rewards.
  if (in.min_bill_paise < 0 || in.max_discount_paise < 0 || in.per_customer < 0 || in.max_uses < 0 ||
      in.reward_points < 0 || in.valid_days < 1 || in.valid_days > 3650 || (in.ends_at > 0 && in.ends_at < in.starts_at))
    return AppError::invalid("check the coupon's dates and limits");
  if (in.reward_points != 0 && in.customer_id)
    return AppError::invalid("a reward is for every member; issue it to a customer from their loyalty card");
  if (in.customer_id) {
    TV_TRY(Stmt who, Stmt::prepare(conn, "SELECT 1 FROM customers WHERE id = ?1"));
    who.bind(1, *in.customer_id);
    TV_TRY(bool found, who.step());
    if (!found) return AppError::invalid("customer not found");
  }
  // A new coupon's id is below 1 and matches no stored row, so it is compared with all of them; an
  // edited one skips itself.
  TV_TRY(bool taken, code_taken(conn, code, in.id));
  if (taken) return AppError::invalid("another coupon already has the code " + code);

  // Both statements number the shared fields ?2 to ?18, so one chain of binds serves either; a new
  // column needs the same number in both. The update leaves `source`, `parent_id` and `created_at`
  // alone, so editing an issued coupon keeps its link to the reward.
  TV_TRY(Stmt st, Stmt::prepare(conn, in.id > 0
                                          ? "UPDATE coupons SET code = ?2, title = ?3, kind = ?4, percent = ?5, "
                                            "flat_paise = ?6, max_discount_paise = ?7, min_bill_paise = ?8, "
                                            "starts_at = ?9, ends_at = ?10, max_uses = ?11, per_customer = ?12, "
                                            "customer_id = ?13, members_only = ?14, min_tier_id = ?15, "
                                            "reward_points = ?16, valid_days = ?17, active = ?18 WHERE id = ?1"
                                          : "INSERT INTO coupons (code, title, kind, percent, flat_paise, "
                                            "max_discount_paise, min_bill_paise, starts_at, ends_at, max_uses, "
                                            "per_customer, customer_id, members_only, min_tier_id, reward_points, "
                                            "valid_days, active, source, created_at) VALUES (?2, ?3, ?4, ?5, ?6, ?7, "
                                            "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, 'manual', ?19)"));
  // ?1 is used only by the update and ?19 only by the insert; binding 19 on the update would be
  // out of range.
  if (in.id > 0) st.bind(1, in.id);
  else st.bind(19, platform::now_ms());
  st.bind(2, code).bind(3, title).bind(4, in.kind).bind(5, in.percent).bind(6, in.flat_paise)
      .bind(7, in.max_discount_paise).bind(8, in.min_bill_paise).bind(9, in.starts_at).bind(10, in.ends_at)
      .bind(11, in.max_uses).bind(12, in.per_customer).bind(13, in.customer_id).bind(14, in.members_only)
      .bind(15, in.min_tier_id).bind(16, in.reward_points).bind(17, in.valid_days).bind(18, in.active);
  TV_CHECK(st.exec());
  // The row id belongs to the connection's latest insert, so nothing may be inserted between
  // `exec` and this line. An update of an unknown id changes no row and surfaces here as "coupon
  // not found".
  return coupon_by_id(conn, in.id > 0 ? in.id : sqlite3_last_insert_rowid(conn));
}

// Reversed uses count as carried too: the test has no `reversed` condition, so a use row is not
// left pointing at a coupon that is gone.
Status coupon_delete(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt used, Stmt::prepare(conn, "SELECT 1 FROM coupon_uses WHERE coupon_id = ?1 LIMIT 1"));
  used.bind(1, id);
  TV_TRY(bool carried, used.step());
  TV_TRY(Stmt st, Stmt::prepare(conn, carried ? "UPDATE coupons SET active = 0 WHERE id = ?1"
                                              : "DELETE FROM coupons WHERE id = ?1"));
  return st.bind(1, id).exec();
}

// The code is not reserved, so store it before the database lock is given up. Prefix and drawn
// part come to at most 8 + 6 = 14 characters, within the 20 that `coupon_save` accepts.
Result<std::string> new_coupon_code(sqlite3* conn, std::string_view prefix, const platform::RandomSource& random) {
  // 32 characters without I, O, 0 and 1, so the low 5 bits of a byte pick one evenly.
  static constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  const std::string head = alnum_prefix(normalise_coupon_code(prefix), 8);
  for (int attempt = 0; attempt < 20; ++attempt) {
    uint8_t bytes[6];
    random(bytes, sizeof bytes);
    std::string code = head;
    // A byte of 71 gives 71 & 31 = 7, the letter H. Evenness rests on the alphabet having exactly
    // 32 characters; another length needs another way to pick.
    for (uint8_t b : bytes) code += kAlphabet[b & 31];
    TV_TRY(bool taken, code_taken(conn, code, 0));
    if (!taken) return code;
  }
  return AppError::invalid("couldn't make a new code, try again");
}

int64_t coupon_discount(const Coupon& c, int64_t subtotal_paise) {
  if (subtotal_paise < 1) return 0;
  int64_t base;
  if (c.kind == "flat") {
    base = c.flat_paise;
  } else {
    // Rounds down to whole paise: 10 % of 49995 is 4999.5 and gives 4999. The small addend rescues
    // a product that binary fractions leave just under a whole number, so 149.9999999 counts as
    // 150.
    const double v = std::floor(static_cast<double>(subtotal_paise) * c.percent / 100 + 0.000001);
    // Casting a NaN or a double outside the int64 range is undefined, so those cases are settled
    // first. The upper bound is 2^63 itself, one above the largest int64, hence >=.
    if (std::isnan(v)) base = 0;
    else if (v >= 9223372036854775808.0) base = std::numeric_limits<int64_t>::max();
    else if (v < -9223372036854775808.0) base = std::numeric_limits<int64_t>::min();
    else base = static_cast<int64_t>(v);
  }
  // The cap holds for flat coupons too, and 0 means no cap. 20 % of 100000 is 20000; a cap of 5000
  // makes it 5000.
  if (c.max_discount_paise > 0 && c.max_discount_paise < base) base = c.max_discount_paise;
  if (base < 0) return 0;
  // A flat 50000 on a bill of 30000 takes off 30000, so the bill can't go below zero.
  return std::min(base, subtotal_paise);
}

// The magnitude is taken in unsigned arithmetic because negating the smallest int64 would
// overflow. The minus follows the currency sign: -49905 gives "₹-499.05".
std::string rupee_text(int64_t paise) {
  const bool neg = paise < 0;
  const uint64_t a = neg ? 0 - static_cast<uint64_t>(paise) : static_cast<uint64_t>(paise);
  char buf[48];
  if (a % 100 == 0) std::snprintf(buf, sizeof buf, "%s%llu", neg ? "-" : "", static_cast<unsigned long long>(a / 100));
  else
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", neg ? "-" : "", static_cast<unsigned long long>(a / 100),
                  static_cast<unsigned long long>(a % 100));
  return std::string("₹") + buf;
}

Result<CouponFit> validate_coupon(sqlite3* conn, std::string_view code, std::optional<int64_t> customer_id,
                                  int64_t subtotal_paise, int64_t bill_id, int64_t now) {
  const std::string norm = normalise_coupon_code(code);
  TV_TRY(Stmt find, Stmt::prepare(conn, "SELECT id FROM coupons WHERE code = ?1"));
  find.bind(1, norm);
  TV_TRY(bool found, find.step());
  if (!found) return AppError::invalid("no coupon with the code " + norm);
  TV_TRY(Coupon c, coupon_by_id(conn, find.col_int(0)));

  // These hold what the callbacks read, and the callbacks answer pointers into them. They are
  // declared out here so that they outlive the call of `coupon_rules`.
  std::optional<LoyaltySettings> settings;
  std::optional<LoyaltyMember> member;
  std::optional<std::vector<Tier>> tiers;
  const CouponFacts facts{
      .settings = [&]() -> Result<const LoyaltySettings*> {
        TV_TRY(settings, loyalty_settings_get(conn));
        return &*settings;
      },
      .member = [&]() -> Result<const LoyaltyMember*> {
        TV_TRY(member, loyalty_member_view(conn, *customer_id));
        return &*member;
      },
      .tiers = [&]() -> Result<const std::vector<Tier>*> {
        TV_TRY(tiers, load_tiers(conn));
        return &*tiers;
      },
      .uses = [&] {
        // Leaving out the bill's own use lets it be saved again: with `max_uses` 1 and that one
        // use on this bill, the count is 0 and the coupon still passes.
        return count_of(conn, "SELECT COUNT(*) FROM coupon_uses WHERE coupon_id = ?1 AND reversed = 0 AND bill_id <> ?2",
                        c.id, bill_id);
      },
      .mine = [&] {
        return count_of(conn,
                        "SELECT COUNT(*) FROM coupon_uses WHERE coupon_id = ?1 AND customer_id = ?2 AND reversed = 0 "
                        "AND bill_id <> ?3",
                        c.id, *customer_id, bill_id);
      }};
  TV_TRY(int64_t discount, coupon_rules(c, customer_id, subtotal_paise, now, facts));
  return CouponFit{std::move(c), discount};
}

// The typed code is matched against the coupon's present code, not one remembered with the use.
// Finding nothing is a success holding an empty optional; only a database failure is an error.
Result<std::optional<Coupon>> kept_coupon(sqlite3* conn, int64_t bill_id, std::string_view code) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT u.coupon_id FROM coupon_uses u JOIN coupons k ON k.id = u.coupon_id "
                                "WHERE u.bill_id = ?1 AND u.reversed = 0 AND k.code = ?2 ORDER BY u.id LIMIT 1"));
  st.bind(1, bill_id).bind(2, normalise_coupon_code(code));
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<Coupon>{};
  TV_TRY(Coupon c, coupon_by_id(conn, st.col_int(0)));
  return std::optional<Coupon>{std::move(c)};
}

// For a kept coupon the dates, limits, membership and on/off switch are skipped, but the discount
// is worked out afresh from the coupon's stored terms and the given subtotal. It may come to 0,
// which `validate_coupon` would refuse.
Result<CouponCheck> coupon_check(sqlite3* conn, std::string_view code, std::optional<int64_t> customer_id,
                                 int64_t subtotal_paise, std::optional<int64_t> bill_id) {
  std::optional<CouponFit> fit;
  if (bill_id) {
    TV_TRY(auto kept, kept_coupon(conn, *bill_id, code));
    if (kept) {
      if (subtotal_paise < kept->min_bill_paise)
        return AppError::invalid(fill("this coupon needs a bill of {} or more", rupee_text(kept->min_bill_paise)));
      const int64_t off = coupon_discount(*kept, subtotal_paise);
      fit = CouponFit{std::move(*kept), off};
    }
  }
  if (!fit) {
    // Without a bill the id becomes 0, which excludes no use from the counts.
    TV_TRY(fit, validate_coupon(conn, code, customer_id, subtotal_paise, bill_id.value_or(0), platform::now_ms()));
  }
  const Coupon& c = fit->coupon;
  return CouponCheck{.coupon_id = c.id,
                     .code = c.code,
                     .title = c.title,
                     .discount_paise = fit->discount_paise,
                     .kind = c.kind,
                     .percent = c.percent,
                     .flat_paise = c.flat_paise,
                     .max_discount_paise = c.max_discount_paise,
                     .min_bill_paise = c.min_bill_paise};
}

// The SQL drops what `coupon_rules` would surely refuse, which keeps the candidates few; its date
// bounds must stay inclusive like the ones there. In the ordering a false comparison sorts as 0,
// so bound coupons precede open ones and dated coupons precede those without an end.
Result<std::vector<Coupon>> usable_coupons(sqlite3* conn, const LoyaltyMember& member, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kCouponSelect) +
                                          "WHERE k.active <> 0 AND k.reward_points = 0 AND k.starts_at <= ?2 AND "
                                          "(k.ends_at = 0 OR k.ends_at >= ?2) AND (k.customer_id = ?1 OR "
                                          "(k.customer_id IS NULL AND k.parent_id = 0)) ORDER BY "
                                          "k.customer_id IS NULL, k.ends_at = 0, k.ends_at, k.id"));
  st.bind(1, member.customer_id).bind(2, now);
  TV_TRY(std::vector<Coupon> candidates, read_coupons(st));
  if (candidates.empty()) return candidates;

  // What every candidate's check reads, read once for all of them.
  TV_TRY(const LoyaltySettings settings, loyalty_settings_get(conn));
  TV_TRY(const std::vector<Tier> tiers, load_tiers(conn));
  // The member's uses per coupon from one grouped query; a coupon he hasn't used has no entry and
  // counts as 0.
  std::map<int64_t, int64_t> mine;
  TV_TRY(Stmt uses, Stmt::prepare(conn,
                                  "SELECT coupon_id, COUNT(*) FROM coupon_uses WHERE customer_id = ?1 AND reversed = 0 "
                                  "GROUP BY coupon_id"));
  uses.bind(1, member.customer_id);
  for (;;) {
    TV_TRY(bool row, uses.step());
    if (!row) break;
    mine[uses.col_int(0)] = uses.col_int(1);
  }

  std::vector<Coupon> out;
  for (auto& c : candidates) {
    // Every fact comes from memory, so the loop makes no query. `c.used` can stand for the total
    // uses because there is no bill here whose own use would have to be left out.
    const CouponFacts facts{.settings = [&]() -> Result<const LoyaltySettings*> { return &settings; },
                            .member = [&]() -> Result<const LoyaltyMember*> { return &member; },
                            .tiers = [&]() -> Result<const std::vector<Tier>*> { return &tiers; },
                            .uses = [&]() -> Result<int64_t> { return c.used; },
                            .mine = [&]() -> Result<int64_t> {
                              auto it = mine.find(c.id);
                              return it == mine.end() ? 0 : it->second;
                            }};
    // Only acceptance matters here; the discount on this made-up subtotal is dropped.
    auto fits = coupon_rules(c, member.customer_id, kAnySubtotal, now, facts);
    if (fits) out.push_back(std::move(c));
    else if (fits.error().kind != ErrorKind::Invalid) return fits.error();
  }
  return out;
}

// Nothing is checked here: the caller must bring a normalised code that is still free, for
// instance from `new_coupon_code`. Unlike `coupon_save`, this writes `parent_id`, which ties an
// issued coupon to its reward.
Result<int64_t> insert_coupon_row(sqlite3* conn, const Coupon& c) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO coupons (code, title, kind, percent, flat_paise, max_discount_paise, "
                                      "min_bill_paise, starts_at, ends_at, max_uses, per_customer, customer_id, "
                                      "members_only, min_tier_id, reward_points, valid_days, parent_id, source, active, "
                                      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                                      "?15, ?16, ?17, ?18, ?19, ?20)"));
  st.bind(1, c.code).bind(2, c.title).bind(3, c.kind).bind(4, c.percent).bind(5, c.flat_paise)
      .bind(6, c.max_discount_paise).bind(7, c.min_bill_paise).bind(8, c.starts_at).bind(9, c.ends_at)
      .bind(10, c.max_uses).bind(11, c.per_customer).bind(12, c.customer_id).bind(13, c.members_only)
      .bind(14, c.min_tier_id).bind(15, c.reward_points).bind(16, c.valid_days).bind(17, c.parent_id)
      .bind(18, c.source).bind(19, c.active).bind(20, c.created_at);
  TV_CHECK(st.exec());
  return sqlite3_last_insert_rowid(conn);
}

}  // namespace tv
