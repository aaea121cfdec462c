// The support problem log of this PC: the front end's error texts, kept
// under the settings key `support_errors` (its text form is
// ipc/stored_support.h).
//
// Owns that key. Call with `Db` locked.
#pragma once

#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/stored_support.h"

namespace tv {

// The stored list; empty when the key is absent or its text does not read.
// Only a database error fails.
Result<std::vector<Problem>> read_problems(sqlite3* conn);

}  // namespace tv
