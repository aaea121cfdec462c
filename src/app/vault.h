// The database key vault: `vault.bin` in the shop folder holds the 32-byte
// database key, wrapped for this user (platform/protect.h). Called once at
// start, before the database is opened; the key never leaves memory otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace tv {

using DbKey = std::array<uint8_t, 32>;

Result<DbKey> load_vault_key(const std::filesystem::path& shop_dir);

}  // namespace tv
