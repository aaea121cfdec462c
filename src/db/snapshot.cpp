#include "db/snapshot.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "platform/priority.h"

namespace tv {

namespace {

using Steady = std::chrono::steady_clock;

// SQLite's own mark for a checkpoint on commit: past it the main connection
// folds in what the checkpointer has not yet, so that its next write starts
// the log over.
constexpr int kWriterFrames = 1000;
// The most the main connection folds in itself: past it the checkpointer
// still has the rest to do (after a long read, what it held back).
constexpr int kWriterMostFrames = 1024;
// Past this the checkpointer folds the log in beside the counter.
constexpr int kCheckpointerFrames = 256;
// The longest a long read waits, between turns, for the log to start over
// (the checkpointer folding in what the last one held back); it waits only
// while the counter keeps writing. A limit only against a fault: a read
// let in before, over a long log, would let it grow again from there.
constexpr auto kMostHold = std::chrono::seconds(10);
constexpr auto kWriterResting = std::chrono::milliseconds(50);
// This long after a long read, what its thread freed is given back to the
// system; resting this long, the readers' caches too.
constexpr auto kAfterRead = std::chrono::milliseconds(100);
constexpr auto kReadsResting = std::chrono::seconds(2);
constexpr auto kKeeperTick = std::chrono::milliseconds(250);
constexpr auto kKeeperRest = std::chrono::milliseconds(25);

int64_t ticks_now() { return Steady::now().time_since_epoch().count(); }

// Turns held by long reads on this thread: a read that takes a second
// snapshot inside its first does not wait for its own turn to end.
thread_local int t_turns = 0;

// The long_read run under way on this thread, if any.
struct RunState {
  bool active = false;
  bool last = false;
  bool cut = false;  // its turn's statements were made to fail
};
thread_local RunState t_run;

// A reader's statements look for a cut this often (virtual machine steps):
// a row or two apart.
constexpr int kProgressSteps = 100;

}  // namespace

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
  bool turn_taken = false;      // guarded by mu
  // Set as a turn ends over a long log: the next waits for it to start over.
  std::optional<Steady::time_point> hold_since;  // guarded by mu
  std::optional<Steady::time_point> reads_ended;  // guarded by mu; unset while a turn is taken
  Steady::time_point turn_ended;                  // guarded by mu
  bool memory_back = true;                        // guarded by mu
  bool heap_back = true;                          // guarded by mu

  // Written by the main connection's commit hook, under `Db`'s lock.
  std::atomic<int> log_frames{0};
  std::atomic<int64_t> last_commit{0};  // steady ticks
  // The frames of the log folded in by the checkpointer's last round.
  std::atomic<int> folded_frames{0};
  // The counter has written since the heap was last given back.
  std::atomic<bool> wrote{false};

  // A frame's bytes in the log, and the log's marks for the turn's read: a
  // run that may start over is cut at the first; at the second the
  // counter's commits wait for a last run, which is not cut, and else fold
  // the log in themselves, so that it starts over within the bound.
  int64_t frame_bytes = 4096 + 24;
  int64_t cut_bytes = kLogMostBytes / 8 * 5;
  int64_t wait_bytes = kLogMostBytes / 8 * 7;
  enum RunKind { kPlain, kMayCut, kLast };
  std::atomic<int> run_kind{kPlain};     // the turn's read
  std::atomic<bool> cut{false};          // the turn's statements are to fail
  std::atomic<bool> interrupted{false};  // and one did

  // The checkpointer.
  sqlite3* checkpointer = nullptr;
  std::mutex keeper_mu;
  std::condition_variable keeper_cv;
  bool keeper_poked = false;  // guarded by keeper_mu
  bool keeper_stop = false;   // guarded by keeper_mu
  std::thread keeper;

  void poke() {
    {
      std::lock_guard lk(keeper_mu);
      keeper_poked = true;
    }
    keeper_cv.notify_one();
  }
  bool writer_resting() const {
    return Steady::now() - Steady::time_point(Steady::duration(last_commit.load())) >= kWriterResting;
  }
  // Whether the next long read waits for the log to start over. Under mu.
  bool holding() {
    if (!hold_since) return false;
    if (log_frames.load() < kWriterFrames || writer_resting() || Steady::now() - *hold_since >= kMostHold)
      hold_since.reset();
    return hold_since.has_value();
  }
  void keep_log(bool poked);
  // On a commit under `Db`'s lock: the last run of a long read ends before
  // the log grows on; a limit only against a fault.
  void wait_for_last_run() {
    std::unique_lock lk(mu);
    changed.wait_for(lk, kMostHold, [&] { return closed || run_kind.load() != kLast; });
  }
};

namespace {

// On the main connection after each commit, under `Db`'s lock.
int on_commit(void* arg, sqlite3* conn, const char* name, int frames) {
  auto* pool = static_cast<ReaderPool*>(arg);
  const int before = pool->log_frames.exchange(frames);
  pool->last_commit = ticks_now();
  pool->wrote = true;
  const int64_t log_bytes = static_cast<int64_t>(frames) * pool->frame_bytes;
  const int kind = pool->run_kind.load();
  if (kind == ReaderPool::kMayCut && log_bytes >= pool->cut_bytes) pool->cut = true;
  else if (kind == ReaderPool::kLast && log_bytes >= pool->wait_bytes) pool->wait_for_last_run();
  if (frames < before) {  // the log started over: a held read may go
    pool->folded_frames = 0;
    pool->changed.notify_all();
  }
  if (frames >= kWriterFrames && log_bytes >= pool->wait_bytes) {
    // Near the bound, which only a flood of writes reaches: the writer folds
    // in all no snapshot still reads before it goes on, waiting for a round
    // of the checkpointer under way (a limit only against a fault).
    const auto until = Steady::now() + std::chrono::seconds(2);
    int in_log = 0, folded = 0;
    while (sqlite3_wal_checkpoint_v2(conn, name, SQLITE_CHECKPOINT_PASSIVE, &in_log, &folded) == SQLITE_BUSY &&
           Steady::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool->last_commit = ticks_now();  // a long fold is no rest
  } else if (frames >= kWriterFrames && frames - pool->folded_frames.load() <= kWriterMostFrames) {
    // Passive: it waits for no reader nor the checkpointer, and copies the
    // few frames the checkpointer has not yet, so the next write starts the
    // log over.
    (void)sqlite3_wal_checkpoint_v2(conn, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (frames >= kCheckpointerFrames) {
    pool->poke();
  }
  return SQLITE_OK;
}

// On a reader's statements: fails them once the turn's read is cut.
int on_progress(void* arg) {
  auto* pool = static_cast<ReaderPool*>(arg);
  if (!pool->cut.load(std::memory_order_relaxed)) return 0;
  pool->interrupted = true;
  return 1;
}

std::uintmax_t log_file_bytes(const std::filesystem::path& db_path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(db_path.string() + "-wal", ec);
  return ec ? 0 : n;
}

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

// The checkpointer's round: called when poked and every tick.
void ReaderPool::keep_log(bool poked) {
  int in_log = -1, folded = -1;
  // Folds in what no snapshot still reads; never waits for anyone.
  if (poked || log_file_bytes(path) > static_cast<std::uintmax_t>(kLogBoundBytes)) {
    (void)sqlite3_wal_checkpoint_v2(checkpointer, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &folded);
    if (folded >= 0) folded_frames = folded;
  }
  bool reads_resting = false, give_back = false, trim = false;
  std::vector<sqlite3*> opened;
  {
    std::lock_guard lk(mu);
    if (!heap_back && Steady::now() - turn_ended >= kAfterRead) trim = heap_back = true;
    // The counter's own threads free what they took too, each in a heap
    // of its own: given back once its writes have rested a while.
    if (Steady::now() - Steady::time_point(Steady::duration(last_commit.load())) >= kReadsResting &&
        wrote.exchange(false))
      trim = true;
    reads_resting = !turn_taken && !closed;
    if (reads_resting && !memory_back && reads_ended && Steady::now() - *reads_ended >= kReadsResting) {
      // The turn is held meanwhile, so no read starts on a reader whose cache goes.
      give_back = memory_back = turn_taken = true;
      for (sqlite3* c : conns)
        if (c) opened.push_back(c);
    }
  }
  // No long read and no write for a while, the log longer than its bound:
  // only the counter's next write would start it over, so it is emptied
  // here while nobody else writes.
  if (reads_resting && writer_resting() && in_log >= 0 && in_log == folded &&
      log_file_bytes(path) > static_cast<std::uintmax_t>(kLogBoundBytes))
    (void)sqlite3_wal_checkpoint_v2(checkpointer, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  // A long read's thread frees most of what it took in the middle of its
  // heap, where the allocator keeps it; one heap after another, a busy
  // day's reads held hundreds of MiB so. Trimmed here, at the counter's
  // priority, so that no lowered thread holds a heap's lock meanwhile.
  for (sqlite3* c : opened) (void)sqlite3_db_release_memory(c);
  if (trim || give_back) (void)malloc_trim(0);
  if (!give_back) return;
  {
    std::lock_guard lk(mu);
    turn_taken = false;
  }
  changed.notify_all();
}

Status open_readers(Db& db, const std::filesystem::path& path, std::span<const uint8_t, 32> key,
                    std::size_t count, int64_t log_most_bytes) {
  auto pool = std::make_shared<ReaderPool>();
  pool->path = path;
  TV_TRY(int64_t page_bytes, query_int(db.conn, "PRAGMA page_size"));
  pool->frame_bytes = page_bytes + 24;
  pool->cut_bytes = log_most_bytes / 8 * 5;
  pool->wait_bytes = log_most_bytes / 8 * 7;
  std::copy(key.begin(), key.end(), pool->key.begin());
  // The first opens now, so a file that can't be read this way fails the start.
  TV_TRY(sqlite3 * first, open_db_reader(path, key));
  pool->conns.assign(std::max<std::size_t>(count, 1), nullptr);
  pool->conns[0] = first;
  sqlite3_progress_handler(first, kProgressSteps, on_progress, pool.get());
  pool->taken.assign(pool->conns.size(), false);
  auto checkpointer = open_db_checkpointer(path, key);
  if (!checkpointer) {
    sqlite3_close_v2(first);
    return checkpointer.error();
  }
  pool->checkpointer = *checkpointer;
  // The log is folded in by the checkpointer and the hook, not by SQLite's
  // own checkpoint on every commit past its mark (which this replaces).
  sqlite3_wal_hook(db.conn, on_commit, pool.get());
  pool->keeper = std::thread([p = pool.get()] {
    std::unique_lock lk(p->keeper_mu);
    while (!p->keeper_stop) {
      p->keeper_cv.wait_for(lk, kKeeperTick, [&] { return p->keeper_poked || p->keeper_stop; });
      if (p->keeper_stop) break;
      const bool poked = std::exchange(p->keeper_poked, false);
      lk.unlock();
      p->keep_log(poked);
      // Each round that folds frames in syncs the files twice: a few a
      // second are enough, and leave the disk to the counter's writes,
      // unless the log is past the main connection's mark and must catch up.
      if (p->log_frames.load() < kWriterFrames) std::this_thread::sleep_for(kKeeperRest);
      lk.lock();
    }
  });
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
  {
    std::lock_guard lk(pool->keeper_mu);
    pool->keeper_stop = true;
  }
  pool->keeper_cv.notify_one();
  pool->keeper.join();
  {
    // No commit runs the hook while it goes.
    std::lock_guard lk(db.mutex);
    if (db.conn) sqlite3_wal_hook(db.conn, nullptr, nullptr);
  }
  sqlite3_close_v2(pool->checkpointer);
  std::unique_lock lk(pool->mu);
  pool->closed = true;
  pool->changed.notify_all();
  pool->changed.wait(lk, [&] { return std::none_of(pool->taken.begin(), pool->taken.end(), [](bool t) { return t; }); });
  for (sqlite3* c : pool->conns) sqlite3_close_v2(c);
  pool->conns.clear();
  pool->taken.clear();
}

Snapshot::Snapshot(std::shared_ptr<ReaderPool> pool, std::size_t slot, sqlite3* conn, bool turn)
    : pool_(std::move(pool)), slot_(slot), conn_(conn), turn_(turn) {}

Snapshot::Snapshot(DbLock lock) : main_(std::move(lock)) { conn_ = main_->conn(); }

Snapshot::Snapshot(Snapshot&& o) noexcept
    : pool_(std::move(o.pool_)),
      slot_(o.slot_),
      main_(std::move(o.main_)),
      conn_(o.conn_),
      cache_before_(std::exchange(o.cache_before_, std::nullopt)),
      turn_(std::exchange(o.turn_, false)) {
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
  if (turn_) {
    // Before the COMMIT below, which a cut would fail too.
    if (pool_->interrupted.exchange(false)) t_run.cut = true;
    pool_->cut = false;
  }
  if (sqlite3_exec(conn_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (cache_before_) {
    // Failing, the reader keeps the small cache: slower for a later long read, never wrong.
    (void)exec_batch(conn_, ("PRAGMA cache_size = " + std::to_string(*cache_before_)).c_str());
    cache_before_.reset();
  }
  bool poke = false;
  {
    std::lock_guard lk(pool_->mu);
    pool_->taken[slot_] = false;
    if (turn_) {
      --t_turns;
      pool_->turn_taken = false;
      pool_->run_kind = ReaderPool::kPlain;
      pool_->reads_ended = pool_->turn_ended = Steady::now();
      pool_->memory_back = pool_->heap_back = false;
      if (pool_->log_frames.load() >= kWriterFrames) pool_->hold_since = Steady::now();
      poke = pool_->log_frames.load() >= kCheckpointerFrames;
    }
  }
  if (poke) pool_->poke();  // the log is folded in before the next turn begins
  pool_->changed.notify_all();
  pool_.reset();
  turn_ = false;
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
    // Not inside a turn of its own: a last run's turn may have the counter's
    // commit wait for it under the lock.
    if (t_turns == 0) {
      TV_TRY(DbLock gate, lock_db(db));
    }
    std::unique_lock lk(pool->mu);
    bool turn = false;
    if (t_turns == 0) {
      // Timed: a hold for the log ends by the clock too.
      while (!pool->closed && (pool->turn_taken || pool->holding()))
        pool->changed.wait_for(lk, std::chrono::milliseconds(10));
      if (!pool->closed) {
        turn = pool->turn_taken = true;
        pool->run_kind = !t_run.active ? ReaderPool::kPlain : t_run.last ? ReaderPool::kLast : ReaderPool::kMayCut;
        pool->cut = false;
        pool->interrupted = false;
        pool->reads_ended.reset();
        ++t_turns;
      }
    }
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
    if (pool->closed && turn) {
      pool->turn_taken = false;
      pool->run_kind = ReaderPool::kPlain;
      --t_turns;
    }
    if (!pool->closed) {
      const std::size_t slot = free_slot();
      pool->taken[slot] = true;
      sqlite3* conn = pool->conns[slot];
      lk.unlock();
      if (!conn) {
        auto opened = open_db_reader(pool->path, pool->key);
        lk.lock();
        if (opened) {
          pool->conns[slot] = conn = *opened;
          sqlite3_progress_handler(conn, kProgressSteps, on_progress, pool.get());
        }
        else pool->taken[slot] = false;
        if (!opened && turn) {
          pool->turn_taken = false;
          pool->run_kind = ReaderPool::kPlain;
          --t_turns;
        }
        lk.unlock();
        if (!opened) {
          pool->changed.notify_all();
          return opened.error();
        }
      }
      Snapshot snap(std::move(pool), slot, conn, turn);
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

ReadRun::ReadRun(bool last) {
  if (t_run.active) return;
  outer_ = true;
  t_run = {.active = true, .last = last, .cut = false};
}

ReadRun::~ReadRun() {
  if (outer_) t_run = {};
}

bool ReadRun::cut() const { return t_run.cut; }

}  // namespace tv
