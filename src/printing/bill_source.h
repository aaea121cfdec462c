// The saved bill a receipt is printed from. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/stored_bill.h"

namespace tv {

// None when no `bills` row has the id.
Result<std::optional<SavedBill>> load_saved_bill(sqlite3* conn, int64_t id);

}  // namespace tv
