// The upload batch builder: whether this PC may upload, the cloud ids and
// queue rows every record about to go up needs, and at most `limit` push
// documents in the upload's fixed order (customers, items, stock events,
// bills, returns onto other devices' sales, khata entries, suppliers,
// purchases, supplier payments, the shop profile and settings, credit notes,
// item stock, deleted khata entries, loyalty).
//
// Writes `sync_outbox` (queues and clean-ups), the `cloud_id` columns,
// "cloud_id" bill versions and the setting `lone_customers_queued`; nothing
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
#include "ipc/push.h"

namespace tv {

// Set once the customers that were never queued have been, once per database.
inline constexpr std::string_view kLoneCustomersQueued = "lone_customers_queued";

// Keys the front end already had refused in its run: left out of the batch
// and given no room in it.
using PushSkip = std::set<std::string, std::less<>>;

// `limit` is already within 1 to 200.
Result<PushBatch> push_collect(sqlite3* conn, std::string_view uid, uint64_t limit, const PushSkip& skip = {});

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

// The batch's last document when it is the bill's ("bill:<id>:..."); null otherwise.
PushDoc* last_doc_of_bill(PushBatch& batch, int64_t bill_id);

}  // namespace tv
