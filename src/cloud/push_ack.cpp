/*
 * Settles the local traces of an uploaded document once the cloud has answered, and sums up what
 * still waits. A push key is split into entity, id and stamp; the entity picks the record's entry,
 * whose own acknowledgement or trace kind decides whether outbox rows go or an upload flag is set.
 * The stamp is what keeps a later change queued, so both built-in paths compare against it.
 * Refusals take a separate path that only marks outbox rows.
 */
#include "cloud/push_ack.h"

#include "base/text.h"
#include "db/settings.h"
#include "db/sqlite.h"

namespace tv {

// Splits from the right, so an entity may itself hold colons: "a:b:7:120" gives entity "a:b", id
// "7" and stamp 120. The id stays text because a record's own acknowledgement may take one that is
// no number.
Result<PushKey> parse_push_key(std::string_view key) {
  auto bad = [&] { return AppError::invalid("bad push key " + std::string(key)); };
  const size_t last = key.rfind(':');
  if (last == std::string_view::npos) return bad();
  const std::optional<int64_t> stamp = parse_setting_i64(key.substr(last + 1));
  const std::string_view left = key.substr(0, last);
  const size_t mid = left.rfind(':');
  if (!stamp || mid == std::string_view::npos) return bad();
  return PushKey{.entity = std::string(left.substr(0, mid)), .id = std::string(left.substr(mid + 1)), .stamp = *stamp};
}

Result<bool> outbox_rows_remain(sqlite3* conn, std::string_view entity, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT 1 FROM sync_outbox WHERE entity = ?1 AND entity_id = ?2"));
  return st.bind(1, entity).bind(2, id).step();
}

namespace {

// The rows up to the stamp go; the record is synced once none is left,
// whatever it was stamped with.
Status outbox_ack(sqlite3* conn, const SyncedRecord& r, const PushKey& k, int64_t id) {
  // The stamp is an outbox row id here. With stamp 12 and rows 10, 12 and 15, the first two go and
  // 15, queued later, stays.
  TV_TRY(Stmt del, Stmt::prepare(conn, "DELETE FROM sync_outbox WHERE entity = ?1 AND entity_id = ?2 AND id <= ?3"));
  TV_CHECK(del.bind(1, k.entity).bind(2, id).bind(3, k.stamp).exec());
  if (r.synced_sets.empty()) return {};
  // A row left over is a change not yet uploaded, so the record must not be marked synced.
  TV_TRY(bool remain, outbox_rows_remain(conn, k.entity, id));
  if (remain) return {};
  for (std::string_view set : r.synced_sets) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE " + std::string(r.table) + " SET " + std::string(set) + " WHERE id = ?1"));
    TV_CHECK(st.bind(1, id).exec());
  }
  return {};
}

// A row saved again since the upload has another `updated_at`, so the update matches nothing and
// the row stays unsynced; that is still a success.
Status flag_ack(sqlite3* conn, const SyncedRecord& r, const PushKey& k, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE " + std::string(r.table) +
                                          " SET is_synced = 1 WHERE id = ?1 AND updated_at = ?2"));
  return st.bind(1, id).bind(2, k.stamp).exec();
}

// A record's own acknowledgement goes before its trace kind and gets the unparsed id; only the
// built-in paths demand a number.
Status ack_in(sqlite3* conn, const SyncedRecord& r, std::string_view key, const PushKey& k) {
  if (r.ack) return r.ack(conn, key, k);
  const std::optional<int64_t> id = parse_setting_i64(k.id);
  if (!id) return AppError::invalid(std::string(key));
  return r.trace == SyncTrace::Outbox ? outbox_ack(conn, r, k, *id) : flag_ack(conn, r, k, *id);
}

}  // namespace

Status push_ack(sqlite3* conn, const SyncedRecords& records, std::string_view key) {
  TV_TRY(PushKey k, parse_push_key(key));
  const SyncedRecord* r = records.by_key(k.entity);
  if (!r) {
    // An unknown entity with a family's prefix is refused in that family's words, with the entity
    // appended.
    for (const KeyFamily& f : records.families())
      if (k.entity.starts_with(f.prefix)) return AppError::invalid(std::string(f.refusal) + k.entity);
    return AppError::invalid("bad push key " + std::string(key));
  }
  // Runs before the transaction is opened and without a check, so a revision-traced record must
  // bring its own acknowledgement.
  if (r->trace == SyncTrace::Revision) return r->ack(conn, key, k);
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(ack_in(tx, *r, key, k));
  return tx.commit();
}

Status push_record_failure(sqlite3* conn, std::string_view key, std::string_view error) {
  TV_TRY(PushKey k, parse_push_key(key));
  const std::optional<int64_t> id = parse_setting_i64(k.id);
  if (!id) return {};
  // The stamp has to parse but does not narrow the update: rows queued after the refused upload
  // are marked too.
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE sync_outbox SET attempts = attempts + 1, last_error = ?1 "
                                      "WHERE entity = ?2 AND entity_id = ?3"));
  return st.bind(1, truncate_chars(error, 300)).bind(2, k.entity).bind(3, *id).exec();
}

Result<std::vector<SyncPendingRow>> sync_pending_rows(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT entity, count(*), MIN(created_at) FROM sync_outbox GROUP BY entity "
                                      "ORDER BY 2 DESC"));
  std::vector<SyncPendingRow> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back({.entity = st.col_text(0), .count = st.col_int(1), .oldest_ms = st.col_int(2)});
  }
}

void to_json(ipc::ojson& j, const SyncPendingRow& r) { j = ipc::ojson::array({r.entity, r.count, r.oldest_ms}); }

}  // namespace tv
