#include "loyalty/coupons.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text.h"
#include "db/sqlite.h"
#include "loyalty/programme.h"

namespace tv {

namespace {

std::string fill(std::string_view text, std::string_view value) {
  std::string out(text);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

Result<int64_t> count_uses(sqlite3* conn, std::string_view sql, int64_t coupon_id, std::optional<int64_t> customer_id,
                           int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  st.bind(1, coupon_id);
  if (customer_id) st.bind(2, *customer_id).bind(3, bill_id);
  else st.bind(2, bill_id);
  TV_TRY(bool row, st.step());
  return row ? st.col_int(0) : 0;
}

}  // namespace

std::string normalise_coupon_code(std::string_view typed) {
  std::string up = to_upper(trim_white_space(typed));
  std::string out;
  out.reserve(up.size());
  for (char c : up)
    if (c != ' ') out += c;
  return out;
}

Result<Coupon> coupon_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT c.id, c.code, c.title, c.kind, c.percent, c.flat_paise, c.max_discount_paise, "
                                "c.min_bill_paise, c.starts_at, c.ends_at, c.max_uses, c.per_customer, c.customer_id, "
                                "COALESCE((SELECT name FROM customers WHERE id = c.customer_id), ''), c.members_only, "
                                "c.min_tier_id, c.reward_points, c.valid_days, c.parent_id, c.source, c.active, "
                                "c.created_at FROM coupons c WHERE c.id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::invalid("coupon not found");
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
                .created_at = st.col_int(21)};
}

int64_t coupon_discount(const Coupon& c, int64_t subtotal_paise) {
  if (subtotal_paise < 1) return 0;
  int64_t base;
  if (c.kind == "flat") {
    base = c.flat_paise;
  } else {
    const double v = std::floor(static_cast<double>(subtotal_paise) * c.percent / 100 + 0.000001);
    if (std::isnan(v)) base = 0;
    else if (v >= 9223372036854775808.0) base = std::numeric_limits<int64_t>::max();
    else if (v < -9223372036854775808.0) base = std::numeric_limits<int64_t>::min();
    else base = static_cast<int64_t>(v);
  }
  if (c.max_discount_paise > 0 && c.max_discount_paise < base) base = c.max_discount_paise;
  if (base < 0) return 0;
  return std::min(base, subtotal_paise);
}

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

  if (c.reward_points > 0) return AppError::invalid("this is a reward: a customer gets their own code for it with points");
  if (!c.active) return AppError::invalid("this coupon is switched off");
  if (c.starts_at > now) return AppError::invalid("this coupon isn't valid yet");
  if (c.ends_at > 0 && now > c.ends_at) return AppError::invalid("this coupon has expired");
  if (c.customer_id) {
    if (!customer_id) return AppError::invalid(fill("this coupon is for {}: choose the customer first", c.customer_name));
    if (*customer_id != *c.customer_id) return AppError::invalid(fill("this coupon is for {} only", c.customer_name));
  }
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  if (c.members_only || c.min_tier_id > 0 || c.parent_id > 0) {
    if (!customer_id) return AppError::invalid("this coupon is for loyalty members: choose the customer first");
    TV_TRY(MemberStanding m, member_standing(conn, *customer_id, s.tier_window_days, now));
    if (!(m.status == "in" || (m.status == "none" && s.auto_enroll)))
      return AppError::invalid("this coupon is for loyalty members");
    if (c.min_tier_id > 0) {
      TV_TRY(auto tiers, load_tiers(conn));
      const Tier* need = nullptr;
      for (const auto& t : tiers)
        if (t.id == c.min_tier_id) need = &t;
      if (need) {
        auto current = s.tiers_on ? tier_for_spend(tiers, m.window_spend, m.tier_id) : std::nullopt;
        const int64_t have = current ? current->min_spend_paise : -1;
        if (have < need->min_spend_paise)
          return AppError::invalid(fill("this coupon is for {} members and above", need->name));
      }
    }
  }
  if (subtotal_paise < c.min_bill_paise)
    return AppError::invalid(fill("this coupon needs a bill of {} or more", rupee_text(c.min_bill_paise)));
  TV_TRY(int64_t uses, count_uses(conn,
                                  "SELECT COUNT(*) FROM coupon_uses WHERE coupon_id = ?1 AND reversed = 0 AND "
                                  "bill_id <> ?2",
                                  c.id, std::nullopt, bill_id));
  if (c.max_uses > 0 && uses >= c.max_uses) return AppError::invalid("this coupon has been used up");
  if (c.per_customer > 0) {
    if (!customer_id) return AppError::invalid("choose the customer first: this coupon is limited per customer");
    TV_TRY(int64_t mine, count_uses(conn,
                                    "SELECT COUNT(*) FROM coupon_uses WHERE coupon_id = ?1 AND customer_id = ?2 AND "
                                    "reversed = 0 AND bill_id <> ?3",
                                    c.id, customer_id, bill_id));
    if (mine >= c.per_customer) {
      if (c.per_customer == 1) return AppError::invalid("this customer has already used this coupon");
      return AppError::invalid(
          fill("this customer has already used this coupon {} times", std::to_string(c.per_customer)));
    }
  }
  const int64_t discount = coupon_discount(c, subtotal_paise);
  if (discount == 0) return AppError::invalid("nothing to take off this bill");
  return CouponFit{std::move(c), discount};
}

}  // namespace tv
