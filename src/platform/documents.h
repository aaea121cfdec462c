// The user's Documents folder, where exports and sample sheets are written.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace tv::platform {

// TAVRELON_DOCUMENTS_DIR when set (tests), else the XDG documents folder
// (XDG_DOCUMENTS_DIR, then user-dirs.dirs), else ~/Documents. Invalid
// "no Documents folder: <why>" when none can be named. The folder need not
// exist yet.
Result<std::filesystem::path> documents_dir();

}  // namespace tv::platform
