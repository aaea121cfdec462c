// The upload's four commands. None checks a counter user's right: the
// upload runs for the shop, whoever is at the counter, locked or not.
#include "cloud/commands.h"
#include "cloud/push_ack.h"
#include "cloud/push_collect.h"
#include "command/bind.h"
#include "db/mod.h"

namespace tv {

namespace {

constexpr uint64_t kMaxBatch = 200;

Result<PushBatch> push_prepare(Db& db, SyncedRecords& records, std::string uid, uint64_t limit,
                               std::optional<std::vector<std::string>> skip) {
  TV_TRY(DbLock conn, lock_db(db));
  const uint64_t effective = limit == 0 ? 1 : std::min(limit, kMaxBatch);
  PushSkip refused;
  if (skip) refused.insert(skip->begin(), skip->end());
  return push_collect(conn, records, uid, effective, refused);
}

Status push_done(Db& db, SyncedRecords& records, std::string key) {
  TV_TRY(DbLock conn, lock_db(db));
  return push_ack(conn, records, key);
}

Status push_failed(Db& db, std::string key, std::string error) {
  TV_TRY(DbLock conn, lock_db(db));
  return push_record_failure(conn, key, error);
}

Result<std::vector<SyncPendingRow>> sync_pending(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return sync_pending_rows(conn);
}

}  // namespace

void register_push_commands(CommandTable& t) {
  t.define("push_prepare", bound(push_prepare, "uid", "limit", "skip"));
  t.define("push_done", bound(push_done, "key"));
  t.define("push_failed", bound(push_failed, "key", "error"));
  t.define("sync_pending", bound(sync_pending));
}

}  // namespace tv
