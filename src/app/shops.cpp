#include "app/shops.h"

#include <cstdlib>

namespace tv {

std::filesystem::path app_data_dir() {
  if (const char* d = std::getenv("TAVRELON_DATA_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "tavrelon";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local" / "share" / "tavrelon";
}

std::filesystem::path active_shop_dir(const std::filesystem::path& data_dir) {
  // Only one shop per PC until the shop registry is read.
  return data_dir;
}

}  // namespace tv
