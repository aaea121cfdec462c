// The program's version, as the build gives it ("0.1.5").
#pragma once

namespace tv {
inline constexpr const char* kVersion = TAVRELON_VERSION;
// The product's web site: the phone-code page and the update service.
inline constexpr const char* kProductSite = "https://tavrelon.app";
}  // namespace tv
