// The growth tools' settings, kept whole under the settings key
// `grow.settings`.
//
// Owns that key. Call with `Db` locked.
#pragma once

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_growth.h"

namespace tv {

// `grow.settings`, or the defaults when absent or unreadable.
Result<GrowSettings> grow_settings_load(sqlite3* conn);

}  // namespace tv
