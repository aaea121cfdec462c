// The program's version, as the build gives it ("0.1.5").
#pragma once

namespace tv {
inline constexpr const char* kVersion = TAVRELON_VERSION;
}  // namespace tv
