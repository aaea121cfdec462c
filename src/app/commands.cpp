// The application's commands: the customer display and application
// information.
#include "app/commands.h"

#include <filesystem>

#include "command/bind.h"
#include "command/crash_log.h"
#include "app/problems.h"
#include "command/states.h"
#include "platform/clock.h"
#include "db/mod.h"
#include "ipc/result_app.h"
#include "users/users.h"

namespace tv {

namespace {

Status app_ready(ShellApi& app) {
  app.show_main_window();
  return {};
}

Result<AppInfo> app_info(Db& db, RootDir& root) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(int64_t schema, schema_version(conn));
  return AppInfo{.version = kVersion, .schema = schema, .encrypted = true, .shops_rebuilt = root.shops_rebuilt.exchange(false)};
}

Status set_display_on_start(Db& db, CounterSession& session, bool on) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  return setting_set(conn, setting_key::kDisplayOnStart, on ? "1" : "0");
}

Status open_customer_display(ShellApi& app) {
  auto st = app.open_display();
  if (!st) return AppError::invalid("couldn't open the customer display: " + st.error().message());
  return {};
}

Status close_customer_display(ShellApi& app) {
  app.close_display();
  return {};
}

// Only while the display window is open; the payload goes on unread.
Status display_update(ShellApi& app, const ipc::json& payload) {
  if (!app.has_window("display")) return {};
  auto st = app.emit("display", "display-update", payload.dump());
  if (!st) return AppError::invalid(st.error().message());
  return {};
}

// A front-end error text for the support log; no right is needed.
Status log_problem(Db& db, const std::string& text) {
  TV_TRY(DbLock conn, lock_db(db));
  return log_problem_entry(conn, text, platform::clock_ms());
}

// Refused to a locked counter: it shows the error texts the counter met.
Result<SupportProblems> support_problems(Db& db, CounterSession& session) {
  SupportProblems out;
  {
    TV_TRY(DbLock conn, lock_unlocked(db, session, "support"));
    TV_TRY(out.problems, read_problems(conn));
  }
  out.crashes = read_crash_log(5);
  return out;
}

Status clear_problems(Db& db, CounterSession& session) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  TV_CHECK(setting_delete(conn, "support_errors"));
  if (auto path = crash_log_path()) {
    std::error_code ec;
    std::filesystem::remove(*path, ec);  // a failure leaves a log that is only read
  }
  return {};
}

}  // namespace

void register_app_commands(CommandTable& t) {
  t.define("app_ready", on_window_thread(bound(app_ready)));
  t.define("app_info", bound(app_info));
  t.define("log_problem", bound(log_problem, "text"));
  t.define("support_problems", bound(support_problems));
  t.define("clear_problems", bound(clear_problems));
  t.define("set_display_on_start", bound(set_display_on_start, "on"));
  t.define("open_customer_display", bound(open_customer_display));
  t.define("close_customer_display", bound(close_customer_display));
  t.define("display_update", bound(display_update, "payload"));
}

}  // namespace tv
