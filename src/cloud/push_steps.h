// The upload steps of the records cloud/ builds documents for that the
// synced records' table (command/synced.h) cannot make from a builder alone:
// the cloud ids and queue rows a sale brings with it, the bills' and the
// stock events' phases, the shop's documents, the deleted khata entries,
// and their acknowledgements and waiting counts. cloud/records.cpp puts
// them in the table.
//
// The `prepare` steps take the upload's transaction; the others run on the
// connection they get. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "db/sqlite.h"

namespace tv {

// Customers never queued, once per database.
Status queue_lone_customers(sqlite3* conn);
// The customers of queued bills and khata entries, and unsynced customers
// with a cloud id.
Status prepare_customers(Tx& tx, std::string_view device);
// Items of queued bills, stock movements and unsynced purchases, with their
// stock rows; unsynced items with a cloud id.
Status prepare_items(Tx& tx, std::string_view device);
// Queued bills and their lines, and the sales the queued returns are against.
Status prepare_bills(Tx& tx, std::string_view device);
Status prepare_entries(Tx& tx, std::string_view device);
// Unsynced credit notes; their queue rows are leftovers.
Status prepare_credit_notes(Tx& tx, std::string_view device);

Result<PhaseEnd> bill_phase(PushRun& run);
Result<PhaseEnd> stock_event_phase(PushRun& run);
// The events' queue rows up to the watermark go.
Status finish_stock_events(sqlite3* conn);
Result<PhaseEnd> owner_phase(PushRun& run);
Result<PhaseEnd> settings_phase(PushRun& run);
Result<PhaseEnd> tombstone_phase(PushRun& run);

Status owner_ack(sqlite3* conn, std::string_view key, const PushKey& k);
Status settings_ack(sqlite3* conn, std::string_view key, const PushKey& k);
Status tombstone_ack(sqlite3* conn, std::string_view key, const PushKey& k);
Status stock_event_ack(sqlite3* conn, std::string_view key, const PushKey& k);

Result<WaitingCount> stock_events_waiting(sqlite3* conn);
Result<WaitingCount> settings_waiting(sqlite3* conn);

}  // namespace tv
