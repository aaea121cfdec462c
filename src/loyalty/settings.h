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

// Checks the numbers ("check the loyalty numbers"), trims and cuts the
// message texts to 1000 characters, stores `loyalty.json` in its one compact
// form (unchanged settings leave the row, and so its triggers, alone) and
// `loyalty.enabled`; answers what loyalty_settings_get then reads. Opens no
// transaction.
Result<LoyaltySettings> loyalty_settings_save(sqlite3* conn, LoyaltySettings s);

}  // namespace tv
