/*
 * Answers two questions from the local tables: what still waits for upload, and which bills and
 * khata entries exist since a given time. The waiting list is put together from two sources, the
 * outbox rows grouped by kind and then the records that trace their changes elsewhere, and the
 * total is summed from the finished list. The record table decides which source counts a kind, so
 * that none is counted twice.
 */
#include "cloud/status.h"

#include <algorithm>
#include <climits>
#include <string>

#include "cloud/identity.h"
#include "db/sqlite.h"

namespace tv {

Result<SyncStatus> sync_outbox_status(sqlite3* conn, const SyncedRecords& records, std::string_view uid) {
  SyncStatus out;
  std::string bookkeeping;
  // Builds a quoted SQL list, such as 'a', 'b' for two records with bookkeeping kinds a and b.
  for (const SyncedRecord& r : records.all())
    if (!r.bookkeeping.empty()) bookkeeping += (bookkeeping.empty() ? "'" : ", '") + std::string(r.bookkeeping) + "'";
  // Counts distinct ids, so three queued changes of one entity count as 1. The error shown is the
  // newest non-empty one of the kind, even when later rows have none.
  TV_TRY(Stmt outbox, Stmt::prepare(conn,
                                    "SELECT o.entity, count(DISTINCT o.entity_id), MIN(o.created_at), MAX(o.attempts), "
                                    "COALESCE((SELECT e.last_error FROM sync_outbox e WHERE e.entity = o.entity AND "
                                    "e.last_error <> '' ORDER BY e.id DESC LIMIT 1), '') FROM sync_outbox o "
                                    "WHERE o.entity NOT IN (" + bookkeeping + ") "
                                    "GROUP BY o.entity ORDER BY MIN(o.created_at), o.entity"));
  for (;;) {
    TV_TRY(bool row, outbox.step());
    if (!row) break;
    out.waiting.push_back({.kind = outbox.col_text(0), .count = outbox.col_int(1), .oldest_ms = outbox.col_int(2),
                           .attempts = outbox.col_int(3), .last_error = outbox.col_text(4)});
  }

  // The others in the download's order, those never downloaded last.
  std::vector<const SyncedRecord*> counted;
  // Records traced by the outbox were counted above, and one without a waiting name has nothing to
  // be listed under.
  for (const SyncedRecord& r : records.all())
    if (r.trace != SyncTrace::Outbox && !r.waiting.empty()) counted.push_back(&r);
  // An order of 0 or less sorts as INT_MAX: orders 2, 0, 1 come out as 1, 2, 0. The stable sort
  // leaves equals in the record table's order.
  std::stable_sort(counted.begin(), counted.end(), [](const SyncedRecord* a, const SyncedRecord* b) {
    return (a->pull_order > 0 ? a->pull_order : INT_MAX) < (b->pull_order > 0 ? b->pull_order : INT_MAX);
  });
  for (const SyncedRecord* r : counted) {
    WaitingCount w;
    // A record's own counter takes precedence; the fallback needs a table with `is_synced` and
    // `updated_at` columns.
    if (r->count) {
      TV_TRY(w, r->count(conn));
    } else {
      TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT count(*), COALESCE(MIN(updated_at), 0) FROM " + std::string(r->table) +
                                              " WHERE is_synced = 0"));
      TV_TRY(bool row, st.step());
      if (row) w = {.count = st.col_int(0), .oldest_ms = st.col_int(1)};
    }
    // Kinds with nothing waiting are left out. Attempts and error keep their defaults, as only
    // outbox rows carry them.
    if (w.count > 0) out.waiting.push_back({.kind = std::string(r->waiting), .count = w.count, .oldest_ms = w.oldest_ms});
  }

  for (const auto& w : out.waiting) out.total += w.count;
  TV_TRY(out.blocked, upload_blocked(conn, uid));
  return out;
}

// The rows come in no set order, and one without a cloud id is still listed, with "". Bills leave
// `kind` empty, and entries leave `deleted` false.
Result<LocalRecords> local_records_list(sqlite3* conn, int64_t since_ms) {
  LocalRecords out;
  TV_TRY(Stmt bills, Stmt::prepare(conn, "SELECT COALESCE(cloud_id, ''), total_paise, is_deleted FROM bills "
                                         "WHERE kind = 'sale' AND timestamp >= ?1"));
  bills.bind(1, since_ms);
  for (;;) {
    TV_TRY(bool row, bills.step());
    if (!row) break;
    out.bills.push_back({.cloud_id = bills.col_text(0), .paise = bills.col_int(1), .deleted = bills.col_int(2) != 0});
  }
  TV_TRY(Stmt entries, Stmt::prepare(conn, "SELECT COALESCE(cloud_id, ''), amount_paise, type FROM "
                                           "udhaar_transactions WHERE timestamp >= ?1"));
  entries.bind(1, since_ms);
  for (;;) {
    TV_TRY(bool row, entries.step());
    if (!row) break;
    out.entries.push_back({.cloud_id = entries.col_text(0), .paise = entries.col_int(1), .kind = entries.col_text(2)});
  }
  return out;
}

}  // namespace tv
