// The download steps of the records cloud/ applies: one pulled document
// each, answering applied, skipped or kept (a record it names is not here).
// The pull's steps leave a row changed here and not uploaded; the
// restore's overwrite whatever the row's `is_synced`. cloud/records.cpp puts
// them in the synced records' table (command/synced.h).
//
// A step with a `Tx&` runs in its caller's transaction and never commits;
// the suppliers' open their own. Call with `Db` locked.
#pragma once

#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "db/sqlite.h"
#include "ipc/args_cloud.h"
#include "ipc/result_app.h"

namespace tv {

// --- the pull ---------------------------------------------------------------

// Points of the member move with the customer, synced or not.
Result<DocOutcome> customer_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> item_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
// A 'REMOTE' movement once per event; kept while its item is not here.
Result<DocOutcome> stock_event_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> bill_pull_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
// The customer's balance moves by the entry's difference.
Result<DocOutcome> transaction_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> deleted_entry_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
// Written once and chained; kept while its sale is not here.
Result<DocOutcome> return_step(Tx& tx, std::string_view collection, const CloudDoc& doc);

// Whether this PC's row holds what the document's profile holds, the fields
// the step above writes (`holds_content` of command/synced.h).
Result<bool> customer_holds_content(sqlite3* conn, const CloudDoc& doc);
Result<bool> item_holds_content(sqlite3* conn, const CloudDoc& doc);
// Bills: whether the row's deletion flag is the document's.
Result<bool> bill_holds_content(sqlite3* conn, const CloudDoc& doc);

// --- both -------------------------------------------------------------------

Result<DocOutcome> credit_note_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> supplier_step(sqlite3* conn, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> purchase_step(sqlite3* conn, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> supplier_payment_step(sqlite3* conn, std::string_view collection, const CloudDoc& doc);

// --- the restore --------------------------------------------------------------

Result<DocOutcome> item_restore_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> stock_event_restore_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> bill_restore_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> customer_restore_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> transaction_restore_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
Result<DocOutcome> return_restore_step(Tx& tx, std::string_view collection, const CloudDoc& doc);
// The profile document of the page, if any; the page counts as one saved.
Result<RestoreResult> owner_restore_page(sqlite3* conn, const std::vector<CloudDoc>& docs);

}  // namespace tv
