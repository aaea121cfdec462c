// Key protection for the database key file, standing in for the Windows
// data-protection API: AES-256-GCM under a per-user secret kept in the
// user's config folder (mode 0600). A file wrapped for one user (or with
// another entropy text) does not unwrap for another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv::platform {

// $TAVRELON_CONFIG_DIR, else $XDG_CONFIG_HOME/tavrelon, else ~/.config/tavrelon.
std::filesystem::path user_config_dir();

Result<std::vector<uint8_t>> protect(std::span<const uint8_t> plain, std::string_view entropy);
// Any failure, whatever the cause, is reported as "not ours".
Result<std::vector<uint8_t>> unprotect(std::span<const uint8_t> wrapped, std::string_view entropy);

}  // namespace tv::platform
