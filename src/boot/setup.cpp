#include "boot/boot.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "command/crash_log.h"
#include "pc/shops.h"
#include "base/text.h"
#include "updater/updater.h"
#include "pc/vault.h"
#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/dues.h"
#include "loyalty/otp.h"
#include "db/mod.h"
#include "db/snapshot.h"
#include "users/users.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/private_files.h"
#include "platform/priority.h"
#include "platform/random.h"
#include "growth/replies.h"
#include "wa/linked.h"
#include "wa/worker.h"

namespace tv {

namespace {

// A reply that can't be handled is dropped: the customer's text is not logged.
bool handle_wa_reply(Db& db, const std::filesystem::path& media_dir, const std::string& from, const std::string& text,
                     const std::string& name) {
  auto answered = feedback_reply(db, media_dir, from, text, name);
  if (!answered) std::fprintf(stderr, "wa reply not handled: %s\n", answered.error().message().c_str());
  return answered && *answered;
}

// The diagnostic log of start-up; the program sets up no log output of its own.
void log_line(const char* level, const std::string& text) {
  std::fprintf(stderr, "tavrelon_lib %s: %s\n", level, text.c_str());
}

// The start's walk over the whole bill chain, on a thread of its own: it
// grows with the bills, and only writes a log line, so nothing waits for it.
class ChainWalk {
 public:
  explicit ChainWalk(Db& db) : thread_([this, &db] { run(db); }) {}
  ~ChainWalk() { stop(); }
  ChainWalk(const ChainWalk&) = delete;
  ChainWalk& operator=(const ChainWalk&) = delete;

  // Ends the walk at its next bill and waits for it.
  void stop() {
    stopping_ = true;
    std::lock_guard lk(join_mu_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(Db& db) {
    platform::allow_lowering();  // the thread ends with the walk
    auto broken = long_read([&]() -> Result<std::optional<int64_t>> {
      TV_TRY(Snapshot snap, read_snapshot(db));
      TV_CHECK(snap.pass_once());
      return verify_bill_chain(snap, &stopping_);
    });
    if (stopping_) return;
    if (!broken) log_line("warning", "bill chain check failed: " + broken.error().message());
    else if (*broken) log_line("warning", "bill chain broken at bill " + std::to_string(**broken));
  }

  std::atomic<bool> stopping_ = false;
  std::mutex join_mu_;
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace

void start_chain_check(States& states) {
  if (Db* db = states.get<Db>()) states.put(std::make_shared<ChainWalk>(*db));
}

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
  if (auto st = platform::create_private_dirs(data_dir); !st)
    return AppError::io("the data folder " + data_dir.string() + " can't be made: " + st.error().detail);
  // One process per data folder, taken before any file in it is read or
  // written; a second start leaves with everything as it found it.
  TV_TRY(platform::InstanceLock held, platform::lock_instance(data_dir));
  states.put(std::make_shared<platform::InstanceLock>(std::move(held)));

  TV_TRY(bool rebuilt, repair_shop_registry(data_dir));
  if (rebuilt) std::fprintf(stderr, "tavrelon: %s\n", kShopListRebuilt);
  const auto shop_dir = active_shop_dir(data_dir);
  if (auto st = platform::create_private_dirs(shop_dir); !st)
    return AppError::io("the shop folder " + shop_dir.string() + " can't be made: " + st.error().detail);
  auto root = std::make_shared<RootDir>();
  root->path = data_dir;
  root->shops_rebuilt = rebuilt;
  states.put(root);
  install_crash_log(shop_dir);

  // The database needs its folder for its log: a folder it can't write is
  // said as that, before anything could take it for a key fault.
  if (::access(shop_dir.c_str(), W_OK) != 0)
    return AppError::io("the shop folder " + shop_dir.string() + " can't be written: " + std::strerror(errno));

  TV_TRY(DbKey key, load_vault_key(shop_dir));
  const auto db_path = shop_dir / "tavrelon.db";
  TV_CHECK(check_key_fits(db_path, key));
  // Made for this user alone; the log and shared-memory files take its mode.
  TV_CHECK(platform::touch_private_file(db_path));
  TV_TRY(sqlite3 * conn, open_db(db_path, key));
  auto db = std::make_shared<Db>(conn);
  TV_CHECK(open_readers(*db, db_path, key));

  // Customers marked by an upgrade, or by a pull that stopped before its
  // recount, get their bills' dues worked out once; none on most starts.
  {
    TV_TRY(Tx tx, Tx::begin(conn));
    TV_CHECK(recount_marked_customers(tx, kBillDues));
    TV_CHECK(tx.commit());
  }

  TV_TRY(auto install_id, setting_get(conn, setting_key::kInstallId));
  if (!install_id) TV_CHECK(setting_set(conn, setting_key::kInstallId, to_hex(platform::random_bytes(8))));

  TV_TRY(std::string uid, setting_or(conn, setting_key::kAccountUid));
  if (!uid.empty()) {
    TV_TRY(std::string phone, setting_or(conn, setting_key::kAccountPhone));
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT shop_name FROM owner WHERE id = 1"));
    TV_TRY(bool row, st.step());
    std::string name = row ? st.col_text(0) : std::string();
    // The folder names its account, so a damaged shop list can be rebuilt.
    (void)write_shop_account(shop_dir, ShopEntry{.uid = uid, .phone = phone, .shop_name = name});
  }

  states.put(db);
  states.put(std::make_shared<DataDir>(DataDir{shop_dir}));
  states.put(std::make_shared<Bridge>(Bridge{new_bridge(), handle_wa_reply}));
  states.put(spawn_wa_worker(app, states));
  states.put(std::make_shared<CounterSession>());
  states.put(std::make_shared<Otps>());
  states.put(std::make_shared<Pending>());
  put_hand_ins(states);

  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    app.show_main_window();
  }).detach();
  return {};
}

Result<std::unique_ptr<Dispatcher>> start(ShellApi& app, States& states) {
  if (auto st = setup(app, states); !st) {
    report_setup_failure(st.error());
    return st.error();
  }
  return std::make_unique<Dispatcher>(build_command_table(), states, app);
}

std::string setup_failure_text(const AppError& err) {
  return "Failed to setup app: error encountered during setup hook: " + err.message();
}

void report_setup_failure(const AppError& err) {
  std::string text = setup_failure_text(err);
  // Only once the crash log is installed: a start refused for a shop already
  // open ends before that, and leaves its folder as it found it.
  write_crash_line(text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

void on_main_window_close(ShellApi& app, States& states) {
  if (ChainWalk* walk = states.get<ChainWalk>()) walk->stop();
  // The bridge goes first so that a send the worker waits on ends; the step
  // under way may start the bridge again, so it is stopped once more.
  WaWorker* worker = states.get<WaWorker>();
  Bridge* bridge = states.get<Bridge>();
  if (worker) worker->request_stop();
  if (bridge) bridge_shutdown(*bridge);
  if (worker) worker->stop();
  if (bridge) bridge_shutdown(*bridge);
  update_install_on_exit(app, states);
}

void close_program(ShellApi& app, States& states) {
  on_main_window_close(app, states);
  close_database(states);
}

void close_database(States& states) {
  if (ChainWalk* walk = states.get<ChainWalk>()) walk->stop();
  if (Db* db = states.get<Db>()) {
    close_readers(*db);
    std::lock_guard lk(db->mutex);
    if (db->conn) sqlite3_close_v2(db->conn);
    db->conn = nullptr;
    db->poisoned = true;  // anything still running finds it busy
  }
}

}  // namespace tv
