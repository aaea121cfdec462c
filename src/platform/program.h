// The program a restart executes: the running image, unless an installed
// update has put a new program in its place.
#pragma once

#include <filesystem>

namespace tv::platform {

inline constexpr const char* kRunningImage = "/proc/self/exe";

std::filesystem::path restart_target();
void set_restart_target(std::filesystem::path program);

}  // namespace tv::platform
