#include "db/sqlite.h"

#include <list>
#include <mutex>
#include <unordered_map>

namespace tv {

AppError sqlite_error(sqlite3* conn) {
  AppError e = AppError::db(conn ? sqlite3_errmsg(conn) : "out of memory");
  if (conn) e.sqlite_code = sqlite3_extended_errcode(conn);
  return e;
}

namespace {

// The parked statements of one connection, most recently parked first.
struct Parked {
  std::list<std::pair<std::string, sqlite3_stmt*>> lru;
  std::unordered_map<std::string_view, decltype(lru)::iterator> by_sql;
};

// Enough for every statement a command runs, so a busy command does not push
// out its own statements; a compiled statement is a few kB.
constexpr size_t kParkedPerConnection = 96;

// One lock for every connection's list: it is held only to move a pointer,
// never across a call into SQLite (whose connection mutex the close
// callback already holds).
std::mutex g_parked_mu;
// Never destroyed: a connection may close during static destruction.
auto& g_parked = *new std::unordered_map<sqlite3*, Parked>();

void finalize_all(const std::vector<sqlite3_stmt*>& v) {
  for (auto* s : v) sqlite3_finalize(s);
}

// A closing connection finalizes what it has parked first, so that
// sqlite3_close finds no statement left open.
int on_trace(unsigned type, void*, void* p, void*) {
  if (type != SQLITE_TRACE_CLOSE) return 0;
  std::vector<sqlite3_stmt*> drop;
  {
    std::lock_guard lk(g_parked_mu);
    auto it = g_parked.find(static_cast<sqlite3*>(p));
    if (it == g_parked.end()) return 0;
    for (auto& e : it->second.lru) drop.push_back(e.second);
    g_parked.erase(it);
  }
  finalize_all(drop);
  return 0;
}

sqlite3_stmt* take_parked(sqlite3* conn, std::string_view sql) {
  std::lock_guard lk(g_parked_mu);
  auto it = g_parked.find(conn);
  if (it == g_parked.end()) return nullptr;
  auto& p = it->second;
  auto hit = p.by_sql.find(sql);
  if (hit == p.by_sql.end()) return nullptr;
  auto node = hit->second;
  p.by_sql.erase(hit);
  sqlite3_stmt* s = node->second;
  p.lru.erase(node);
  return s;
}

// Makes sure the connection has a list and will empty it when it closes.
void watch_connection(sqlite3* conn) {
  {
    std::lock_guard lk(g_parked_mu);
    if (g_parked.count(conn)) return;
  }
  sqlite3_trace_v2(conn, SQLITE_TRACE_CLOSE, on_trace, nullptr);
  std::lock_guard lk(g_parked_mu);
  g_parked.try_emplace(conn);
}

// Parks a reset statement; finalizes it when the connection has no list (it
// is closing) or already holds one of the same text.
void park(sqlite3* conn, sqlite3_stmt* s) {
  std::vector<sqlite3_stmt*> drop;
  {
    std::lock_guard lk(g_parked_mu);
    auto it = g_parked.find(conn);
    const char* text = sqlite3_sql(s);
    if (it == g_parked.end() || !text || it->second.by_sql.count(text)) {
      drop.push_back(s);
    } else {
      auto& p = it->second;
      p.lru.emplace_front(text, s);
      p.by_sql.emplace(p.lru.front().first, p.lru.begin());
      while (p.lru.size() > kParkedPerConnection) {
        drop.push_back(p.lru.back().second);
        p.by_sql.erase(p.lru.back().first);
        p.lru.pop_back();
      }
    }
  }
  finalize_all(drop);
}

}  // namespace

void Stmt::release() {
  if (!s_) return;
  if (parkable_) {
    // A statement is parked clean: no rows half read, no values bound.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    park(conn_, s_);
  } else {
    sqlite3_finalize(s_);
  }
  s_ = nullptr;
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    release();
    conn_ = o.conn_;
    s_ = o.s_;
    bind_rc_ = o.bind_rc_;
    parkable_ = o.parkable_;
    o.s_ = nullptr;
  }
  return *this;
}

Stmt::~Stmt() { release(); }

Result<Stmt> Stmt::prepare(sqlite3* conn, std::string_view sql) {
  if (sqlite3_stmt* s = take_parked(conn, sql)) return Stmt(conn, s, true);
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &s, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return sqlite_error(conn);
  }
  const bool whole = s && tail == sql.data() + sql.size();
  if (whole) watch_connection(conn);
  return Stmt(conn, s, whole);
}

size_t Stmt::parked(sqlite3* conn) {
  std::lock_guard lk(g_parked_mu);
  auto it = g_parked.find(conn);
  return it == g_parked.end() ? 0 : it->second.lru.size();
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

Result<bool> Stmt::step() {
  if (bind_rc_ != SQLITE_OK) return AppError::db(sqlite3_errstr(bind_rc_));
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset at once: a failed statement holds no lock or read snapshot while
  // the caller unwinds, and goes back to the cache clean.
  AppError e = sqlite_error(conn_);
  sqlite3_reset(s_);
  return e;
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

std::string json_ids(std::span<const int64_t> ids) {
  std::string out = "[";
  for (int64_t id : ids) out += (out.size() > 1 ? "," : "") + std::to_string(id);
  return out + "]";
}

Status exec_batch(sqlite3* conn, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(conn, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(conn);
    sqlite3_free(err);
    AppError e = AppError::db(msg);
    e.sqlite_code = sqlite3_extended_errcode(conn);
    return e;
  }
  return {};
}

Result<int64_t> query_int(sqlite3* conn, std::string_view sql) {
  TV_TRY(Stmt s, Stmt::prepare(conn, sql));
  TV_TRY(bool row, s.step());
  if (!row) return AppError::db("query returned no rows");
  return s.col_int(0);
}

Result<int64_t> next_row_id(sqlite3* conn, std::string_view table) {
  TV_TRY(Stmt s, Stmt::prepare(conn, "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                                     "COALESCE((SELECT MAX(id) FROM " + std::string(table) + "), 0)) + 1"));
  s.bind(1, table);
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

ReadSnapshot::ReadSnapshot(sqlite3* conn) {
  if (sqlite3_get_autocommit(conn) && sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) conn_ = conn;
}

ReadSnapshot::~ReadSnapshot() {
  if (conn_ && sqlite3_exec(conn_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace tv
