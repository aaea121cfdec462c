// The download's commands. None checks a counter user's right: the pull runs
// for the shop, whoever is at the counter.
#include "cloud/commands.h"
#include "cloud/pull.h"
#include "command/bind.h"
#include "db/mod.h"

namespace tv {

namespace {

// Applies one page of a collection. The collection is checked before the gate, so an unknown kind
// gets its own error. A call without moveCursor passes true.
Result<PullResult> pull_apply(Db& db, SyncedRecords& records, std::string kind, std::vector<CloudDoc> docs,
                              std::optional<bool> move_cursor) {
  TV_TRY(DbLock conn, lock_db(db));
  if (!records.pulled(kind)) return AppError::invalid("unknown collection " + kind);
  TV_CHECK(pull_gate(conn));
  return apply_pulled_docs(conn, records, kind, docs, move_cursor.value_or(true));
}

// Reads under the lock without asking pull_gate, unlike the two commands that apply documents.
Result<std::vector<std::pair<std::string, int64_t>>> sync_cursors(Db& db, SyncedRecords& records) {
  TV_TRY(DbLock conn, lock_db(db));
  return sync_cursor_rows(conn, records);
}

Result<bool> pull_shop(Db& db, std::optional<ipc::json> profile, std::optional<ipc::json> settings) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_CHECK(pull_gate(conn));
  return pull_shop_docs(conn, profile, settings);
}

// Looks for references without applying the documents, so it does not ask pull_gate either.
Result<std::vector<std::pair<std::string, std::string>>> pull_missing(Db& db, SyncedRecords& records,
                                                                    std::string kind, std::vector<CloudDoc> docs) {
  TV_TRY(DbLock conn, lock_db(db));
  return missing_references(conn, records, kind, docs);
}

}  // namespace

// The names follow the order of each function's parameters after the database and the records, so
// reordering those parameters means reordering the names.
void register_pull_commands(CommandTable& t) {
  t.define("pull_apply", bound(pull_apply, "kind", "docs", "moveCursor"));
  t.define("sync_cursors", bound(sync_cursors));
  t.define("pull_shop", bound(pull_shop, "profile", "settings"));
  t.define("pull_missing", bound(pull_missing, "kind", "docs"));
}

}  // namespace tv
