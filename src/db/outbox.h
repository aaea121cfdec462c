// The cloud outbox: the rows the front end's push loop turns into cloud
// documents. Every change of a synced record adds one row here, inside the
// transaction of the change, so the two stand or fall together.
//
// Owns: `sync_outbox` (written here; read and cleared by the cloud upload).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "db/sqlite.h"

namespace tv {

// Adds one row (entity, entity_id, created_at = now). One row per change:
// the upload covers all of a record's rows with one document.
Status outbox_add(Tx& tx, std::string_view entity, int64_t entity_id);

// Queues the record unless it has a row already (whatever its attempts).
Status outbox_enqueue(sqlite3* conn, std::string_view entity, int64_t entity_id);

// Records of entities other than `known` (names from the code), each
// `entity_id` once across them.
Result<int64_t> outbox_held_count(sqlite3* conn, std::span<const std::string_view> known);

// The tables a cloud document refers to by cloud id. A closed set: the
// lookups' statements are built from the table's name.
enum class CloudTable : uint8_t { Bills, Customers, Items, Suppliers, Purchases, BillItems, Coupons };

// The row's cloud id; none for an absent or non-positive id (no statement
// runs), a missing row, NULL or "".
Result<std::optional<std::string>> cloud_id_by_local_id(sqlite3* conn, CloudTable table,
                                                        std::optional<int64_t> local_id);

// The row id of the table's row with this cloud id (a soft-deleted row is
// found like any other); none for an empty cloud id (no statement runs) or
// when no row has it. The reverse of cloud_id_by_local_id, for the cloud
// download. Runs in the caller's transaction where there is one.
Result<std::optional<int64_t>> local_id_by_cloud_id(sqlite3* conn, CloudTable table, std::string_view cloud_id);

// Drops the rows still queued for these records (records deleted whose
// deletion travels another way), in one pass over the outbox.
Status outbox_drop(Tx& tx, std::string_view entity, std::span<const int64_t> entity_ids);

// Gives the row just inserted its cloud id, prefix + device + row id
// (base/ids.h); nothing without a valid device code. `table` is a name from
// the code, never from outside.
Status set_cloud_id(Tx& tx, std::string_view table, int64_t row_id, std::string_view prefix,
                    std::optional<std::string_view> device);

}  // namespace tv
