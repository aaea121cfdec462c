/*
 * Loads the programme's settings from one JSON value or the single keys, and checks and tidies
 * them before a save. The save ends in the same read that other callers use, so its answer is the
 * stored state and not the argument.
 */
#include "loyalty/settings.h"

#include "base/text.h"
#include "db/settings.h"
#include "ipc/stored_settings.h"

namespace tv {

Result<LoyaltySettings> loyalty_settings_get(sqlite3* conn) {
  TV_TRY(auto stored, stored_setting<LoyaltySettings>(conn, "loyalty.json"));
  if (stored) return *stored;
  LoyaltySettings s;
  TV_TRY(s.enabled, setting_flag(conn, "loyalty.enabled"));
  TV_TRY(s.rupees_per_point, setting_i64_or(conn, "loyalty.rupees_per_point", 100));
  TV_TRY(s.point_value_paise, setting_i64_or(conn, "loyalty.point_value", 100));
  TV_TRY(s.min_redeem, setting_i64_or(conn, "loyalty.min_redeem", 50));
  return s;
}

namespace {

bool within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Trims before cutting, so white space at the start doesn't use up the 1000 characters.
void tidy_message(std::string& text) { text = truncate_chars(trim_white_space(text), 1000); }

}  // namespace

Result<LoyaltySettings> loyalty_settings_save(sqlite3* conn, LoyaltySettings s) {
  // Both ends of a range are allowed. The lower bounds of 1 matter elsewhere: usable_points
  // divides by the point value, and redeem_check turns away a request for 0 points because it is
  // below `min_redeem`.
  if (!within(s.rupees_per_point, 1, 100000) || !within(s.point_value_paise, 1, 100000) ||
      !within(s.min_redeem, 1, 1000000) || !within(s.max_redeem_pct, 1, 100) || !within(s.expiry_months, 0, 60) ||
      !within(s.welcome_points, 0, 100000) || !within(s.birthday_points, 0, 100000) ||
      !within(s.tier_window_days, 30, 730))
    return AppError::invalid("check the loyalty numbers");
  Messages& m = s.messages;
  for (std::string* text : {&m.welcome, &m.earned, &m.redeemed, &m.tier, &m.reward, &m.coupon, &m.expiry, &m.statement})
    tidy_message(*text);
  TV_CHECK(setting_set(conn, "loyalty.json", ipc::loyalty_settings_to_text(s)));
  TV_CHECK(setting_set(conn, "loyalty.enabled", s.enabled ? "1" : "0"));
  return loyalty_settings_get(conn);
}

}  // namespace tv
