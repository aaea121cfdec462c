// Cash shifts of this PC's counter and the cash put into or taken out of the
// drawer while one is open. A bill belongs to a shift only by its time and
// the PC that saved it (`device_id` = the setting `install_id`).
//
// Owns: `shifts`, `cash_moves` (local records, never uploaded). Call with
// `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/result_shift.h"

namespace tv {

// The shift's figures as the rows stand now; the expected cash is worked out
// afresh. Not found when no shift has the id.
Result<ShiftSummary> shift_summary(sqlite3* conn, int64_t shift_id);
// The open shift's id, or none.
Result<std::optional<int64_t>> open_shift_id(sqlite3* conn);

// The writes below take the caller's transaction and answer the shift as it
// then stands, so the rows, their audit row and the answer stand or fall
// together.
// Opens a shift by `name` with the opening cash. Invalid for negative cash,
// conflict while one is open.
Result<ShiftSummary> shift_open(Tx& tx, const std::string& name, int64_t opening_paise);
// Cash "IN" or "OUT" of the open shift, its note signed by `name`. Invalid
// with no open shift, another kind or an amount below 1.
Result<ShiftSummary> shift_cash_move(Tx& tx, const std::string& name, const std::string& kind, int64_t amount_paise,
                                     const std::string& note);
// Closes the open shift with the counted cash and the expected cash of now.
// Invalid with no open shift or negative cash.
Result<ShiftSummary> shift_close(Tx& tx, int64_t counted_paise, const std::string& note);
// The last 30 shifts, the newest first.
Result<std::vector<ShiftSummary>> recent_shift_summaries(sqlite3* conn);

}  // namespace tv
