// The customer display and application information.
#include "app/commands.h"
#include "app/crash_log.h"
#include "db/mod.h"
#include "users/users.h"

namespace tv {

namespace {

// The owner check and the write share one lock, so no other holder of `Db` gets in between them.
Status set_display_on_start(Db& db, CounterSession& session, bool on) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_CHECK(require_owner(session, conn, "shop settings"));
  return setting_set(conn, "display.on_start", on ? "1" : "0");
}

Result<ipc::ojson> app_info(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(int64_t schema, schema_version(conn));
  ipc::ojson j;
  j["version"] = kVersion;
  j["schema"] = schema;
  j["encrypted"] = true;
  return j;
}

}  // namespace

// Handlers that need states or arguments collect them first and answer in.refusal() if one can't
// be had, so the functions above get valid references. The window and display commands answer null
// on success.
void register_app_commands(CommandTable& t) {
  t.define("app_ready", [](Invocation& in) {
    in.app().show_main_window();
    return reply_value(nullptr);
  });
  t.define("app_info", [](Invocation& in) {
    Db* db;
    if (!in.state("db", db)) return in.refusal();
    return in.result(app_info(*db));
  });
  t.define("set_display_on_start", [](Invocation& in) {
    CounterSession* session;
    Db* db;
    bool on;
    // The || stops at the first failure, so `on` and the two pointers are used only once all three
    // are filled.
    if (!in.state("session", session) || !in.state("db", db) || !in.arg("on", on)) return in.refusal();
    return in.result(set_display_on_start(*db, *session, on));
  });
  t.define("open_customer_display", [](Invocation& in) {
    auto st = in.app().open_display();
    if (!st) return reply_error(AppError::invalid("couldn't open the customer display: " + st.error().message()));
    return reply_value(nullptr);
  });
  t.define("close_customer_display", [](Invocation& in) {
    in.app().close_display();
    return reply_value(nullptr);
  });
  t.define("display_update", [](Invocation& in) {
    ipc::json payload;
    if (!in.arg("payload", payload)) return in.refusal();
    // A closed display counts as success, not as an error; the payload argument is still required,
    // as it is checked first.
    if (!in.app().has_window("display")) return reply_value(nullptr);
    auto st = in.app().emit("display", "display-update", payload.dump());
    if (!st) return reply_error(AppError::invalid(st.error().message()));
    return reply_value(nullptr);
  });
}

}  // namespace tv
