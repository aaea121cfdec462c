// The visit stamp card: a customer's progress towards the reward of the
// "stamps" automation.
//
// Reads `automations` and `bills`; writes nothing. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// [have, need]: need = the automation's visits per card (at least 1), have =
// the customer's sale bills since the automation started with at least its
// minimum total, modulo need. None while the automation is missing or off.
Result<std::optional<std::pair<int64_t, int64_t>>> stamp_card_progress(sqlite3* conn, int64_t customer_id);

}  // namespace tv
