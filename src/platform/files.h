// File helpers for files that must never be seen half-written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv::platform {

Result<std::vector<uint8_t>> read_file(const std::filesystem::path& p);
// Writes to `tmp`, flushes it to disk, renames it over `target` and flushes the folder.
Status write_file_atomic(const std::filesystem::path& target, const std::filesystem::path& tmp,
                         std::string_view bytes, unsigned mode = 0644);
Status create_dirs(const std::filesystem::path& p);

}  // namespace tv::platform
