#include "db/sqlite.h"

namespace tv {

AppError sqlite_error(sqlite3* conn) {
  return AppError::db(conn ? sqlite3_errmsg(conn) : "out of memory");
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    sqlite3_finalize(s_);
    conn_ = o.conn_;
    s_ = o.s_;
    bind_rc_ = o.bind_rc_;
    o.s_ = nullptr;
  }
  return *this;
}

Stmt::~Stmt() { sqlite3_finalize(s_); }

Result<Stmt> Stmt::prepare(sqlite3* conn, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return sqlite_error(conn);
  }
  return Stmt(conn, s);
}

namespace {
int keep_first(int old_rc, int rc) { return old_rc != SQLITE_OK ? old_rc : rc; }
}  // namespace

Stmt& Stmt::bind(int i, int64_t v) {
  bind_rc_ = keep_first(bind_rc_, sqlite3_bind_int64(s_, i, v));
  return *this;
}
Stmt& Stmt::bind(int i, double v) {
  bind_rc_ = keep_first(bind_rc_, sqlite3_bind_double(s_, i, v));
  return *this;
}
Stmt& Stmt::bind(int i, std::string_view v) {
  bind_rc_ = keep_first(bind_rc_, sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Stmt& Stmt::bind_null(int i) {
  bind_rc_ = keep_first(bind_rc_, sqlite3_bind_null(s_, i));
  return *this;
}
Stmt& Stmt::bind_blob(int i, const void* data, size_t n) {
  bind_rc_ = keep_first(bind_rc_, sqlite3_bind_blob64(s_, i, data, n, SQLITE_TRANSIENT));
  return *this;
}

Result<bool> Stmt::step() {
  if (bind_rc_ != SQLITE_OK) return AppError::db(sqlite3_errstr(bind_rc_));
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return sqlite_error(conn_);
}

Status Stmt::exec() {
  for (;;) {
    TV_TRY(bool row, step());
    if (!row) return {};
  }
}

Status Stmt::reset() {
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
  bind_rc_ = SQLITE_OK;
  return {};
}

std::string Stmt::col_text(int c) const {
  const unsigned char* t = sqlite3_column_text(s_, c);
  if (!t) return {};
  return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, c)));
}

std::optional<std::string> Stmt::col_text_opt(int c) const {
  if (col_null(c)) return std::nullopt;
  return col_text(c);
}

std::optional<int64_t> Stmt::col_int_opt(int c) const {
  if (col_null(c)) return std::nullopt;
  return col_int(c);
}

std::vector<uint8_t> Stmt::col_blob(int c) const {
  auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s_, c));
  int n = sqlite3_column_bytes(s_, c);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
}

Status exec_batch(sqlite3* conn, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(conn, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(conn);
    sqlite3_free(err);
    return AppError::db(msg);
  }
  return {};
}

Result<int64_t> query_int(sqlite3* conn, std::string_view sql) {
  TV_TRY(Stmt s, Stmt::prepare(conn, sql));
  TV_TRY(bool row, s.step());
  if (!row) return AppError::db("query returned no rows");
  return s.col_int(0);
}

Result<Tx> Tx::begin(sqlite3* conn) {
  // A second BEGIN would fail anyway; say which fault it is.
  if (!sqlite3_get_autocommit(conn)) return AppError::db("a transaction is already open on this connection");
  TV_CHECK(exec_batch(conn, "BEGIN IMMEDIATE"));
  return Tx(conn);
}

Tx::~Tx() {
  if (conn_) sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Status Tx::commit() {
  auto st = exec_batch(conn_, "COMMIT");
  if (st) conn_ = nullptr;
  return st;
}

}  // namespace tv
