// The products CSV export: every live item with a name, one row each, money
// in rupees, for a spreadsheet. Read-only on the database; call with `Db`
// locked so the rows come from one state of the catalogue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// "45" for 4500 paise, "45.50" for 4550, "0.05" for 5.
std::string rupees_text(int64_t paise);

// Writes "Tavrelon_Items_Export_<now ms>.csv" (UTF-8 with a byte-order mark)
// in the folder, creating it; purchase prices only with `include_cost`.
// Answers the file's full path.
Result<std::string> write_products_csv(sqlite3* conn, const std::filesystem::path& folder, bool include_cost);

}  // namespace tv
