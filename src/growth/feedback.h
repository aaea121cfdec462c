// Feedback collected by WhatsApp replies, as the customer insight reads it.
//
// Reads `feedback`; writes nothing. Call with `Db` locked.
#pragma once

#include <cstdint>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// Feedback rated 1 to 3, not handled, answered in the 30 days before `now`.
Result<int64_t> feedback_unhappy_count(sqlite3* conn, int64_t now);

}  // namespace tv
