// The stock watermark `push_stock_after`: the id of the last stock movement
// that needs no stock event any more. Movements above it, of a reason that
// no bill explains, still wait for upload. Call with `Db` locked.
#pragma once

#include <cstdint>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// The reasons that never become stock events, as an SQL list.
inline constexpr const char* kStockEventExcluded = "'SALE', 'BILL_EDIT', 'BILL_DELETE', 'REMOTE'";

// The stored watermark; missing or unreadable, it is started from
// `restore_at` (the last movement stamped at or before it, else 0) and stored.
Result<int64_t> stock_watermark(sqlite3* conn);

struct StockEventsPending {
  int64_t count = 0;
  int64_t earliest_ms = 0;  // 0 when none
};

// Movements above the watermark of the uploaded reasons, their items' rows
// gone or not.
Result<StockEventsPending> stock_events_pending(sqlite3* conn);

}  // namespace tv
