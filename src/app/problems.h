// The support problem log of this PC: the front end's error texts, kept
// under the settings key `support_errors` (its text form is
// ipc/stored_support.h).
//
// Owns that key. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/stored_support.h"

namespace tv {

// The stored list; empty when the key is absent or its text does not read.
// Only a database error fails.
Result<std::vector<Problem>> read_problems(sqlite3* conn);

// Appends the text's first 300 characters at `now_ms`, unless the newest
// entry holds the same text and is under a minute old; keeps the newest 30.
Status log_problem_entry(sqlite3* conn, std::string_view text, int64_t now_ms);

}  // namespace tv
