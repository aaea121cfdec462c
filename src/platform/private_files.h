// Files and folders of the shop's data, made for this user alone (folders
// 0700, files 0600), and files that are made once and never replaced.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace tv::platform {

// Like create_dirs, but each folder it makes is 0700.
Status create_private_dirs(const std::filesystem::path& p);

// Writes `bytes` as `target` (0600) only when no file of that name exists:
// true when this call made it, false when one was already there (made by
// another process a moment before, whose file then stands). The file is
// written whole under a name of its own and linked into place, so no reader
// ever sees a part of it.
Result<bool> write_new_file(const std::filesystem::path& target, std::string_view bytes);

// Makes an empty 0600 file unless one is there already.
Status touch_private_file(const std::filesystem::path& p);

}  // namespace tv::platform
