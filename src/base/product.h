// The product's web site: the phone-code page and the update service.
#pragma once

namespace tv {
inline constexpr const char* kProductSite = "https://tavrelon.app";
}  // namespace tv
