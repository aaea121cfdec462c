// The first download of a shop's cloud copy onto this PC: `restore_begin`,
// then pages of each collection, then `restore_finish` with the cursors the
// pulls start from. Until it is done for the linked account, nothing is
// uploaded or pulled (cloud/identity.h, cloud/pull.h).
//
// Owns the settings keys `restore_state`, `restore_uid`, `restore_at` and
// `demo_seeded`. Writes, through the records' restore steps, the tables of
// the collections, `pull_kept` and `sync_cursors`; clearing sample data
// empties fourteen tables of other subsystems. Call with `Db` locked and no
// transaction open.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "ipc/args_cloud.h"
#include "ipc/result_app.h"
#include "khata/customers.h"

namespace tv {

inline constexpr std::string_view kAlreadyRestored = "this shop is already restored on this computer";
inline constexpr std::string_view kOtherAccount = "this computer is linked to another shop account";

// Emptied, in this order, when the database holds sample data.
inline constexpr std::array<std::string_view, 14> kSampleTables = {
    "bill_items",   "bills",      "udhaar_transactions", "stock_movements", "held_bills",
    "customers",    "items",      "owner",               "sync_outbox",     "audit_log",
    "purchase_lines", "purchases", "supplier_payments",  "suppliers"};

// `restore_needed`: false only when `restore_state` is "done" and
// `restore_uid` is exactly `uid`.
Result<bool> restore_needed_for(sqlite3* conn, std::string_view uid);

// `restore_begin`: refused without a linked account or once restored for
// it. Clears the sample data (one transaction) only while `demo_seeded` is
// "1", then sets `restore_state` "running".
Status begin_restore(sqlite3* conn);

// `restore_apply`: one page of one collection, by its record's restore
// step (command/synced.h). Refused like begin_restore, except for the
// records taken after the restore too (their appliers keep a change not yet
// uploaded). A page of a record with an in-transaction step is one
// transaction, each document in a savepoint of it: a contents error
// (cloud/pull_docs.h) skips and logs the document, a document whose named
// record is not here is kept, any other error rolls the page back.
// Overwrites local rows whatever their `is_synced`.
Result<RestoreResult> apply_restore_page(sqlite3* conn, const SyncedRecords& records, std::string_view kind,
                                         const std::vector<CloudDoc>& docs);

// `restore_finish`: re-chains every bill (a transaction of its own), then in
// one transaction recounts the bills' dues of every customer the pages
// wrote, once each, through `dues` (the pages wrote bills before their
// customers' entries), raises the cursors (never lowers one) and marks the
// restore done for `uid`, which must be the linked account.
Status finish_restore(sqlite3* conn, const BillDues& dues, std::string_view uid,
                      const std::vector<SyncCursor>& cursors);

}  // namespace tv
