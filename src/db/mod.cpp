#include "db/mod.h"

#include <exception>

#include "base/text.h"
#include "db/snapshot.h"
#include "db/sql_sum.h"
#include "platform/clock.h"

namespace tv {

Db::~Db() {
  close_readers(*this);
  sqlite3_close_v2(conn);
}

DbLock::DbLock(Db& db, std::unique_lock<FairMutex> lk)
    : db_(&db), lk_(std::move(lk)), exceptions_at_entry_(std::uncaught_exceptions()) {}

DbLock::DbLock(DbLock&& o) noexcept
    : db_(o.db_), lk_(std::move(o.lk_)), exceptions_at_entry_(o.exceptions_at_entry_) {}

DbLock::~DbLock() {
  if (lk_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) db_->poisoned = true;
}

Result<DbLock> lock_db(Db& db) {
  std::unique_lock lk(db.mutex);
  if (db.poisoned) return AppError::invalid(kBusy);
  return DbLock(db, std::move(lk));
}

namespace {

std::string key_pragma(std::span<const uint8_t, 32> key) {
  // x'…' inside an SQL literal: quotes doubled
  return "PRAGMA key = 'x''" + to_hex(key, true) + "'''";
}

// Keys the connection and reads a page, so a wrong key fails here.
Status apply_key(sqlite3* conn, std::span<const uint8_t, 32> key) {
  // Before the probe, so a file locked by another process waits and then
  // reports busy instead of passing for a wrong key.
  if (sqlite3_busy_timeout(conn, 5000) != SQLITE_OK) return sqlite_error(conn);
  std::string pragma = key_pragma(key);
  auto keyed = exec_batch(conn, pragma.c_str());
  if (!keyed) return keyed.error();

  sqlite3_stmt* probe = nullptr;
  int rc = sqlite3_prepare_v2(conn, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (rc != SQLITE_ROW) {
    int code = sqlite3_extended_errcode(conn) & 0xff;
    // Only a page that does not decrypt is a key problem; a folder or file
    // that can't be opened or written is reported as what it is.
    if (code == SQLITE_NOTADB) return AppError::vault("database can't be opened with this key");
    return sqlite_error(conn);
  }
  return {};
}

// What every connection's reads need.
Status read_settings(sqlite3* conn) {
  TV_CHECK(install_sum(conn));
  return exec_batch(conn,
                    "PRAGMA temp_store = 'MEMORY';"
                    // Every page read decrypts; 32 MiB holds a large catalogue's
                    // hot pages, so searching and scanning stay fast.
                    "PRAGMA cache_size = -32768;");
}

Result<sqlite3*> configure(sqlite3* conn, std::span<const uint8_t, 32> key) {
  TV_CHECK(apply_key(conn, key));
  if (sqlite3_db_readonly(conn, "main") == 1) return AppError::db("the database file can't be written");
  TV_CHECK(read_settings(conn));
  TV_CHECK(exec_batch(conn,
                      "PRAGMA journal_mode = 'WAL';"
                      "PRAGMA synchronous = 'NORMAL';"
                      // Once the log starts over, its file is cut back to this.
                      "PRAGMA journal_size_limit = 16777216;"
                      "PRAGMA foreign_keys = 'OFF';"));
  TV_CHECK(run_migrations(conn, MIGRATIONS));
  return conn;
}

Result<sqlite3*> open_with(const std::filesystem::path& path, int flags, std::span<const uint8_t, 32> key,
                           Result<sqlite3*> (*setup)(sqlite3*, std::span<const uint8_t, 32>)) {
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(path.c_str(), &conn, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    AppError err = sqlite_error(conn);
    sqlite3_close_v2(conn);
    return err;
  }
  auto r = setup(conn, key);
  if (!r) {
    // A refused open leaves the files as it found them: no checkpoint of
    // the write-ahead log into the database on the way out.
    sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(conn);
  }
  return r;
}

}  // namespace

Result<sqlite3*> open_db(const std::filesystem::path& path, std::span<const uint8_t, 32> key) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, key, configure);
}

// Declared in db/snapshot.h: it shares the keying above.
Result<sqlite3*> open_db_reader(const std::filesystem::path& path, std::span<const uint8_t, 32> key) {
  return open_with(path, SQLITE_OPEN_READONLY, key, [](sqlite3* conn, std::span<const uint8_t, 32> k) -> Result<sqlite3*> {
    TV_CHECK(apply_key(conn, k));
    TV_CHECK(read_settings(conn));
    return conn;
  });
}

// Declared in db/snapshot.h: it shares the keying above.
Result<sqlite3*> open_db_checkpointer(const std::filesystem::path& path, std::span<const uint8_t, 32> key) {
  return open_with(path, SQLITE_OPEN_READWRITE, key, [](sqlite3* conn, std::span<const uint8_t, 32> k) -> Result<sqlite3*> {
    TV_CHECK(apply_key(conn, k));
    // A checkpoint reads no pages through the cache; it never waits for a
    // writer or a reader either, so nobody waits for it.
    TV_CHECK(exec_batch(conn, "PRAGMA synchronous = 'NORMAL'; PRAGMA cache_size = -256;"));
    if (sqlite3_busy_timeout(conn, 0) != SQLITE_OK) return sqlite_error(conn);
    return conn;
  });
}

Result<int64_t> schema_version(sqlite3* conn) { return query_int(conn, "PRAGMA user_version"); }

Status run_migrations(sqlite3* conn, std::span<const std::string_view> migrations) {
  TV_TRY(int64_t stored, schema_version(conn));
  for (size_t i = 0; i < migrations.size(); ++i) {
    const int64_t v = static_cast<int64_t>(i) + 1;
    if (v <= stored) continue;
    TV_TRY(Tx tx, Tx::begin(conn));
    std::string batch(migrations[i]);
    TV_CHECK(exec_batch(conn, batch.c_str()));
    TV_CHECK(exec_batch(conn, ("PRAGMA user_version = " + std::to_string(v)).c_str()));
    TV_CHECK(tx.commit());
  }
  return {};
}

}  // namespace tv
