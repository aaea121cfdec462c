#include "ipc/stored_settings.h"

#include <charconv>

#include "db/mod.h"
#include "ipc/stored_text.h"
#include "ipc/writer.h"

namespace tv {

namespace ipc {

Result<Perms> perms_from_text(std::string_view text) { return read_stored<Perms>(text); }
Result<GrowSettings> grow_settings_from_text(std::string_view text) { return read_stored<GrowSettings>(text); }
Result<LoyaltySettings> loyalty_settings_from_text(std::string_view text) {
  return read_stored<LoyaltySettings>(text);
}

std::string grow_settings_to_text(const GrowSettings& s) { return write_compact(ojson(s)); }
std::string loyalty_settings_to_text(const LoyaltySettings& s) { return write_compact(ojson(s)); }

}  // namespace ipc

std::optional<int64_t> parse_setting_i64(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars takes the minus sign itself but not a plus sign.
  std::string_view number = text[0] == '+' ? digits : text;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return v;
}

Result<int64_t> setting_i64_or(sqlite3* conn, std::string_view key, int64_t fallback) {
  TV_TRY(auto text, setting_get(conn, key));
  if (!text) return fallback;
  return parse_setting_i64(*text).value_or(fallback);
}

Result<GrowSettings> grow_settings_load(sqlite3* conn) {
  TV_TRY(auto stored, ipc::stored_setting<GrowSettings>(conn, "grow.settings"));
  return stored.value_or(GrowSettings{});
}

Result<LoyaltySettings> loyalty_settings_get(sqlite3* conn) {
  TV_TRY(auto stored, ipc::stored_setting<LoyaltySettings>(conn, "loyalty.json"));
  if (stored) return *stored;
  LoyaltySettings s;
  TV_TRY(auto enabled, setting_get(conn, "loyalty.enabled"));
  s.enabled = enabled && *enabled == "1";
  TV_TRY(s.rupees_per_point, setting_i64_or(conn, "loyalty.rupees_per_point", 100));
  TV_TRY(s.point_value_paise, setting_i64_or(conn, "loyalty.point_value", 100));
  TV_TRY(s.min_redeem, setting_i64_or(conn, "loyalty.min_redeem", 50));
  return s;
}

}  // namespace tv
