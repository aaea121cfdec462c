// Settings documents kept as JSON texts and read back strictly: a counter
// user's rights (`counter_users.perms_json`), the growth settings
// (`grow.settings`) and the loyalty programme settings (`loyalty.json`).
//
// A text that does not read is never partly used and never rewritten by
// reading; the callers fall back: rights to the locked rights, growth
// settings to their defaults, loyalty settings to the older single keys.
// Call the database functions with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_growth.h"
#include "ipc/args_loyalty.h"
#include "ipc/args_users.h"

namespace tv {

namespace ipc {
Result<Perms> perms_from_text(std::string_view text);
Result<GrowSettings> grow_settings_from_text(std::string_view text);
Result<LoyaltySettings> loyalty_settings_from_text(std::string_view text);
std::string grow_settings_to_text(const GrowSettings& s);
std::string loyalty_settings_to_text(const LoyaltySettings& s);  // all 16 keys, nested records whole
}  // namespace ipc

// A settings text as a signed decimal integer: an optional "+" or "-", then
// ASCII digits only, within the signed 64-bit range.
std::optional<int64_t> parse_setting_i64(std::string_view text);
// The key's integer, or `fallback` when absent or not an integer.
Result<int64_t> setting_i64_or(sqlite3* conn, std::string_view key, int64_t fallback);

// `grow.settings`, or the defaults when absent or unreadable.
Result<GrowSettings> grow_settings_load(sqlite3* conn);

// `loyalty.json` when it reads; otherwise built from `loyalty.enabled`
// (on only for exactly "1"), `loyalty.rupees_per_point`,
// `loyalty.point_value` and `loyalty.min_redeem`, the rest at defaults.
Result<LoyaltySettings> loyalty_settings_get(sqlite3* conn);

}  // namespace tv
