// Cash shifts of this PC's counter and the cash put into or taken out of the
// drawer while one is open. A bill belongs to a shift only by its time and
// the PC that saved it (`device_id` = the setting `install_id`).
//
// Owns: `shifts`, `cash_moves` (local records, never uploaded). Call with
// `Db` locked.
#pragma once

#include <cstdint>
#include <optional>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_shift.h"

namespace tv {

// The shift's figures as the rows stand now; the expected cash is worked out
// afresh. Not found when no shift has the id.
Result<ShiftSummary> shift_summary(sqlite3* conn, int64_t shift_id);
// The open shift's id, or none.
Result<std::optional<int64_t>> open_shift_id(sqlite3* conn);

}  // namespace tv
