// The program itself, started on a data folder as a shop PC would: first
// starts, starts at the same moment, a refused key, signals, a folder it
// can't write, and the modes of what it makes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/sha.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "base/text.h"
#include "billing/chain.h"
#include "db/mod.h"
#include "pc/vault.h"
#include "support.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using Proc = test::ServeProcess;

struct Env {
  fs::path data, config;
  uid_t uid = 0;  // 0: as this process
};

Proc start(const Env& env) {
  return Proc::start({env.data, env.config, {{"WEBVIEW2_USER_DATA_FOLDER", "/nowhere"}}, env.uid});
}

// app_info of a running program, as its page asks it; null when refused.
ipc::json app_info(const Proc& p) {
  httplib::Client c("127.0.0.1", p.port);
  auto r = c.Post("/ipc/app_info", {{"Authorization", "Bearer " + p.token}}, "{}", "application/json");
  if (!r || r->status != 200) return nullptr;
  return ipc::json::parse(r->body);
}

// Every file under the folder with the SHA-256 of its bytes.
std::map<std::string, std::string> hashes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), {}};
    uint8_t d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d);
    out[fs::relative(e.path(), dir).string()] = to_hex(d);
  }
  return out;
}

// Whether every thread of the process has stopped. kill() returns once a
// SIGSTOP is sent; on a busy machine the threads may run a moment longer,
// one of them in the middle of its checkpoint.
bool all_threads_stopped(pid_t pid) {
  std::error_code ec;
  bool any = false;
  for (auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::ifstream f(t.path() / "stat");
    const std::string stat{std::istreambuf_iterator<char>(f), {}};
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return false;
    const char state = stat[name_end + 2];
    if (state != 'T' && state != 't') return false;
    any = true;
  }
  return any && !ec;
}

// Opens the folder's shop database with its key, as a start would, for `fn`.
void with_shop_db(const fs::path& dir, const std::function<void(sqlite3*)>& fn) {
  auto key = load_vault_key(dir);
  ASSERT_TRUE(key) << key.error().message();
  auto conn = open_db(dir / "tavrelon.db", *key);
  ASSERT_TRUE(conn) << conn.error().message();
  Db db(*conn);
  fn(db.conn);
}

// The lines of the shop folder's crash log.
std::vector<std::string> crash_lines(const fs::path& dir) {
  std::ifstream f(dir / "crash.log");
  std::vector<std::string> out;
  for (std::string line; std::getline(f, line);) out.push_back(line);
  return out;
}

// A refused start writes nothing but its one line of the crash log: the
// folder's other files are as they were, and the line ends with `text`.
void expect_only_a_crash_line(const fs::path& dir, std::map<std::string, std::string> before,
                              const std::vector<std::string>& lines_before, const std::string& text) {
  auto after = hashes(dir);
  before.erase("crash.log");
  after.erase("crash.log");
  EXPECT_EQ(after, before);
  auto lines = crash_lines(dir);
  ASSERT_EQ(lines.size(), lines_before.size() + 1);
  EXPECT_TRUE(std::equal(lines_before.begin(), lines_before.end(), lines.begin()));
  EXPECT_TRUE(lines.back().ends_with("\t" + text)) << lines.back();
}

std::string head16(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::string s(16, '\0');
  f.read(s.data(), 16);
  return s;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

constexpr const char* kForeign =
    "Failed to setup app: error encountered during setup hook: key: this key belongs to another Windows user or PC; "
    "restore from the cloud instead";

TEST(Startup, FirstAndSecondStartThenForeignUser) {
  test::TempDir data, config, other_user;
  Env env{data.path(), config.path()};
  auto first = start(env);
  ASSERT_TRUE(first.serving()) << first.first_line << first.err;
  EXPECT_TRUE(fs::exists(data / "vault.bin"));
  ASSERT_TRUE(fs::exists(data / "tavrelon.db"));
  EXPECT_NE(head16(data / "tavrelon.db"), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(first.stop(), 0) << first.err;
  for (auto& e : fs::directory_iterator(data.path())) EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();

  auto second = start(env);
  ASSERT_TRUE(second.serving()) << second.err;
  EXPECT_EQ(second.stop(), 0);

  // Another user's start is refused: it leaves every file as it was and
  // says why in one line of the crash log.
  auto before = hashes(data.path());
  auto lines = crash_lines(data.path());
  auto foreign = start({data.path(), other_user.path()});
  EXPECT_EQ(foreign.exit_code, 1);
  EXPECT_NE(foreign.err.find(kForeign), std::string::npos) << foreign.err;
  expect_only_a_crash_line(data.path(), before, lines, kForeign);
}

// Files for the user alone: folders 0700, files 0600, whatever the umask.
TEST(Startup, WhatItMakesIsForTheUserAlone) {
  test::TempDir root, config;
  mode_t old = ::umask(022);
  Env env{root / "data", config / "cfg"};
  auto p = start(env);
  ::umask(old);
  ASSERT_TRUE(p.serving()) << p.err;
  EXPECT_EQ(mode_of(env.data), 0700u);
  EXPECT_EQ(mode_of(env.config), 0700u);
  for (const char* f : {"tavrelon.db", "tavrelon.db-wal", "tavrelon.db-shm", "vault.bin", "tavrelon.lock"})
    EXPECT_EQ(mode_of(env.data / f), 0600u) << f;
  EXPECT_EQ(mode_of(env.config / "user.key"), 0600u);
  EXPECT_EQ(p.stop(), 0);
}

// A second start on the same folder says so and touches nothing; SIGTERM
// and SIGINT close the shop as its window's close does, and exit 0.
TEST(Startup, OneProcessPerDataFolderAndACleanStop) {
  test::TempDir data, config;
  Env env{data.path(), config.path()};
  for (int sig : {SIGTERM, SIGINT}) {
    auto first = start(env);
    ASSERT_TRUE(first.serving()) << first.err;
    // Held still, so its own checkpoint after a start can't pass for the second's doing.
    ASSERT_EQ(::kill(first.pid, SIGSTOP), 0);
    ASSERT_TRUE(test::wait_until([&] { return all_threads_stopped(first.pid); }));
    auto before = hashes(data.path());
    auto second = start(env);
    auto after = hashes(data.path());
    ASSERT_EQ(::kill(first.pid, SIGCONT), 0);
    EXPECT_EQ(second.exit_code, 1) << second.first_line << "|" << second.err;
    EXPECT_NE(second.err.find("the shop is already open in another Tavrelon window on this PC"), std::string::npos)
        << second.err;
    EXPECT_EQ(after, before);

    EXPECT_EQ(first.stop(sig), 0) << first.err;
    // Closed: the write-ahead log was folded into the database and removed.
    EXPECT_FALSE(fs::exists(data / "tavrelon.db-wal")) << sig;
  }
}

// Two first starts at the same moment on empty folders: one serves, the
// other says the shop is open; a third start opens what was written.
TEST(Startup, SimultaneousFirstStartsLeaveOneShopThatOpens) {
  constexpr int kRounds = 50, kAtOnce = 5;
  for (int round = 0; round < kRounds; round += kAtOnce) {
    std::vector<std::unique_ptr<test::TempDir>> dirs;
    std::vector<std::thread> threads;
    std::vector<std::array<Proc, 2>> procs(kAtOnce);
    for (int i = 0; i < kAtOnce; ++i) {
      dirs.push_back(std::make_unique<test::TempDir>());
      Env env{*dirs.back() / "data", *dirs.back() / "cfg"};
      for (int k = 0; k < 2; ++k) threads.emplace_back([&procs, env, i, k] { procs[i][k] = start(env); });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kAtOnce; ++i) {
      auto& [a, b] = procs[i];
      EXPECT_EQ(a.serving() + b.serving(), 1) << round + i << ": " << a.first_line << a.err << " / " << b.first_line
                                              << b.err;
      for (Proc* p : {&a, &b}) {
        if (p->serving()) EXPECT_EQ(p->stop(), 0);
        else EXPECT_NE(p->err.find("already open"), std::string::npos) << p->err;
      }
      auto third = start({*dirs[i] / "data", *dirs[i] / "cfg"});
      EXPECT_TRUE(third.serving()) << round + i << ": " << third.err;
      third.stop();
    }
  }
}

// Another shop's vault.bin, of the same user, beside a database whose log
// was left by a crash: refused as a key that does not fit, every file but
// the crash log kept.
TEST(Startup, AForeignVaultChangesNoFile) {
  test::TempDir a, b, config;
  auto pa = start({a.path(), config.path()});
  ASSERT_TRUE(pa.serving()) << pa.err;
  pa.stop(SIGKILL);  // as a crash leaves it: the log beside the database
  ASSERT_TRUE(fs::exists(a / "tavrelon.db-wal"));
  auto pb = start({b.path(), config.path()});
  ASSERT_TRUE(pb.serving()) << pb.err;
  pb.stop();
  fs::copy_file(b / "vault.bin", a / "vault.bin", fs::copy_options::overwrite_existing);

  auto before = hashes(a.path());
  auto lines = crash_lines(a.path());
  auto refused = start({a.path(), config.path()});
  EXPECT_EQ(refused.exit_code, 1);
  const std::string text =
      "Failed to setup app: error encountered during setup hook: key: database can't be opened with this key";
  EXPECT_NE(refused.err.find(text), std::string::npos) << refused.err;
  expect_only_a_crash_line(a.path(), before, lines, text);
}

// A folder the program can't write is reported as that, not as a key fault.
TEST(Startup, AReadOnlyDataFolderSaysSo) {
  test::TempDir root, config;
  Env env{root / "data", config.path()};
  auto first = start(env);
  ASSERT_TRUE(first.serving()) << first.err;
  ASSERT_EQ(first.stop(), 0);
  // Root writes anywhere: then the folder goes to another user, who runs
  // the program without the right to write it.
  uid_t other = 0;
  if (::geteuid() == 0) {
    passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    other = nobody->pw_uid;
    for (auto& e : fs::recursive_directory_iterator(root.path())) ASSERT_EQ(::chown(e.path().c_str(), other, other), 0);
    ASSERT_EQ(::chown(root.path().c_str(), other, other), 0);
    ASSERT_EQ(::chown(config.path().c_str(), other, other), 0);
    for (auto& e : fs::recursive_directory_iterator(config.path())) ASSERT_EQ(::chown(e.path().c_str(), other, other), 0);
  }
  fs::permissions(env.data, fs::perms::owner_read | fs::perms::owner_exec);
  env.uid = other;
  auto p = start(env);
  fs::permissions(env.data, fs::perms::owner_all);
  EXPECT_EQ(p.exit_code, 1);
  EXPECT_NE(p.err.find("file: the shop folder " + env.data.string() + " can't be written: Permission denied"),
            std::string::npos)
      << p.err;
  EXPECT_EQ(p.err.find("key:"), std::string::npos) << p.err;
}

// A shop list that does not read is rebuilt at start, and the first
// app_info of that run says so, for the page to tell the user; later calls
// and later starts do not.
TEST(Startup, ARebuiltShopListIsToldOnce) {
  test::TempDir data, config;
  Env env{data.path(), config.path()};
  auto first = start(env);
  ASSERT_TRUE(first.serving()) << first.err;
  EXPECT_EQ(app_info(first)["shopsRebuilt"], false);
  ASSERT_EQ(first.stop(), 0);

  { std::ofstream(data / "shops.json") << R"({"active":"","shops":[})"; }
  auto damaged = start(env);
  ASSERT_TRUE(damaged.serving()) << damaged.err;
  EXPECT_EQ(app_info(damaged)["shopsRebuilt"], true);
  EXPECT_EQ(app_info(damaged)["shopsRebuilt"], false);
  EXPECT_EQ(damaged.stop(), 0);
  EXPECT_NE(damaged.err.find("rebuilt from the shop folders"), std::string::npos) << damaged.err;

  auto again = start(env);  // on the list written by the rebuild
  ASSERT_TRUE(again.serving()) << again.err;
  EXPECT_EQ(app_info(again)["shopsRebuilt"], false);
  EXPECT_EQ(again.stop(), 0);
}

// The walk over the bill chain does not hold the start: the program serves
// first, and the walk that follows writes the warning naming the changed bill.
TEST(Startup, ABrokenChainIsWarnedOfAfterTheProgramServes) {
  test::TempDir data;
  with_shop_db(data.path(), [](sqlite3* conn) {
    ASSERT_TRUE(exec_batch(conn,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                           "INSERT INTO bills (id, timestamp, subtotal_paise, total_paise, payment_mode) "
                           "SELECT i, 900 + i, 450, 450, 'CASH' FROM n;"
                           "INSERT INTO bill_items (bill_id, product_id, item_name, price_paise, qty, total_paise) "
                           "SELECT id, 3, 'Tea', 450, 1, 450 FROM bills"));
    ASSERT_TRUE(rechain_all_bills(conn));
    ASSERT_TRUE(exec_batch(conn, "UPDATE bills SET total_paise = 1 WHERE id = 27"));
  });
  auto p = Proc::start({.data = data.path()});
  ASSERT_TRUE(p.serving()) << p.first_line << p.err;
  EXPECT_FALSE(app_info(p).is_null());
  const std::string warning = "tavrelon_lib warning: bill chain broken at bill 27\n";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (p.err_so_far().find(warning) == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(app_info(p).is_null());
  EXPECT_EQ(p.stop(), 0);
  EXPECT_NE(p.err.find(warning), std::string::npos) << p.err;
}

// A shop whose bills kept the dues they were saved with: the upgrade marks
// every customer and the start works his bills' dues out once from his khata.
TEST(Startup, TheUpgradeRecountsEveryCustomersBillDues) {
  test::TempDir data;
  with_shop_db(data.path(), [](sqlite3* conn) {
    std::string tails = "DROP INDEX idx_customers_long_phone;";
    for (int k = 1; k <= 10; ++k) tails += "DROP INDEX idx_customers_phone_tail_" + std::to_string(k) + ";";
    ASSERT_TRUE(exec_batch(conn, tails.c_str()));
    ASSERT_TRUE(exec_batch(conn,
                           "INSERT INTO customers (id, name, udhaar_paise) VALUES (1, 'Asha', 60000), (2, 'Ravi', 5000);"
                           "INSERT INTO bills (id, timestamp, customer_id, subtotal_paise, total_paise, payment_mode, "
                           "balance_paise) VALUES (1, 1000, 1, 100000, 100000, 'UDHAAR', 100000), "
                           "(2, 2000, 1, 50000, 50000, 'UDHAAR', 50000), (3, 3000, 2, 30000, 30000, 'UDHAAR', 30000);"
                           "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, bill_id) VALUES "
                           "(1, 100000, 'TAKE', 1000, 1), (1, 50000, 'TAKE', 2000, 2), (1, 90000, 'GIVE', 2500, NULL), "
                           "(2, 30000, 'TAKE', 3000, 3), (2, 25000, 'GIVE', 3500, NULL);"
                           // The schema as it stood before.
                           "DROP INDEX idx_customers_dues_stale; ALTER TABLE customers DROP COLUMN dues_stale;"
                           "ALTER TABLE customers DROP COLUMN base_name; ALTER TABLE customers DROP COLUMN base_phone;"
                           "ALTER TABLE customers DROP COLUMN base_address;"
                           "ALTER TABLE customers DROP COLUMN base_deleted; ALTER TABLE customers DROP COLUMN restore_opening_paise;"
                           "ALTER TABLE customers DROP COLUMN restore_opening_paid_paise;"
                           "ALTER TABLE items DROP COLUMN restore_stock_opening;"
                           "ALTER TABLE customers DROP COLUMN restore_counted_until;"
                           "ALTER TABLE items DROP COLUMN base_profile; ALTER TABLE items DROP COLUMN profile_at;"
                           "DROP TRIGGER items_search_log_ai; DROP TRIGGER items_search_log_ad;"
                           "DROP TRIGGER items_search_log_au; DROP TRIGGER items_search_log_use;"
                           "DROP TABLE items_search_log;"
                           "DROP TRIGGER udhaar_figures_ai; DROP TRIGGER udhaar_figures_au; DROP TRIGGER udhaar_figures_ad;"
                           "DROP INDEX idx_udhaar_run_credit; DROP INDEX idx_udhaar_bill;"
                           "ALTER TABLE udhaar_transactions DROP COLUMN run_credit;"
                           "ALTER TABLE udhaar_transactions DROP COLUMN run_net;"
                           "ALTER TABLE udhaar_transactions DROP COLUMN run_pays;"
                           "ALTER TABLE udhaar_transactions DROP COLUMN owed_since;"
                           "ALTER TABLE customers DROP COLUMN ledger_from; ALTER TABLE customers DROP COLUMN ledger_offset;"
                           "ALTER TABLE customers DROP COLUMN dues_credit;"
                           "PRAGMA user_version = 43;"));
  });
  auto p = Proc::start({.data = data.path()});
  ASSERT_TRUE(p.serving()) << p.first_line << p.err;
  EXPECT_EQ(p.stop(), 0);
  with_shop_db(data.path(), [](sqlite3* conn) {
    std::vector<int64_t> dues;
    for (int bill : {1, 2, 3})
      dues.push_back(*query_int(conn, "SELECT balance_paise FROM bills WHERE id = " + std::to_string(bill)));
    EXPECT_EQ(dues, (std::vector<int64_t>{10000, 50000, 5000})) << "payments settle the oldest bill first";
    EXPECT_EQ(*query_int(conn, "SELECT count(*) FROM customers WHERE dues_stale = 1"), 0);
  });
}

}  // namespace
}  // namespace tv
