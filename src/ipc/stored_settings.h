// Settings documents kept as JSON texts and read back strictly: a counter
// user's rights (`counter_users.perms_json`), the growth settings
// (`grow.settings`, read by growth/settings.h) and the loyalty programme
// settings (`loyalty.json`, read by loyalty/settings.h).
//
// A text that does not read is never partly used and never rewritten by
// reading; the callers fall back: rights to the locked rights, growth
// settings to their defaults, loyalty settings to the older single keys.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "ipc/args_growth.h"
#include "ipc/args_loyalty.h"
#include "ipc/args_users.h"

namespace tv {

namespace ipc {
Result<Perms> perms_from_text(std::string_view text);
// The loyalty settings from a JSON value already parsed (a pulled
// document's `settings`).
Result<LoyaltySettings> loyalty_settings_from_doc(const json& value);
std::string grow_settings_to_text(const GrowSettings& s);
std::string loyalty_settings_to_text(const LoyaltySettings& s);  // all 16 keys, nested records whole
}  // namespace ipc

}  // namespace tv
