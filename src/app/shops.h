// The shops on this PC: `shops.json` in the data folder names the active
// shop; each shop other than the first lives in shops/<id>.
#pragma once

#include <filesystem>

namespace tv {

// $TAVRELON_DATA_DIR, else $XDG_DATA_HOME/tavrelon, else ~/.local/share/tavrelon.
std::filesystem::path app_data_dir();

// The active shop's folder; never fails: the data folder itself by default.
std::filesystem::path active_shop_dir(const std::filesystem::path& data_dir);

}  // namespace tv
