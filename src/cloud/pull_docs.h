// The cloud download's rules around a pulled document, shared by the pull
// (cloud/pull.h) and the loyalty download that comes after it: the own-upload
// test, the one rule that tells a document's contents error from a failure
// of the database, and the kept documents (table `pull_kept`, migration 31).
//
// Owns: `pull_kept`. Call with `Db` locked; the writers take the caller's
// transaction where there is one and never begin their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "ipc/args_cloud.h"

namespace tv {

// The time a pulled row is stamped with: now, or 0 before 1970.
int64_t now_ms_or_zero();
// The document's number under `key`, or `fallback` when it has none; a
// number outside `range` is the Invalid "<key> is out of range".
Result<double> number_or(const ipc::json& data, std::string_view key, double fallback, const ipc::Range& range);

// A document whose id is empty or only white space names no row: the
// Invalid "the document has no id", for it to be skipped and logged.
Status check_doc_id(const CloudDoc& doc);

// A date of a pulled document within the shop's range: from 2000 to a day
// after the cloud stored the document (its `syncedAt`; now when it carries
// none from after 2000). Outside, the Invalid "<key> is out of range", a contents error.
Result<int64_t> pulled_date(const CloudDoc& doc, std::string_view key);
// The earliest date a shop's record can carry: 2000-01-01 UTC.
inline constexpr int64_t kEarliestDateMs = 946'684'800'000;

// Whether this PC uploaded the document itself: its
// `uploadDevice` or `device` equals the setting `install_id` (none is own
// while that is empty), and, for a record of `own_ids` (command/synced.h),
// its id carries this PC's device code (`cloud_id_of_device`) or is exactly
// the id this PC gives the local row that holds it (`minted_here` with the
// record's prefix): the main PC's own ids carry no device part. Without a
// device code an equal device alone makes it own. A record with
// `holds_content` is own only while this PC's row still holds what the
// document holds: another device's merge keeps the upload device of the
// last full writer. Reads the settings for every document.
Result<bool> is_own_upload(sqlite3* conn, const SyncedRecords& records, std::string_view collection,
                           const CloudDoc& doc);

// The settings that test reads, read once for a page of documents.
struct OwnUploadCheck {
  std::string install_id;
  std::string device_code;
};
Result<OwnUploadCheck> own_upload_check(sqlite3* conn);
Result<bool> is_own_upload(sqlite3* conn, const OwnUploadCheck& check, const SyncedRecord& record,
                           const CloudDoc& doc);

// A failure that comes from what the document holds, not from the database:
// an `Invalid` error, or a write refused by a uniqueness, not-null or check
// constraint (told apart by SQLite's extended result code, so a trigger's
// RAISE is not one). Such a document is rolled back, skipped and logged;
// every other failure ends the command.
bool is_contents_error(const AppError& e);

// Appends "cloud <collection>/<id> skipped: <message>" to the problem log.
Status log_skipped_doc(sqlite3* conn, std::string_view collection, std::string_view cloud_id,
                       const AppError& why, int64_t now);

// Bills edited here that a deletion made elsewhere took back, by number:
// kept in the setting `deleted_bill_notices` (a JSON array) within the
// document's transaction, until the page's answer takes them.
Status add_deleted_bill_notice(sqlite3* conn, std::string_view label);
Result<std::vector<std::string>> take_deleted_bill_notices(sqlite3* conn);

// How long a document waits for the record it names.
inline constexpr int64_t kKeptForMs = 7LL * 24 * 60 * 60 * 1000;

// A document skipped because a record it names is not here: kept with its
// `syncedAt` (the newest seen), from when it was first kept. One kept longer
// than kKeptForMs leaves instead, with a line in the problem log. A document
// without a positive `syncedAt` cannot be read again from a cursor and is
// not kept.
Status keep_pulled_doc(sqlite3* conn, std::string_view collection, std::string_view cloud_id, int64_t synced_at,
                       int64_t now);
// The document is no longer kept (it applied, or was skipped for another
// reason); nothing when it was not kept.
Status release_kept_doc(sqlite3* conn, std::string_view collection, std::string_view cloud_id);
// Drops the collection's documents kept longer than kKeptForMs, each with its
// line in the problem log.
Status drop_stale_kept(sqlite3* conn, std::string_view collection, int64_t now);

}  // namespace tv
