// The two small reports of the reports overview: the stock on hand at
// buying and selling price, and a period's profit estimated from today's
// buying prices. Read-only; owns no table. Call with `Db` locked, so that
// the reads of one report see one state.
#pragma once

#include <cstdint>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_report.h"

namespace tv {

// The tracked live items with stock above 0; sums rounded once, on the total.
Result<StockValue> stock_value_data(sqlite3* conn);

// The profit-and-loss statement's sales, GST, cost and profit of the sale
// bills of [from_ms, to_ms) (a `to_ms` of 0 or less: up to now), so that the
// overview and the statement show one profit.
Result<ProfitReport> profit_report_data(sqlite3* conn, int64_t from_ms, int64_t to_ms, int64_t offset_s);

}  // namespace tv
