// The loyalty programme's share of a cloud upload batch: its documents come
// after every other kind. Reads only; call with `Db` locked.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/push.h"

namespace tv {

// At most `room` documents (none for 0), keyed by the "ly_" entities, op
// "merge" or "delete_mark".
Result<std::vector<PushDoc>> loyalty_sync_push(sqlite3* conn, std::string_view device_code,
                                               std::string_view install_id, uint64_t room);

}  // namespace tv
