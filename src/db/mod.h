// The shop database: the one connection, its lock, opening and migrating the
// encrypted file. The settings table is db/settings.h (included here).
//
// Owns: the schema version (`PRAGMA user_version`).
// The connection is used by one thread at a time: call every function that
// takes a `sqlite3*` with `Db` locked (lock_db), or during set-up before the
// connection is shared.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "base/fair_mutex.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "db/sqlite.h"

namespace tv {

// The shared state `Db`: the connection behind one lock. A holder that threw
// while holding it leaves it poisoned until the program restarts.
struct Db {
  static constexpr const char* kStateKey = "db";
  explicit Db(sqlite3* c) : conn(c) {}
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* conn;
  // Fair, so a long job in chunks lets each waiting command in between them.
  FairMutex mutex;
  bool poisoned = false;  // guarded by mutex
};

// Holds `Db` locked for a command body. Unwinding through it by an exception
// poisons the lock: the connection may hold a half-done change.
class DbLock {
 public:
  DbLock(DbLock&& o) noexcept;
  DbLock(const DbLock&) = delete;
  DbLock& operator=(const DbLock&) = delete;
  ~DbLock();
  sqlite3* conn() const { return db_->conn; }
  operator sqlite3*() const { return db_->conn; }

 private:
  friend Result<DbLock> lock_db(Db& db);
  DbLock(Db& db, std::unique_lock<FairMutex> lk);
  Db* db_;
  std::unique_lock<FairMutex> lk_;
  int exceptions_at_entry_;
};

// Invalid "database is busy, try again" when poisoned.
Result<DbLock> lock_db(Db& db);

// Opens (creating when missing) the encrypted database at `path` with the
// 32-byte key and migrates it to kSchemaVersion.
Result<sqlite3*> open_db(const std::filesystem::path& path, std::span<const uint8_t, 32> key);

// Runs the migrations above the stored `user_version`, one transaction each.
// Takes the list so tests can run a prefix or a faulty batch.
Status run_migrations(sqlite3* conn, std::span<const std::string_view> migrations);

Result<int64_t> schema_version(sqlite3* conn);

}  // namespace tv
