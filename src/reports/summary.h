// The sales summary of a period: totals, payment modes, udhaar, top items,
// days and low stock, in six statements. Reads only; call with `Db` locked.
#pragma once

#include <cstdint>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_report.h"

namespace tv {

// [from_ms, to_ms); a `to_ms` of 0 or less leaves the period open. The days
// are the PC's local dates, summer time included.
Result<SalesSummary> sales_summary(sqlite3* conn, int64_t from_ms, int64_t to_ms);

}  // namespace tv
