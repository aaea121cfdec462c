// Thin RAII layer over the SQLite C API. Every statement is prepared with
// bound parameters; nothing from outside is ever pasted into SQL text.
//
// Not thread-safe on its own: callers hold the `Db` lock (db/mod.h).
//
// Statements are kept per connection: a Stmt that goes out of scope is reset
// and parked under its SQL text, and the next prepare of the same text on
// that connection takes it back instead of compiling it again. A connection
// gives up its parked statements when it closes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// The database error of the connection's last failure.
AppError sqlite_error(sqlite3* conn);

class Stmt {
 public:
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept : conn_(o.conn_), s_(o.s_), bind_rc_(o.bind_rc_), parkable_(o.parkable_) { o.s_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept;
  ~Stmt();

  static Result<Stmt> prepare(sqlite3* conn, std::string_view sql);

  // Bind by 1-based index. Chainable; errors surface at step().
  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Stmt& bind(int i, double v);
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, bool v) { return bind(i, static_cast<int64_t>(v)); }
  Stmt& bind_null(int i);
  template <class T>
  Stmt& bind(int i, const std::optional<T>& v) { return v ? bind(i, *v) : bind_null(i); }

  // true: a row is ready; false: done.
  Result<bool> step();
  // Runs to completion, ignoring rows.
  Status exec();
  Status reset();

  int64_t col_int(int c) const { return sqlite3_column_int64(s_, c); }
  double col_double(int c) const { return sqlite3_column_double(s_, c); }
  std::string col_text(int c) const;
  std::optional<std::string> col_text_opt(int c) const;
  std::optional<int64_t> col_int_opt(int c) const;
  bool col_null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }

  sqlite3_stmt* raw() const { return s_; }

  // Statements parked on `conn` (for tests and benchmarks).
  static size_t parked(sqlite3* conn);

 private:
  Stmt(sqlite3* c, sqlite3_stmt* s, bool parkable) : conn_(c), s_(s), parkable_(parkable) {}
  void release();
  sqlite3* conn_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
  int bind_rc_ = SQLITE_OK;
  // The statement's text is the whole text it was prepared from, so it can
  // be found again by that text.
  bool parkable_ = false;
};

// Runs a batch of statements with no parameters (schema, pragmas).
Status exec_batch(sqlite3* conn, const char* sql);

// Ids as one JSON array, bound for `IN (SELECT value FROM json_each(?))`.
std::string json_ids(std::span<const int64_t> ids);

// One row, one integer column; NotFound-free: a missing row is a db error.
Result<int64_t> query_int(sqlite3* conn, std::string_view sql);

// The id SQLite gives the next row of an AUTOINCREMENT table: one above the
// largest it ever gave. Call inside the transaction that inserts the row, so
// a record can be written once with what its id decides (cloud id, hash).
// `table` is a name from the code, never from outside.
Result<int64_t> next_row_id(sqlite3* conn, std::string_view table);

// A transaction that rolls back unless committed. There is one per change:
// building blocks take the caller's `Tx&` and never begin their own, and a
// begin while one is open on the connection is refused. Command bodies begin
// it on their held lock (`Tx::begin(DbLock&)` in db/mod.h).
class Tx {
 public:
  static Result<Tx> begin(sqlite3* conn);
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  Tx(Tx&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  ~Tx();
  Status commit();
  sqlite3* conn() const { return conn_; }
  operator sqlite3*() const { return conn_; }

 private:
  explicit Tx(sqlite3* c) : conn_(c) {}
  sqlite3* conn_;
};

// One read snapshot over many statements. Outside a transaction each
// statement takes and drops the read lock itself, system calls each time;
// inside one this does nothing.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(sqlite3* conn);
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot();

 private:
  sqlite3* conn_ = nullptr;
};

}  // namespace tv
