// Read-only connections beside the main one. A long read (a report over a
// period, a list over every customer, the bill chain's walk) takes one with a
// read transaction open: it sees the shop as it was when it began and never
// holds `Db`'s lock, so the counter's commands do not wait behind it.
//
// Long reads take turns, one at a time: a snapshot held keeps the
// write-ahead log from starting over, so between turns the log is folded
// into the database and starts over before the next begins. A read run
// through long_read is started over on a new snapshot rather than let the
// log pass its hard bound. A checkpointer
// of their own does that folding beside the counter; the main connection
// does only the little left when the log passes SQLite's usual mark. Once
// the long reads have rested a while, the readers' caches and the freed heap
// go back to the system; once the counter's writes have, its freed heap.
//
// Owns no table. A reader never writes: its file is opened read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include <sqlite3.h>

#include "base/error.h"
#include "db/mod.h"

namespace tv {

struct ReaderPool;

// Opens the existing database at `path` read-only with the key, with the
// connection settings its reads need (the sum() of db/sql_sum.h among
// them). The main connection must have migrated it.
Result<sqlite3*> open_db_reader(const std::filesystem::path& path, std::span<const uint8_t, 32> key);
// The same read-write, for checkpoints only: it never waits for a lock.
Result<sqlite3*> open_db_checkpointer(const std::filesystem::path& path, std::span<const uint8_t, 32> key);

// The write-ahead log's bound: it starts over at this size (the main
// connection's journal_size_limit) and is above it only while a long read
// keeps it, by what is written meanwhile.
inline constexpr int64_t kLogBoundBytes = 16 << 20;
// The most it ever grows to beside a long read run through long_read.
inline constexpr int64_t kLogMostBytes = 128 << 20;

// Gives `db` up to `count` readers on the database its main connection has
// open and migrated: the first opens now, the others when first needed; and
// the checkpointer, with a hook on the main connection's commits. Call
// during set-up, before `db` is shared.
// `log_most_bytes` replaces kLogMostBytes (for tests).
Status open_readers(Db& db, const std::filesystem::path& path, std::span<const uint8_t, 32> key,
                    std::size_t count = 3, int64_t log_most_bytes = kLogMostBytes);
// Waits until every snapshot handed out is dropped, then closes the
// checkpointer and the readers; later snapshots fall back to the main lock.
// Call before the main connection closes (~Db does), so that its close folds
// the log in and removes it.
void close_readers(Db& db);

// A connection whose statements all read one consistent state of the shop,
// until it is dropped, on the thread that took it.
class Snapshot {
 public:
  Snapshot(Snapshot&& o) noexcept;
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  ~Snapshot();
  sqlite3* conn() const { return conn_; }
  operator sqlite3*() const { return conn_; }
  // True when no readers are open and this holds the main connection's lock.
  bool on_main() const { return main_.has_value(); }
  // For reads that pass over their pages once, as the bill chain's walk
  // does: until the snapshot is dropped the reader keeps a small page cache,
  // so a walk costs no more memory for a bigger shop. The main connection
  // keeps its cache, which the counter's commands need.
  Status pass_once();

 private:
  friend Result<Snapshot> read_snapshot(Db& db);
  Snapshot(std::shared_ptr<ReaderPool> pool, std::size_t slot, sqlite3* conn, bool turn);
  explicit Snapshot(DbLock lock);
  void release();

  std::shared_ptr<ReaderPool> pool_;
  std::size_t slot_ = 0;
  std::optional<DbLock> main_;
  sqlite3* conn_ = nullptr;
  std::optional<int64_t> cache_before_;  // the reader's cache_size, set back on release
  bool turn_ = false;                    // holds the long reads' turn
};

// A free reader with its read transaction begun, once it is this long
// read's turn (a thread holding a snapshot already takes another at once).
// Without open readers: the main connection under its lock, as lock_db. Invalid "database is busy, try again" while `Db` is poisoned,
// which it reads under the lock, held for no longer than that.
Result<Snapshot> read_snapshot(Db& db);

// One run of a long read on this thread, for long_read below.
class ReadRun {
 public:
  explicit ReadRun(bool last);
  ~ReadRun();
  ReadRun(const ReadRun&) = delete;
  ReadRun& operator=(const ReadRun&) = delete;
  // False inside another run: that one starts over.
  bool outer() const { return outer_; }
  // Its turn was given up part-way: what it read is not all of one state.
  bool cut() const;

 private:
  bool outer_ = false;
};

inline constexpr int kMostReadRuns = 3;

// Runs `read`, which takes its snapshots with read_snapshot (or the gates of
// users/snapshot_gate.h) and never writes, so that the log stays within its
// hard bound while each run still sees one state of the shop: once the log
// passes five eighths of the bound beside a run's turn, the run's
// statements fail at their next step, and `read` runs again from its start
// on a new snapshot, after the log has started over. The last of
// kMostReadRuns is not cut: the counter's commits wait near the bound until
// it ends.
template <class F>
auto long_read(F&& read) -> decltype(read()) {
  for (int run_no = 1;; ++run_no) {
    ReadRun run(run_no == kMostReadRuns);
    auto answer = read();
    if (!run.outer() || !run.cut() || run_no == kMostReadRuns) return answer;
  }
}

}  // namespace tv
