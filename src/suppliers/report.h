// The supplier report of a period: what was bought, returned and paid, the
// six-month trend, the biggest suppliers and items, rate rises and payment
// modes, beside what every live supplier is owed now. Reads only.
//
// Call with `Db` locked.
#pragma once

#include <cstdint>
#include <string>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_supplier.h"

namespace tv {

// "2026-03": the local month of an instant.
std::string month_label(int64_t unix_ms, int64_t offset_s);

// The period is [from_ms, to_ms); a to_ms below 1 has no end.
Result<SupplierReport> supplier_report_data(sqlite3* conn, int64_t from_ms, int64_t to_ms, int64_t now,
                                            int64_t offset_s);

}  // namespace tv
