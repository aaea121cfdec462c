// The shop's own details: the `owner` row, the logo, the daily target and
// the first-run mark. Reading the whole profile lives with its record in
// ipc/result_shop.h. Call these with `Db` locked.
#pragma once

#include <cstdint>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_shop.h"
#include "ipc/result_shop.h"

namespace tv {

inline constexpr int64_t kMaxDailyTargetPaise = 100'000'000'000;

// Checks and stores the form (owner row and its audit row) in the caller's
// transaction. A failed check writes nothing.
Status store_shop_form(Tx& tx, const ShopForm& form);
// The empty text (no logo) or a PNG data URL of at most 400,000 bytes.
Status store_shop_logo(sqlite3* conn, std::string_view data_url);
// The amount clamped to 0..kMaxDailyTargetPaise, stored as decimal text.
Status store_daily_target(sqlite3* conn, int64_t paise);

}  // namespace tv
