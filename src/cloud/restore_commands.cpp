// The restore's commands. None checks a counter user's right: the restore
// screen comes right after the cloud sign-in, before the counter lock.
#include "cloud/commands.h"
#include "cloud/restore.h"
#include "command/bind.h"
#include "db/mod.h"

namespace tv {

namespace {

Result<bool> restore_needed(Db& db, std::string uid) {
  TV_TRY(DbLock conn, lock_db(db));
  return restore_needed_for(conn, uid);
}

Status restore_begin(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return begin_restore(conn);
}

Result<RestoreResult> restore_apply(Db& db, SyncedRecords& records, std::string kind, std::vector<CloudDoc> docs) {
  TV_TRY(DbLock conn, lock_db(db));
  return apply_restore_page(conn, records, kind, docs);
}

Status restore_finish(Db& db, std::string uid, std::vector<SyncCursor> cursors) {
  TV_TRY(DbLock conn, lock_db(db));
  return finish_restore(conn, uid, cursors);
}

}  // namespace

void register_restore_commands(CommandTable& t) {
  t.define("restore_needed", bound(restore_needed, "uid"));
  t.define("restore_begin", bound(restore_begin));
  t.define("restore_apply", bound(restore_apply, "kind", "docs"));
  t.define("restore_finish", bound(restore_finish, "uid", "cursors"));
}

}  // namespace tv
