// Shared fixtures: temp folders, a real encrypted database, a fake shell,
// and a synchronous way to call commands.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/vault.h"
#include "db/mod.h"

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

}  // namespace tv::test
