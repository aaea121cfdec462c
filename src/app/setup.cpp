/*
 * Brings the program from its data folder to a full set of shared states, and runs the steps at
 * window close. The order of set-up matters: the shop folder is needed for the vault key and the
 * key for the database, and the states come last. The first failed step ends set-up and its error
 * goes to the caller.
 */
#include "app/setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/crash_log.h"
#include "app/shops.h"
#include "base/text.h"
#include "updater/updater.h"
#include "app/vault.h"
#include "billing/bills.h"
#include "loyalty/otp.h"
#include "db/mod.h"
#include "users/users.h"
#include "platform/files.h"
#include "platform/random.h"
#include "wa/linked.h"
#include "wa/worker.h"

namespace tv {

// unsetenv also succeeds for a name that isn't set, so only a real failure ends the program. Call
// this before other threads start, as changing the environment isn't thread-safe.
void remove_browser_env() {
  for (const char* name : {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                           "WEBVIEW2_USER_DATA_FOLDER", "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
                           "WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER"}) {
    if (::unsetenv(name) != 0) {
      std::fprintf(stderr, "failed to remove environment variable %s\n", name);
      std::exit(1);
    }
  }
}

Status setup(ShellApi& app, States& states) {
  const auto data_dir = app_data_dir();
  TV_CHECK(platform::create_dirs(data_dir));
  const auto shop_dir = active_shop_dir(data_dir);
  TV_CHECK(platform::create_dirs(shop_dir));
  states.put(std::make_shared<RootDir>(RootDir{data_dir}));
  // Installed before the key and database steps, so that a failure in them can reach the crash
  // log.
  install_crash_log(shop_dir);

  TV_TRY(DbKey key, load_vault_key(shop_dir));
  TV_TRY(sqlite3 * conn, open_db(shop_dir / "tavrelon.db", key));
  auto db = std::make_shared<Db>(conn);

  TV_TRY(auto install_id, setting_get(conn, "install_id"));
  if (!install_id) TV_CHECK(setting_set(conn, "install_id", to_hex(platform::random_bytes(8))));

  TV_TRY(auto broken, verify_bill_chain(conn));
  (void)broken;  // a diagnostic only; the front end asks verify_bills itself

  states.put(db);
  states.put(std::make_shared<DataDir>(DataDir{shop_dir}));
  states.put(std::make_shared<Bridge>(Bridge{new_bridge()}));
  spawn_wa_worker(app, states);
  states.put(std::make_shared<CounterSession>());
  states.put(std::make_shared<Otps>());
  states.put(std::make_shared<Pending>());

  // Shows the window after five seconds even if the front end never sends app_ready. `app` is held
  // by reference and must outlive the wait.
  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    app.show_main_window();
  }).detach();
  return {};
}

std::string setup_failure_text(const AppError& err) {
  return "Failed to setup app: error encountered during setup hook: " + err.message();
}

void report_setup_failure(const AppError& err) {
  std::string text = setup_failure_text(err);
  write_crash_line(text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

void on_main_window_close(ShellApi& app, States& states) {
  // There is no Bridge when set-up stopped before registering it.
  if (Bridge* b = states.get<Bridge>()) bridge_shutdown(*b);
  update_install_on_exit(app, states);
}

}  // namespace tv
