// Bills and their tamper-evident hash chain.
//
// Owns: `bills`, `bill_items`. Call with `Db` locked (or during set-up).
#pragma once

#include <cstdint>
#include <optional>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// The id of the first bill whose link or hash does not match, or none.
Result<std::optional<int64_t>> verify_bill_chain(sqlite3* conn);

}  // namespace tv
