// The shop's business kind, its type and the optional modules, kept in the
// settings keys `business_kind`, `business_type`, `modules_on` and
// `modules_off`, and the version mark of the shop settings for the cloud copy
// (`shop_settings_ver`, `shop_settings_dirty`). The readers of the kind and
// the module lists are in shop/profile.h.
//
// Owns those six settings keys. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/json.h"

namespace tv {

// Checks the kind and both module lists, then writes the four keys and marks
// the shop settings dirty, all in the caller's transaction.
Status store_business_profile(Tx& tx, std::string_view kind, const std::vector<std::string>& modules_on,
                              const std::vector<std::string>& modules_off);

// True when the variants module is on (switched on, or a fashion kind's
// default not switched off).
Result<bool> has_variants_module(sqlite3* conn);

// `shop_settings_ver` read as a signed decimal; 0 when missing or unreadable.
Result<int64_t> read_shop_settings_ver(sqlite3* conn);
// Raises `shop_settings_ver` by one and sets `shop_settings_dirty` to "1",
// so the upload sends the shop's settings again.
Status mark_shop_settings_dirty(Tx& tx);

// {businessKind, modulesOn, modulesOff} once a kind was chosen; none before.
Result<std::optional<ipc::json>> business_profile_doc(sqlite3* conn);
// Takes the kind and modules of a pulled shop document; true when the local
// settings changed. The caller skips it while a local change waits.
Result<bool> apply_cloud_business_profile(Tx& tx, const ipc::json& doc);

}  // namespace tv
