// The cloud outbox: the rows the front end's push loop turns into cloud
// documents. Every change of a synced record adds one row here, inside the
// transaction of the change, so the two stand or fall together.
//
// Owns: `sync_outbox` (written here; read and cleared by the cloud upload).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"
#include "db/sqlite.h"

namespace tv {

// Adds one row (entity, entity_id, op, created_at = now). `op` is "upsert"
// or "delete".
Status outbox_add(Tx& tx, std::string_view entity, int64_t entity_id, std::string_view op = "upsert");

// Drops the rows still queued for these records (records deleted whose
// deletion travels another way), in one pass over the outbox.
Status outbox_drop(Tx& tx, std::string_view entity, std::span<const int64_t> entity_ids);

// Gives the row just inserted its cloud id, prefix + device + row id
// (base/ids.h); nothing without a valid device code. `table` is a name from
// the code, never from outside.
Status set_cloud_id(Tx& tx, std::string_view table, int64_t row_id, std::string_view prefix,
                    std::optional<std::string_view> device);

}  // namespace tv
