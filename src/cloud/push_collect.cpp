/*
 * Builds one upload batch from what the database holds at the moment of the call, with no cursor
 * kept between calls. push_collect fixes the order: the identity gate, the records' queue steps,
 * the cloud ids, the removal of orphaned queue rows, then the documents. Cloud ids must come
 * before documents, because flag_phase selects only rows that have one. PushRun carries the
 * connection, identity, limit, skip set and growing batch through the phases. A phase that fills
 * the batch ends the run at once, so the held count and the finish steps are reached only when no
 * phase stopped early.
 */
#include "cloud/push_collect.h"

#include <algorithm>

#include "cloud/identity.h"
#include "cloud/stock_watermark.h"
#include "db/outbox.h"
#include "db/sqlite.h"
#include "platform/clock.h"

namespace tv {

// MAX(id) becomes the stamp and MIN(id) decides the turn. Outbox rows 3 (record 7), 4 (record 9)
// and 8 (record 7) give (7, 8), then (9, 4): queueing a record again changes its stamp but not its
// place.
Result<std::vector<std::pair<int64_t, int64_t>>> outbox_groups(sqlite3* conn, std::string_view entity) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT entity_id, MAX(id) FROM sync_outbox WHERE entity = ?1 "
                                      "GROUP BY entity_id ORDER BY MIN(id)"));
  st.bind(1, entity);
  std::vector<std::pair<int64_t, int64_t>> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.emplace_back(st.col_int(0), st.col_int(1));
  }
}

Result<std::vector<int64_t>> select_ids(sqlite3* conn, std::string_view sql, std::initializer_list<int64_t> binds) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  int i = 1;
  for (int64_t b : binds) st.bind(i++, b);
  std::vector<int64_t> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(st.col_int(0));
  }
}

PushDoc* last_doc_of_bill(PushBatch& batch, int64_t bill_id) {
  if (batch.docs.empty()) return nullptr;
  PushDoc& last = batch.docs.back();
  // The colon after the id keeps bill 1 from matching a key that starts with "bill:12:". The
  // pointer leads into batch.docs, so do not keep it across an append.
  return last.key.starts_with("bill:" + std::to_string(bill_id) + ":") ? &last : nullptr;
}

Result<bool> append_stock_events(sqlite3* conn, PushBatch& batch, uint64_t limit, const UploadIdentity& who,
                                 int64_t& mark, const PushSkip& skip) {
  // Set before any movement is read, so the caller has the mark on the early returns below too.
  TV_TRY(mark, stock_watermark(conn));
  // The inner join drops movements whose item row is gone, and excluded reasons never become
  // events.
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string("SELECT m.id, i.cloud_id, m.change, m.reason, m.timestamp "
                                                  "FROM stock_movements m JOIN items i ON i.id = m.item_id "
                                                  "WHERE m.id > ?1 AND m.reason NOT IN (") +
                                          kStockEventExcluded + ") ORDER BY m.id"));
  st.bind(1, mark);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return false;
    // Checked after the step, so true means a further movement is waiting; a batch filled by the
    // very last one still answers false.
    if (batch.docs.size() >= limit) return true;
    // Events go up in movement order: the first that cannot waits, and all after it.
    const StockEventRow move{.id = st.col_int(0),
                             .item_cloud_id = st.col_text(1),
                             .change = st.col_double(2),
                             .reason = st.col_text(3),
                             .timestamp = st.col_int(4)};
    std::optional<PushDoc> doc = stock_event_doc(move, who);
    // The caller gets the same false as at the end of the movements.
    if (!doc) return false;
    // A skipped event takes no place and, unlike one that cannot be made, does not stop those
    // after it.
    if (!skip.contains(doc->key)) batch.docs.push_back(std::move(*doc));
  }
}

// The entity is pasted into the SQL, not bound or escaped, so pass only fixed names without
// quotes.
std::string queued(std::string_view entity) {
  return "(SELECT entity_id FROM sync_outbox WHERE entity = '" + std::string(entity) + "')";
}

namespace {

std::string ids_json(const std::vector<int64_t>& ids) {
  std::string out = "[";
  // A length above 1 means an id already follows the bracket: {4, 9} gives "[4,9]" and an empty
  // list "[]".
  for (int64_t id : ids) out += (out.size() > 1 ? "," : "") + std::to_string(id);
  return out + "]";
}

}  // namespace

Status enqueue_all(sqlite3* conn, std::string_view entity, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  // The ids travel as one JSON parameter, so their number does not change the statement. DISTINCT
  // drops repeats within the list and NOT IN drops ids already queued, whose rows and stamps stay
  // as they are.
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO sync_outbox (entity, entity_id, created_at) "
                                      "SELECT ?1, value, ?2 FROM (SELECT DISTINCT value FROM json_each(?3)) "
                                      "WHERE value NOT IN (SELECT entity_id FROM sync_outbox WHERE entity = ?1)"));
  return st.bind(1, entity).bind(2, std::max<int64_t>(platform::now_ms(), 0)).bind(3, ids_json(ids)).exec();
}

Result<std::vector<int64_t>> mint(Tx& tx, std::string_view table, std::string_view prefix, const std::string& where,
                                  std::string_view device, std::initializer_list<int64_t> binds) {
  // The brackets around `where` keep an OR inside it from reaching rows that already have a cloud
  // id. The list is read to its end before the first update, so the query is not walking the table
  // while it changes.
  TV_TRY(std::vector<int64_t> ids, select_ids(tx, "SELECT id FROM " + std::string(table) + " WHERE " +
                                                      std::string(kNoCloudId) + " AND (" + where + ") ORDER BY id",
                                              binds));
  for (int64_t id : ids) TV_CHECK(set_cloud_id(tx, table, id, prefix, device));
  return ids;
}

namespace {

// Every record about to go up gets its cloud id, and every record that
// travels with it a queue row, all or nothing.
Status cloud_id_step(sqlite3* conn, const SyncedRecords& records, std::string_view device) {
  TV_TRY(Tx tx, Tx::begin(conn));
  for (const SyncedRecord& r : records.all()) {
    // A record's own prepare step replaces the general one. The general one covers flag records
    // with a table and a prefix, and only their unsynced rows, which flag_phase would otherwise
    // pass over for want of a cloud id.
    if (r.prepare) TV_CHECK(r.prepare(tx, device));
    else if (r.trace == SyncTrace::Flag && !r.prefix.empty() && !r.table.empty())
      TV_CHECK(mint(tx, r.table, r.prefix, "is_synced = 0", device));
  }
  return tx.commit();
}

// Queue rows of records that no longer exist.
Status drop_orphans(sqlite3* conn, const SyncedRecords& records) {
  for (const SyncedRecord& r : records.all()) {
    // Without a table there is nothing to check a queued id against, and keeps_orphans lets queue
    // rows outlive their record.
    if (r.trace != SyncTrace::Outbox || r.key.empty() || r.keeps_orphans || r.table.empty()) continue;
    // NOT EXISTS looks each queued row up by key; NOT IN would read the whole table every call.
    TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM sync_outbox WHERE entity = ?1 AND NOT EXISTS (SELECT 1 FROM " +
                                            std::string(r.table) + " t WHERE t.id = sync_outbox.entity_id)"));
    TV_CHECK(st.bind(1, r.key).exec());
  }
  return {};
}

// One document per (row id, stamp), in the order given.
Result<PhaseEnd> build_each(PushRun& b, const SyncedRecord& r, const std::vector<std::pair<int64_t, int64_t>>& rows) {
  for (const auto& [id, stamp] : rows) {
    if (b.full()) return PhaseEnd::Full;
    // Tested before the build, so a skipped document costs no queries and no place in the batch.
    // The stamp is part of the key: skipping record 7 at stamp 8 does not skip it at stamp 11.
    if (b.skipped(push_key(r.key, id, stamp))) continue;
    TV_TRY(std::optional<BuiltDoc> doc, r.build(b.conn, id, b.who));
    b.add(r.key, id, stamp, r.collection, std::move(doc));
  }
  return PhaseEnd::Went;
}

// Queued records in the order they were queued, stamped with their highest row.
Result<PhaseEnd> outbox_phase(PushRun& b, const SyncedRecord& r) {
  TV_TRY(auto groups, outbox_groups(b.conn, r.key));
  return build_each(b, r, groups);
}

// Unsynced rows that have their cloud id, stamped with `updated_at`.
Result<PhaseEnd> flag_phase(PushRun& b, const SyncedRecord& r) {
  TV_TRY(Stmt st, Stmt::prepare(b.conn, "SELECT id, updated_at FROM " + std::string(r.table) +
                                            " WHERE is_synced = 0 AND " + std::string(kHasCloudId) + " ORDER BY id"));
  std::vector<std::pair<int64_t, int64_t>> rows;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    rows.emplace_back(st.col_int(0), st.col_int(1));
  }
  return build_each(b, r, rows);
}

Result<PhaseEnd> phase_of(PushRun& b, const SyncedRecord& r) {
  // A record's own phase wins over the general ones. Without one, any trace other than Outbox
  // lands in flag_phase, so that table needs is_synced, updated_at and cloud_id.
  if (r.phase) return r.phase(b);
  if (!r.build) return PhaseEnd::Went;
  return r.trace == SyncTrace::Outbox ? outbox_phase(b, r) : flag_phase(b, r);
}

// Queued records no record sends or clears, each id once.
Result<int64_t> held_count(sqlite3* conn, const SyncedRecords& records) {
  // Queue rows under the key of a record that is not traced by the outbox count as held, unless a
  // bookkeeping name covers them.
  std::vector<std::string_view> known;
  for (const SyncedRecord& r : records.all()) {
    if (r.trace == SyncTrace::Outbox && !r.key.empty()) known.push_back(r.key);
    if (!r.bookkeeping.empty()) known.push_back(r.bookkeeping);
  }
  return outbox_held_count(conn, known);
}

Result<PushBatch> build_docs(PushRun& b, const SyncedRecords& records) {
  for (const SyncedRecord& r : records.all()) {
    TV_TRY(PhaseEnd end, phase_of(b, r));
    // The records after this one wait for a later call, and no finish step runs on a full batch.
    if (end == PhaseEnd::Full) return std::move(b.batch);
  }
  TV_TRY(int64_t held, held_count(b.conn, records));
  // Added to what the phases may have counted. The clamp matters because -1 cast to unsigned would
  // become 18446744073709551615.
  b.batch.held += static_cast<uint64_t>(std::max<int64_t>(held, 0));
  for (const SyncedRecord& r : records.all())
    if (r.finish) TV_CHECK(r.finish(b.conn));
  return std::move(b.batch);
}

}  // namespace

Result<PushBatch> push_collect(sqlite3* conn, const SyncedRecords& records, std::string_view uid, uint64_t limit,
                               const PushSkip& skip) {
  TV_TRY(UploadGate gate, upload_identity(conn, uid));
  // Without an identity the call ends before any of the steps below can write.
  if (!gate.identity) return PushBatch{.waiting = std::move(gate.waiting)};
  const UploadIdentity& who = *gate.identity;
  // Queueing comes first so that the id and orphan steps below also cover the rows queued in this
  // call.
  for (const SyncedRecord& r : records.all())
    if (r.queue) TV_CHECK(r.queue(conn));
  TV_CHECK(cloud_id_step(conn, records, who.device_code));
  TV_CHECK(drop_orphans(conn, records));
  PushRun b(conn, who, limit, skip);
  return build_docs(b, records);
}

}  // namespace tv
