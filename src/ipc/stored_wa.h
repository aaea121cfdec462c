// The WhatsApp settings as stored under the settings key `wa.settings`: one
// compact `WaSettings` text, written whole by every writer.
//
// A text that does not read (a wrong kind anywhere, a repeated key, trailing
// characters) stands for the default settings as a whole; it is not
// reported and stays in place until the next save replaces it.
// Call the database functions with `Db` locked, around a whole load, change
// and save.
#pragma once

#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_whatsapp.h"

namespace tv {

namespace ipc {
Result<WaSettings> wa_settings_from_text(std::string_view text);
std::string wa_settings_to_text(const WaSettings& s);
}  // namespace ipc

// The stored settings, or the defaults; only a database error fails.
Result<WaSettings> load_wa_settings(sqlite3* conn);
Status save_wa_settings(sqlite3* conn, const WaSettings& s);

// The form the front end sees: the access token as "••••" and its last four
// characters (the whole token when shorter), empty when none is stored.
WaSettings masked_wa_settings(WaSettings s);

// The owner's save (`wa_save_settings`): refuses an unknown mode, keeps the
// stored token where the front end sent the masked one (or, in mode
// "cloud", none), cleans the ids and the API version, brings every limit
// into its bounds, keeps the stored `linkedSince`, and stores the result.
// Answers the record as stored, unmasked.
Result<WaSettings> check_wa_settings(sqlite3* conn, WaSettings s);

}  // namespace tv
