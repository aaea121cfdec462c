#include "db/snapshot.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "platform/priority.h"

namespace tv {

// Readers open as they are first needed, so a start or a shop that never
// runs a long read pays for one only.
struct ReaderPool {
  std::filesystem::path path;
  std::array<uint8_t, 32> key{};
  std::mutex mu;
  std::condition_variable changed;
  std::vector<sqlite3*> conns;  // guarded by mu; nullptr: not opened yet
  std::vector<bool> taken;      // guarded by mu
  bool closed = false;          // guarded by mu
};

namespace {

// The readers of each open `Db`, kept beside it so that `Db` stays as it is.
std::mutex g_pools_mu;
std::unordered_map<const Db*, std::shared_ptr<ReaderPool>>& pools() {
  static auto& m = *new std::unordered_map<const Db*, std::shared_ptr<ReaderPool>>();
  return m;
}

std::shared_ptr<ReaderPool> pool_of(const Db& db) {
  std::lock_guard lk(g_pools_mu);
  auto it = pools().find(&db);
  return it == pools().end() ? nullptr : it->second;
}

}  // namespace

Status open_readers(Db& db, const std::filesystem::path& path, std::span<const uint8_t, 32> key,
                    std::size_t count) {
  auto pool = std::make_shared<ReaderPool>();
  pool->path = path;
  std::copy(key.begin(), key.end(), pool->key.begin());
  // The first opens now, so a file that can't be read this way fails the start.
  TV_TRY(sqlite3 * first, open_db_reader(path, key));
  pool->conns.assign(std::max<std::size_t>(count, 1), nullptr);
  pool->conns[0] = first;
  pool->taken.assign(pool->conns.size(), false);
  std::lock_guard lk(g_pools_mu);
  pools()[&db] = std::move(pool);
  return {};
}

void close_readers(Db& db) {
  std::shared_ptr<ReaderPool> pool;
  {
    std::lock_guard lk(g_pools_mu);
    auto it = pools().find(&db);
    if (it == pools().end()) return;
    pool = std::move(it->second);
    pools().erase(it);
  }
  std::unique_lock lk(pool->mu);
  pool->closed = true;
  pool->changed.notify_all();
  pool->changed.wait(lk, [&] { return std::none_of(pool->taken.begin(), pool->taken.end(), [](bool t) { return t; }); });
  for (sqlite3* c : pool->conns) sqlite3_close_v2(c);
  pool->conns.clear();
  pool->taken.clear();
}

Snapshot::Snapshot(std::shared_ptr<ReaderPool> pool, std::size_t slot, sqlite3* conn)
    : pool_(std::move(pool)), slot_(slot), conn_(conn) {}

Snapshot::Snapshot(DbLock lock) : main_(std::move(lock)) { conn_ = main_->conn(); }

Snapshot::Snapshot(Snapshot&& o) noexcept
    : pool_(std::move(o.pool_)),
      slot_(o.slot_),
      main_(std::move(o.main_)),
      conn_(o.conn_),
      cache_before_(std::exchange(o.cache_before_, std::nullopt)) {
  o.main_.reset();
  o.conn_ = nullptr;
}

Snapshot::~Snapshot() { release(); }

// A page is read once per pass, so a few hundred hold the b-trees' upper
// levels and the pages under way; more would only fill with pages passed.
constexpr const char* kOnePassCache = "PRAGMA cache_size = -1024";

Status Snapshot::pass_once() {
  if (!pool_ || cache_before_) return {};
  TV_TRY(int64_t before, query_int(conn_, "PRAGMA cache_size"));
  TV_CHECK(exec_batch(conn_, kOnePassCache));
  cache_before_ = before;
  return {};
}

void Snapshot::release() {
  if (!pool_) return;
  if (sqlite3_exec(conn_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (cache_before_) {
    // Failing, the reader keeps the small cache: slower for a later long read, never wrong.
    (void)exec_batch(conn_, ("PRAGMA cache_size = " + std::to_string(*cache_before_)).c_str());
    cache_before_.reset();
  }
  {
    std::lock_guard lk(pool_->mu);
    pool_->taken[slot_] = false;
  }
  pool_->changed.notify_all();
  pool_.reset();
}

namespace {

// A deferred BEGIN takes its snapshot at the first read, so one is made here.
Status begin_read(sqlite3* conn) {
  TV_CHECK(exec_batch(conn, "BEGIN"));
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT count(*) FROM sqlite_master"));
  TV_TRY(bool row, st.step());
  (void)row;
  return {};
}

}  // namespace

Result<Snapshot> read_snapshot(Db& db) {
  if (std::shared_ptr<ReaderPool> pool = pool_of(db)) {
    { TV_TRY(DbLock gate, lock_db(db)); }
    std::unique_lock lk(pool->mu);
    // An opened reader before one still to open.
    auto free_slot = [&] {
      std::size_t pick = pool->taken.size();
      for (std::size_t i = 0; i < pool->taken.size(); ++i) {
        if (pool->taken[i]) continue;
        if (pool->conns[i]) return i;
        if (pick == pool->taken.size()) pick = i;
      }
      return pick;
    };
    pool->changed.wait(lk, [&] { return pool->closed || free_slot() < pool->taken.size(); });
    if (!pool->closed) {
      const std::size_t slot = free_slot();
      pool->taken[slot] = true;
      sqlite3* conn = pool->conns[slot];
      lk.unlock();
      if (!conn) {
        auto opened = open_db_reader(pool->path, pool->key);
        lk.lock();
        if (opened) pool->conns[slot] = conn = *opened;
        else pool->taken[slot] = false;
        lk.unlock();
        if (!opened) {
          pool->changed.notify_all();
          return opened.error();
        }
      }
      Snapshot snap(std::move(pool), slot, conn);
      TV_CHECK(begin_read(conn));
      // Only on a reader: with the main connection's lock held, a lowered
      // thread would keep the counter waiting.
      platform::lower_for_long_read();
      return snap;
    }
  }
  TV_TRY(DbLock lock, lock_db(db));
  return Snapshot(std::move(lock));
}

}  // namespace tv
