#include "loyalty/settings.h"

#include "db/settings.h"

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

}  // namespace tv
