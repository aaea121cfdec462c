// The cloud subsystem's commands. The upload, the download and the restore
// check no counter user's right: they run for the shop, whoever is at the
// counter, locked or not, and the restore screen comes right after the
// cloud sign-in, before the counter lock.
#include "cloud/commands.h"

#include <algorithm>

#include "cloud/local_store.h"
#include "cloud/pull.h"
#include "cloud/push_ack.h"
#include "cloud/push_collect.h"
#include "cloud/restore.h"
#include "cloud/status.h"
#include "command/bind.h"
#include "command/states.h"
#include "db/mod.h"
#include "db/settings.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

namespace {

// ---- the local stand-in ----------------------------------------------------

Result<LocalCloud> local_cloud_load(RootDir& root) {
  TV_TRY(ipc::json all, local_cloud_read(root.path));
  using Objects = std::map<std::string, ipc::json>;
  // Both keys are read without a test, so local_cloud_read has to answer with "accounts" and
  // "docs" present as objects.
  return LocalCloud{all["accounts"].get<Objects>(), all["docs"].get<Objects>()};
}

Status local_cloud_save(Db& db, CounterSession& session, RootDir& root, const ipc::json& accounts,
                        const ipc::json& docs, const std::optional<ipc::json>& merges) {
  {
    // The inner block ends the lock before the file is written, so other commands do not wait for
    // the disk. A locked counter is turned away here, with nothing written yet.
    TV_TRY(DbLock conn, lock_db(db));
    TV_CHECK(require_unlocked(session, conn, "the sign-in store"));
  }
  // Leaving out merges passes an empty object, not null.
  return local_cloud_write(root.path, accounts, docs, merges.value_or(ipc::json::object()));
}

// ---- the upload's status ---------------------------------------------------

// Open to a locked counter too: the header's chip reads it.
Result<SyncStatus> sync_status(Db& db, SyncedRecords& records) {
  TV_TRY(DbLock conn, lock_db(db));
  // Read under the same lock as the status, so the account id and the outbox belong to the same
  // moment.
  TV_TRY(std::string uid, setting_or(conn, setting_key::kAccountUid));
  return sync_outbox_status(conn, records, uid);
}

// Every bill total and khata amount of the period: not for a locked counter.
Result<LocalRecords> local_records(Db& db, CounterSession& session, int64_t since_ms) {
  return long_read([&]() -> Result<LocalRecords> {
    // Reads from a Snapshot, not through lock_db as the other database commands here do, and both
    // the opening and the listing run inside long_read. A refusal comes back before any row is
    // listed.
    TV_TRY(Snapshot conn, snapshot_unlocked(db, session, "support"));
    return local_records_list(conn, since_ms);
  });
}

// ---- the upload ------------------------------------------------------------

constexpr uint64_t kMaxBatch = 200;

Result<PushBatch> push_prepare(Db& db, SyncedRecords& records, std::string uid, uint64_t limit,
                               std::optional<std::vector<std::string>> skip) {
  TV_TRY(DbLock conn, lock_db(db));
  // Brings the batch size into 1 to 200: 0 becomes 1, 50 stays 50 and 1000 becomes 200.
  const uint64_t effective = limit == 0 ? 1 : std::min(limit, kMaxBatch);
  PushSkip refused;
  // The caller's keys to leave out become a set for push_collect; without the argument the set is
  // empty and nothing is held back on that account.
  if (skip) refused.insert(skip->begin(), skip->end());
  return push_collect(conn, records, uid, effective, refused);
}

// Reports one key at a time, under a lock of its own. The lock from push_prepare is long gone by
// then, so the database may have changed while the upload was under way.
Status push_done(Db& db, SyncedRecords& records, std::string key) {
  TV_TRY(DbLock conn, lock_db(db));
  return push_ack(conn, records, key);
}

// The counterpart of push_done for a key that did not get through; the error text is handed on
// with it.
Status push_failed(Db& db, std::string key, std::string error) {
  TV_TRY(DbLock conn, lock_db(db));
  return push_record_failure(conn, key, error);
}

Result<std::vector<SyncPendingRow>> sync_pending(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return sync_pending_rows(conn);
}

// ---- the download ----------------------------------------------------------

Result<PullResult> pull_apply(Db& db, SyncedRecords& records, BillDues& dues, std::string kind,
                              std::vector<CloudDoc> docs, std::optional<bool> move_cursor) {
  TV_TRY(DbLock conn, lock_db(db));
  // The kind comes from the caller, so it is tested against the registered records before the gate
  // and before any document is applied.
  if (!records.pulled(kind)) return AppError::invalid("unknown collection " + kind);
  TV_CHECK(pull_gate(conn));
  // The cursor moves unless the caller passes false, so leaving moveCursor out means a normal
  // download step.
  return apply_pulled_docs(conn, records, dues, kind, docs, move_cursor.value_or(true));
}

Result<std::vector<std::pair<std::string, int64_t>>> sync_cursors(Db& db, SyncedRecords& records) {
  TV_TRY(DbLock conn, lock_db(db));
  return sync_cursor_rows(conn, records);
}

Result<bool> pull_shop(Db& db, std::optional<ipc::json> profile, std::optional<ipc::json> settings) {
  TV_TRY(DbLock conn, lock_db(db));
  // Shop documents pass the same gate as the collections. Profile and settings are each optional,
  // so one can be sent without the other.
  TV_CHECK(pull_gate(conn));
  return pull_shop_docs(conn, profile, settings);
}

Result<std::vector<std::pair<std::string, std::string>>> pull_missing(Db& db, SyncedRecords& records,
                                                                    std::string kind, std::vector<CloudDoc> docs) {
  TV_TRY(DbLock conn, lock_db(db));
  // Neither pull_gate nor the kind test of pull_apply comes first here; the kind goes on as sent.
  return missing_references(conn, records, kind, docs);
}

// ---- the restore -----------------------------------------------------------

Result<bool> restore_needed(Db& db, std::string uid) {
  TV_TRY(DbLock conn, lock_db(db));
  return restore_needed_for(conn, uid);
}

// A restore spans several commands: begin, the pages, then finish. Each takes the lock for itself,
// so other commands can run between two pages.
Status restore_begin(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return begin_restore(conn);
}

Result<RestoreResult> restore_apply(Db& db, SyncedRecords& records, std::string kind, std::vector<CloudDoc> docs) {
  TV_TRY(DbLock conn, lock_db(db));
  // Handles one page of one kind. Unlike pull_apply it gets no BillDues; finish_restore is given
  // them once, at the end.
  return apply_restore_page(conn, records, kind, docs);
}

Status restore_finish(Db& db, BillDues& dues, std::string uid, std::vector<SyncCursor> cursors) {
  TV_TRY(DbLock conn, lock_db(db));
  // The cursors arrive here together and not page by page, so a restore broken off earlier has not
  // passed them on.
  return finish_restore(conn, dues, uid, cursors);
}

}  // namespace

void register_local_cloud_commands(CommandTable& t) {
  t.define("local_cloud_load", bound(local_cloud_load));
  // The names stand for the parameters after the shared states, in order. Here accounts and docs
  // have the same type, so swapping their names would still compile and store each in the other's
  // place.
  t.define("local_cloud_save", bound(local_cloud_save, "accounts", "docs", "merges"));
}

void register_upload_status_commands(CommandTable& t) {
  t.define("sync_status", bound(sync_status));
  t.define("local_records", bound(local_records, "sinceMs"));
}

void register_push_commands(CommandTable& t) {
  // The range check on limit belongs to the binding, while push_prepare applies its own bounds of
  // 1 and 200 as well.
  t.define("push_prepare", bound(push_prepare, "uid", ranged("limit", ipc::kCount), "skip"));
  t.define("push_done", bound(push_done, "key"));
  // Key and error are both strings, so their order here must follow the function's parameters.
  t.define("push_failed", bound(push_failed, "key", "error"));
  t.define("sync_pending", bound(sync_pending));
}

void register_pull_commands(CommandTable& t) {
  // A name given here is the one the caller sends, so the C++ parameter move_cursor can be renamed
  // freely but "moveCursor" cannot.
  t.define("pull_apply", bound(pull_apply, "kind", "docs", "moveCursor"));
  t.define("sync_cursors", bound(sync_cursors));
  t.define("pull_shop", bound(pull_shop, "profile", "settings"));
  t.define("pull_missing", bound(pull_missing, "kind", "docs"));
}

void register_restore_commands(CommandTable& t) {
  t.define("restore_needed", bound(restore_needed, "uid"));
  t.define("restore_begin", bound(restore_begin));
  t.define("restore_apply", bound(restore_apply, "kind", "docs"));
  t.define("restore_finish", bound(restore_finish, "uid", "cursors"));
}

}  // namespace tv
