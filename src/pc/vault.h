// The database key vault: `vault.bin` in the shop folder holds the 32-byte
// database key, wrapped for this user (platform/protect.h). Called once at
// start, before the database is opened; the key never leaves memory otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

using DbKey = std::array<uint8_t, 32>;

// Two processes that make the first key at once end with one key: the file
// is made once, and the process that loses reads the winner's.
Result<DbKey> load_vault_key(const std::filesystem::path& shop_dir);

// Whether the key opens the database file, checked without changing any file
// of the folder (no lock, log or shared-memory file is made or written):
// Vault "database can't be opened with this key" when it does not, Io when
// the file can't be read. A missing or empty file fits any key. Only the
// first page is judged: the rest may wait for the write-ahead log.
Status check_key_fits(const std::filesystem::path& db_path, const DbKey& key);

// A path as a URI file name (%, ? and # escaped).
std::string uri_path(std::string_view path);

}  // namespace tv
