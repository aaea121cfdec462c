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

// "2025-03-05 14:07" in the zone of `offset_s`: year first, which every
// spreadsheet reads as a date and time whatever its language settings.
std::string local_date_time(int64_t unix_ms, int64_t offset_s);

}  // namespace tv
