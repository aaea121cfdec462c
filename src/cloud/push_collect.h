// The upload batch builder: whether this PC may upload, the cloud ids and
// queue rows every record about to go up needs, and at most `limit` push
// documents in the order of the synced records' table (command/synced.h),
// each record's phase in turn.
//
// Writes `sync_outbox` (queues and clean-ups), the `cloud_id` columns and,
// through the records' steps (cloud/push_steps.h), what they keep; nothing
// records that a document was handed out, so it comes again until its
// acknowledgement. Call with `Db` locked; push_collect opens its own
// transaction for the cloud ids.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "db/sqlite.h"
#include "ipc/push.h"

namespace tv {

// Set once the customers that were never queued have been, once per database.
inline constexpr std::string_view kLoneCustomersQueued = "lone_customers_queued";

// `limit` is already within 1 to 200.
Result<PushBatch> push_collect(sqlite3* conn, const SyncedRecords& records, std::string_view uid, uint64_t limit,
                               const PushSkip& skip = {});

// Each record of the entity once with its highest outbox row id, the record
// queued earliest first.
Result<std::vector<std::pair<int64_t, int64_t>>> outbox_groups(sqlite3* conn, std::string_view entity);

// The first column of every row; `binds` fill ?1, ?2, ... in order.
Result<std::vector<int64_t>> select_ids(sqlite3* conn, std::string_view sql, std::initializer_list<int64_t> binds = {});

// The stock event step: appends the pending movements' events in id order
// until the batch holds `limit` (answers true) or a movement's event cannot
// be made yet (its item has no cloud id). `mark` gets the watermark the
// movements were read above, which the clean-up uses.
Result<bool> append_stock_events(sqlite3* conn, PushBatch& batch, uint64_t limit, const UploadIdentity& who,
                                 int64_t& mark, const PushSkip& skip = {});

// The outbox's ids of the entity's records, as a subquery.
std::string queued(std::string_view entity);

// outbox_enqueue for many records in one statement: each gets a row unless
// it has one, so the outbox is read once, not once per record.
Status enqueue_all(sqlite3* conn, std::string_view entity, const std::vector<int64_t>& ids);

// The ids of `table` that `where` selects and that have no cloud id yet, each
// given one. A `where` of "+id IN (...)" keeps the planner on the table, so
// its list is read only when some row lacks an id.
Result<std::vector<int64_t>> mint(Tx& tx, std::string_view table, std::string_view prefix, const std::string& where,
                                  std::string_view device, std::initializer_list<int64_t> binds = {});

inline constexpr std::string_view kNoCloudId = "(cloud_id IS NULL OR cloud_id = '')";
inline constexpr std::string_view kHasCloudId = "cloud_id IS NOT NULL AND cloud_id <> ''";

// The batch's last document when it is the bill's ("bill:<id>:..."); null otherwise.
PushDoc* last_doc_of_bill(PushBatch& batch, int64_t bill_id);

}  // namespace tv
