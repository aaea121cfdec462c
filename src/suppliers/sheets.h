// The two supplier sheets: the purchase register of a period and the
// supplier balances as they stand now, as CSV files (BOM, CRLF, formula
// guard) in a folder the caller names. Reads the database only.
//
// Call with `Db` locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// Writes "Purchase_register_<stamp>.csv" and "Supplier_balances_<stamp>.csv"
// (stamp: local YYYYMMDD_HHMM of now), replacing files of those names, and
// answers their paths, register first. A bill of a supplier the cloud
// deleted is still listed.
Result<std::vector<std::string>> supplier_csv(sqlite3* conn, const std::filesystem::path& folder, int64_t from_ms,
                                              int64_t to_ms, int64_t now, int64_t offset_s);

}  // namespace tv
