// The commands of counter users, the counter session and the activity log.
#include "app/commands.h"
#include "db/audit.h"
#include "db/mod.h"
#include "users/users.h"

namespace tv {

namespace {

Result<std::vector<CounterUser>> list_users(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return counter_users_list(conn);
}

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
  TV_TRY(DbLock conn, lock_db(db));
  TV_CHECK(require_owner(session, conn, "counter users"));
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
  TV_TRY(DbLock conn, lock_db(db));
  TV_CHECK(require_owner(session, conn, "the activity log"));
  return audit_log_page(conn, limit, offset);
}

}  // namespace

void register_users_commands(CommandTable& t) {
  t.define("list_users", [](Invocation& in) {
    Db* db;
    if (!in.state("db", db)) return in.refusal();
    return in.result(list_users(*db));
  });
  t.define("user_presets", [](Invocation& in) {
    return in.result(Result<std::vector<Perms>>(std::vector<Perms>{perms_preset_manager(), perms_preset_cashier()}));
  });
  t.define("session_info", [](Invocation& in) {
    CounterSession* session;
    Db* db;
    if (!in.state("session", session) || !in.state("db", db)) return in.refusal();
    return in.result(session_info(*db, *session));
  });
  t.define("unlock_counter", [](Invocation& in) {
    CounterSession* session;
    Db* db;
    int64_t id;
    std::string pin;
    if (!in.state("session", session) || !in.state("db", db) || !in.arg("id", id) || !in.arg("pin", pin))
      return in.refusal();
    return in.result(unlock_counter(*db, *session, id, pin));
  });
  t.define("lock_counter", [](Invocation& in) {
    CounterSession* session;
    if (!in.state("session", session)) return in.refusal();
    return in.result(session_lock(*session));
  });
  t.define("save_user", [](Invocation& in) {
    CounterSession* session;
    Db* db;
    UserForm form;
    if (!in.state("session", session) || !in.state("db", db) || !in.arg("form", form)) return in.refusal();
    return in.result(save_user(*db, *session, form));
  });
  t.define("audit_log", [](Invocation& in) {
    CounterSession* session;
    Db* db;
    int64_t limit, offset;
    if (!in.state("session", session) || !in.state("db", db) || !in.arg("limit", limit) || !in.arg("offset", offset))
      return in.refusal();
    return in.result(audit_log(*db, *session, limit, offset));
  });
}

}  // namespace tv
