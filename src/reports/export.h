// The bills and items-sold CSV files of a period. Reads only; call with
// `Db` locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// Writes bills-DD-MM-YYYY.csv and items-sold-DD-MM-YYYY.csv (the local date
// of `from_ms`, or of `now_ms` when it is 0 or less) into `dir`; answers
// their paths, bills first. Each file replaces its name only once whole.
Result<std::vector<std::string>> write_reports_csv(sqlite3* conn, const std::filesystem::path& dir, int64_t from_ms,
                                                   int64_t to_ms, int64_t offset_s, int64_t now_ms);

}  // namespace tv
