// The WhatsApp settings of the shop: loaded, checked and saved whole under
// the settings key `wa.settings` (its text form is ipc/stored_wa.h).
//
// Owns that key. Call with `Db` locked, around a whole load, change and save.
#pragma once

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_whatsapp.h"

namespace tv {

// The stored settings, or the defaults; only a database error fails.
Result<WaSettings> load_wa_settings(sqlite3* conn);
Status save_wa_settings(sqlite3* conn, const WaSettings& s);

// The limits of the road the mode sends on.
const Protection& protection_of(const WaSettings& s);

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
