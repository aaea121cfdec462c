// The loyalty programme's settings: `loyalty.json`, or the older single keys
// it replaced.
//
// Owns the settings keys `loyalty.json`, `loyalty.enabled`,
// `loyalty.rupees_per_point`, `loyalty.point_value` and `loyalty.min_redeem`.
// Call with `Db` locked.
#pragma once

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_loyalty.h"

namespace tv {

// `loyalty.json` when it reads; otherwise built from `loyalty.enabled`
// (on only for exactly "1"), `loyalty.rupees_per_point`,
// `loyalty.point_value` and `loyalty.min_redeem`, the rest at defaults.
Result<LoyaltySettings> loyalty_settings_get(sqlite3* conn);

}  // namespace tv
