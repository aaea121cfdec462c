// The shop's own details: the `owner` row, the logo, the daily target and
// the first-run mark, and the read of the whole profile (its record is in
// ipc/result_shop.h).
//
// Owns: `owner` (the cloud download, src/cloud/, also writes row 1 from the
// shop's cloud profile document), and the settings keys `shop.logo`, `daily_target` and
// `setup_done`. Call with `Db` locked; writers of several rows take the
// caller's `Tx&`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// The amount clamped to 0..kMaxDailyTargetPaise, stored as decimal text;
// the owner row is marked for upload, since the cloud profile carries it.
Status store_daily_target(Tx& tx, int64_t paise);
// Marks the owner row (when there is one) for upload: a setting the cloud
// profile carries has changed.
Status mark_owner_unsynced(sqlite3* conn);

// The profile of the `owner` row and the settings; the defaults of
// ShopProfile for what is not stored.
Result<ShopProfile> read_shop_profile(sqlite3* conn);

// `business_kind` when it is one of the ten kinds, else the kind of
// `business_type` ("fashion": clothes, anything else: kirana).
Result<std::string> read_business_kind(sqlite3* conn);
Result<bool> business_kind_is_set(sqlite3* conn);
// `modules_on` and `modules_off`: the known module ids of each list, in
// stored order.
Result<std::pair<std::vector<std::string>, std::vector<std::string>>> read_modules(sqlite3* conn);
// `bill_edit_lock_min` when it is 0, 60, 1440, 10080 or 43200; else 0.
Result<int64_t> bill_edit_lock_minutes(sqlite3* conn);

}  // namespace tv
