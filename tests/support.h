// Shared fixtures: temp folders, a real encrypted database, a fake shell,
// and a synchronous way to call commands.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "boot/boot.h"
#include "pc/vault.h"
#include "db/mod.h"
#include "users/users.h"

namespace fs = std::filesystem;

namespace tv::test {

// A fresh folder under the system temp folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline DbKey test_key(uint8_t fill = 1) {
  DbKey k;
  k.fill(fill);
  return k;
}

// An open, migrated database in its own temp folder.
class TestDb {
 public:
  TestDb();
  sqlite3* conn() const { return db->conn; }
  TempDir dir;
  std::shared_ptr<Db> db;
};

// Records what the core asks of the shell.
class FakeShell : public ShellApi {
 public:
  void show_main_window() override { ++shown; }
  bool has_window(std::string_view label) override { return label == "display" ? display_open.load() : true; }
  Status emit(std::string_view window, std::string_view event, const std::string& payload) override {
    std::lock_guard lk(mu);
    events.push_back({std::string(window), std::string(event), payload});
    return {};
  }
  Status open_display() override { display_open = true; return {}; }
  void close_display() override { display_open = false; }
  void restart() override { ++restarts; }

  struct Event { std::string window, event, payload; };
  std::mutex mu;
  std::vector<Event> events;
  std::atomic<int> shown = 0, restarts = 0;
  std::atomic<bool> display_open = false;
};

// Calls a command through the real dispatcher and waits for its one answer.
class Harness {
 public:
  explicit Harness(States& states);
  // The arguments travel as JSON text and are read as a shell reads a call.
  Reply call(const std::string& name, const ipc::json& payload = ipc::json::object());
  Reply call_text(const std::string& name, std::string_view text);
  Reply call_bytes(const std::string& name, Bytes bytes, std::map<std::string, std::string> headers = {});
  Reply send(Call c);
  FakeShell shell;
  Dispatcher dispatcher;
};

// Saves a counter user through the owner's form (save_user); answers its id.
int64_t save_counter_user(Harness& h, const std::string& name, const Perms& perms, const std::string& pin);
// The owner (Asha, PIN 1111) and a user with these rights (Ravi, PIN 2222),
// both saved through the owner's form, then that user logged in at the
// counter; answers the user's id.
int64_t owner_and_user_at_counter(Harness& h, const Perms& perms);

// While it lives, writes of `op` ("INSERT", "UPDATE" or "DELETE") on `table`
// fail with "test fault" once `pass` of them have gone through: a temporary
// trigger on the test's connection. Point it at the last write of a change
// to show that the change keeps nothing when its end fails.
class WriteFault {
 public:
  WriteFault(sqlite3* conn, std::string table, std::string op = "INSERT", int pass = 0);
  ~WriteFault();
  WriteFault(const WriteFault&) = delete;
  WriteFault& operator=(const WriteFault&) = delete;

 private:
  sqlite3* conn_;
  std::string trigger_;
};

// While it lives, platform::env answers these values (none: not set) and
// the real environment for every other name.
class FakeEnv {
 public:
  explicit FakeEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> values);
  ~FakeEnv();
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;
};

// Every row of every table as text, in a fixed order: equal texts, equal
// databases.
std::string fingerprint(sqlite3* conn);
// The rows each query answers, as text; a query that does not prepare fails the test.
std::string query_rows(sqlite3* conn, std::initializer_list<const char*> queries);

// The fixture of command tests: a real database in a temp folder, the states
// the commands look up (db, session, root), the dispatcher behind a fake shell,
// and the few reads and writes tests make around a call.
class CommandTest : public ::testing::Test {
 protected:
  CommandTest();

  Reply call(const std::string& name, const ipc::json& args = ipc::json::object()) { return h.call(name, args); }
  sqlite3* conn() const { return t.conn(); }
  void exec(const std::string& sql);
  void set(std::string_view key, std::string_view value);
  std::optional<std::string> setting(std::string_view key);
  int64_t count(const std::string& sql);
  std::string text(const std::string& sql);  // the first column of the first row, "<no row>" when none

  // Adds a counter user as the owner's form would (the first one added is the
  // owner, whatever `perms` say) and answers its id; nobody is logged in.
  int64_t add_user(const std::string& name, const Perms& perms, const std::string& pin,
                   const std::string& staff_phone = "");
  // Logs in a user with these rights, adding the owner (PIN 1111) first when
  // there is none; the owner preset logs in the owner. Answers the user's id.
  int64_t act_as(const Perms& perms);

  // Runs the call while a WriteFault(table, op, pass) stands and expects it
  // refused with the fault's text and nothing kept: every table as before.
  void expect_nothing_kept(const std::string& name, const ipc::json& args, const std::string& table,
                           const std::string& op = "INSERT", int pass = 0);

  TestDb t;
  fs::path root = t.dir / "root";
  std::shared_ptr<CounterSession> session = std::make_shared<CounterSession>();
  States states;
  Harness h{states};
};

// Parses a reply's JSON text.
inline ipc::json body(const Reply& r) { return ipc::json::parse(r.json); }

// The body of an answer that must have succeeded.
inline ipc::json ok_body(const Reply& r) {
  EXPECT_TRUE(r.ok) << r.json;
  return body(r);
}

// The message of an answer that must have failed.
inline std::string error_message(const Reply& r) {
  EXPECT_FALSE(r.ok) << r.json;
  auto b = body(r);
  return b.is_object() ? b.value("message", "") : b.dump();
}

// How long a test waits for what another thread or process does: enough
// for a machine whose other cores are all busy. A wait that holds ends at once.
inline constexpr std::chrono::milliseconds kWait{60'000};

// Looks every few milliseconds until `done` holds (true) or `bound` has passed (false).
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound = kWait) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tv::test
