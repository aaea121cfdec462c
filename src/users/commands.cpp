// The commands of counter users, the counter session and the activity log.
#include "command/bind.h"
#include "users/commands.h"
#include "db/audit.h"
#include "db/mod.h"
#include "users/users.h"

namespace tv {

namespace {

Result<std::vector<CounterUser>> list_users(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return counter_users_list(conn);
}

Result<std::vector<Perms>> user_presets() { return std::vector<Perms>{perms_preset_manager(), perms_preset_cashier()}; }

Result<SessionInfo> session_info(Db& db, CounterSession& session) {
  TV_TRY(DbLock conn, lock_db(db));
  return session_load(session, conn);
}

Result<SessionInfo> unlock_counter(Db& db, CounterSession& session, int64_t id, const std::string& pin) {
  TV_TRY(DbLock conn, lock_db(db));
  return verify_pin(session, conn, id, pin);
}

// The user, its audit row and, for the first user, the login: one change.
Result<CounterUser> save_user(Db& db, CounterSession& session, const UserForm& form) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "counter users"));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(int64_t users_before, query_int(tx, "SELECT count(*) FROM counter_users"));
  TV_TRY(CounterUser saved, counter_user_save(tx, form));
  // The first user is the owner who just chose a PIN: open the counter.
  const bool first = users_before == 0;
  if (first)
    TV_CHECK(audit_write(tx, AuditRow{.action = "user.unlock", .entity = "counter_user", .entity_id = saved.id}));
  TV_CHECK(tx.commit());
  if (first) session_open(session, *saved.id);
  return saved;
}

Result<std::vector<AuditEntry>> audit_log(Db& db, CounterSession& session, int64_t limit, int64_t offset) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "the activity log"));
  return audit_log_page(conn, limit, offset);
}

}  // namespace

void register_users_commands(CommandTable& t) {
  t.define("list_users", bound(list_users));
  t.define("user_presets", bound(user_presets));
  t.define("session_info", bound(session_info));
  t.define("unlock_counter", bound(unlock_counter, "id", "pin"));
  t.define("lock_counter", bound(session_lock));
  t.define("save_user", bound(save_user, "form"));
  t.define("audit_log", bound(audit_log, ranged("limit", ipc::kCount), ranged("offset", ipc::kCount)));
}

}  // namespace tv
