// The upload's acknowledgements: a document the cloud took clears exactly
// the traces its key's stamp covers (a change made while it was in flight
// stays queued), as its record's entry in the synced records' table
// (command/synced.h) says; a refused one is noted on its outbox rows.
// Writes `sync_outbox`, the upload flags and, through the records' own
// acknowledgements, the traces they keep. Call with `Db` locked; push_ack
// opens its own transaction but for revision-traced records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "ipc/record.h"
#include "ipc/ts_type.h"

namespace tv {

Result<PushKey> parse_push_key(std::string_view key);

Status push_ack(sqlite3* conn, const SyncedRecords& records, std::string_view key);

// Raises `attempts` and keeps the first 300 characters of `error` on every
// outbox row of the record; a key whose id is not a number matches nothing.
Status push_record_failure(sqlite3* conn, std::string_view key, std::string_view error);

Result<bool> outbox_rows_remain(sqlite3* conn, std::string_view entity, int64_t id);

// The outbox rows of one entity: how many, and the oldest's queue time.
struct SyncPendingRow {
  std::string entity;
  int64_t count = 0;
  int64_t oldest_ms = 0;
};
// Every entity in the outbox, the one with the most rows first.
Result<std::vector<SyncPendingRow>> sync_pending_rows(sqlite3* conn);

// Written as [entity, count, oldest].
void to_json(ipc::ojson& j, const SyncPendingRow& r);

}  // namespace tv

namespace tv::ipc {
template <>
struct TsType<SyncPendingRow> {
  static constexpr std::string_view text = "[entity: string, rows: number, oldestMs: number]";
};
}  // namespace tv::ipc
