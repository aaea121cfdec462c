// The growth tools' settings, kept whole under the settings key
// `grow.settings`; joining by WhatsApp and referrals.
//
// Owns that key and `customers.referred_by` (local to this PC: setting it
// marks nothing for the cloud). Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_growth.h"

namespace tv {

// `grow.settings`, or the defaults when absent or unreadable.
Result<GrowSettings> grow_settings_load(sqlite3* conn);
// Checks the link, cleans the join word, checks the texts' lengths, then
// stores the record; answers it as stored. Refusals store nothing.
Result<GrowSettings> grow_settings_save(sqlite3* conn, GrowSettings s);

// The first `n` characters of the text that are letters or digits of any
// script (Unicode Alphabetic or Numeric); the rest is skipped.
std::string keep_letters_digits(std::string_view text, size_t n);
// Ten digits of an Indian mobile (the first 6 to 9), alone or after "91".
std::optional<std::string> indian_mobile(std::string_view phone);
// The live customer whose phone is exactly this text; none when no row has it.
Result<std::optional<int64_t>> customer_id_by_phone(sqlite3* conn, std::string_view phone);

// Every click-to-chat link begins with it.
inline constexpr std::string_view kChatLinkPrefix = "https://wa.me/";
// The SVG of the QR code of a click-to-chat link of at most 300 bytes.
Result<std::string> grow_qr_svg(std::string_view link);

// Records who brought the customer (none clears it). Refuses a missing
// customer or referrer, oneself, and a pair naming each other.
Status set_customer_referrer(sqlite3* conn, int64_t id, std::optional<int64_t> referrer);

}  // namespace tv
