// The pull of the cloud download: a page of one collection's documents
// applied one by one by its record's step (the synced records' table,
// command/synced.h), the sync cursors, and the shop profile pull.
//
// Writes `sync_cursors` and, through the records' steps, the tables of the
// collections. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "db/sqlite.h"
#include "ipc/args_cloud.h"
#include "ipc/result_app.h"
#include "khata/customers.h"

namespace tv {

inline constexpr std::string_view kNotLinked = "this computer is not linked to a shop account";
inline constexpr std::string_view kFirstDownloadPending = "the shop's first download isn't finished on this computer";

// Refuses (as "invalid") a PC without a linked account, or whose first
// download of that account is not done. Reads settings only.
Status pull_gate(sqlite3* conn);

// `pull_apply`: applies the page and moves the collection's cursor to its
// newest `syncedAt` when `move_cursor`. A document whose contents cannot be
// applied is rolled back, skipped and logged; one that names a record not
// here is skipped and kept (cloud/pull_docs.h); any other failure ends the
// call with the documents before it applied and the cursor where it was.
// The customers whose balance, entries or bills the page changed get their
// bills' dues recounted through `dues` once, at the end of the page; after
// a failure they stay marked for the next recount.
Result<PullResult> apply_pulled_docs(sqlite3* conn, const SyncedRecords& records, const BillDues& dues,
                                     std::string_view collection, const std::vector<CloudDoc>& docs,
                                     bool move_cursor);

// `sync_cursors`: each downloaded collection, in the download's order, with
// the smaller of its cursor and the oldest `syncedAt` it keeps a document of
// (0 without either).
Result<std::vector<std::pair<std::string, int64_t>>> sync_cursor_rows(sqlite3* conn, const SyncedRecords& records);

// `pull_shop`: the owner profile and the shop settings documents' data
// (none: no such document); true when the shop profile or settings changed.
Result<bool> pull_shop_docs(sqlite3* conn, const std::optional<ipc::json>& profile,
                            const std::optional<ipc::json>& settings);

// `pull_missing`: the records the page names that this PC lacks, each as
// [collection, cloud id], once, in order of first mention. A row marked
// deleted counts as here. Reads only; a document's contents never fail it.
Result<std::vector<std::pair<std::string, std::string>>> missing_references(sqlite3* conn,
                                                                           const SyncedRecords& records,
                                                                           std::string_view kind,
                                                                           const std::vector<CloudDoc>& docs);

}  // namespace tv
