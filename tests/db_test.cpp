#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "db/migrations.h"
#include "db/snapshot.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using test::TempDir;

TEST(ErrorToJson, CodesAndMessages) {
  struct Case { AppError err; const char* code; const char* message; };
  const Case cases[] = {
      {AppError::not_found(), "not_found", "not found"},
      {AppError::invalid(kBusy), "invalid", "database is busy, try again"},
      {AppError::vault("stored key has the wrong length"), "vault", "key: stored key has the wrong length"},
      {AppError::db("UNIQUE constraint failed: t.x"), "db", "database: UNIQUE constraint failed: t.x"},
      {AppError::io("No such file or directory (os error 2)"), "io", "file: No such file or directory (os error 2)"},
      {AppError::conflict("this barcode is already used"), "conflict", "this barcode is already used"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_to_json(c.err).dump(),
              std::string(R"({"code":")") + c.code + R"(","message":")" + c.message + R"("})");
  }
  EXPECT_EQ(AppError::vault("x\"y").debug(), R"(Vault("x\"y"))");
  EXPECT_EQ(AppError::not_found().debug(), "NotFound");
}

TEST(OpenDb, NewFileIsEncryptedAndMigrated) {
  TempDir dir;
  auto path = dir / "tavrelon.db";
  {
    auto conn = open_db(path, test::test_key());
    ASSERT_TRUE(conn) << conn.error().message();
    EXPECT_EQ(*schema_version(*conn), kSchemaVersion);
    ASSERT_TRUE(setting_set(*conn, "probe", "1"));
    sqlite3_close_v2(*conn);
  }
  std::ifstream f(path, std::ios::binary);
  char head[16] = {};
  f.read(head, 16);
  EXPECT_NE(std::string(head, 16), std::string("SQLite format 3\0", 16));

  auto again = open_db(path, test::test_key());
  ASSERT_TRUE(again);
  EXPECT_EQ(**setting_get(*again, "probe"), "1");
  sqlite3_close_v2(*again);
}

TEST(OpenDb, WrongKeyIsVaultErrorAndLeavesFileAlone) {
  TempDir dir;
  auto path = dir / "tavrelon.db";
  sqlite3_close_v2(*open_db(path, test::test_key(1)));
  auto before = fs::file_size(path);
  auto wrong = open_db(path, test::test_key(2));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), AppError::vault("database can't be opened with this key"));
  EXPECT_EQ(fs::file_size(path), before);
}

TEST(OpenDb, LockedFileIsBusyNotWrongKey) {
  TempDir dir;
  auto path = dir / "tavrelon.db";
  sqlite3_close_v2(*open_db(path, test::test_key()));
  // Another process holding an exclusive lock: stand in with a second
  // connection in exclusive locking mode.
  sqlite3* other = *open_db(path, test::test_key());
  ASSERT_TRUE(exec_batch(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"));
  sqlite3_busy_timeout(other, 0);
  // Shorten the wait: the probe retries for the busy timeout first.
  auto r = open_db(path, test::test_key());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Db) << r.error().message();
  sqlite3_close_v2(other);
}

TEST(OpenDb, MissingFolderIsDbError) {
  TempDir dir;
  auto r = open_db(dir / "no" / "such" / "tavrelon.db", test::test_key());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Db);
}

TEST(OpenDb, SumSaturatesInsteadOfFailingAndOtherwiseAnswersAsSqlite) {
  TempDir dir;
  auto conn = open_db(dir / "tavrelon.db", test::test_key());
  ASSERT_TRUE(conn);
  // The long reads' connections sum as the main one.
  auto reader = open_db_reader(dir / "tavrelon.db", test::test_key());
  ASSERT_TRUE(reader) << reader.error().message();
  auto answer = [&](sqlite3* c, const std::string& sql) {
    auto st = Stmt::prepare(c, "SELECT typeof(x) || ' ' || COALESCE(x, '') FROM (" + sql + ")");
    if (!st) return st.error().message();
    auto row = st->step();
    if (!row) return row.error().message();
    return st->col_text(0);
  };
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT SUM(column1) AS x FROM (VALUES (9223372036854775807), (5000))", "integer 9223372036854775807"},
      {"SELECT SUM(column1) AS x FROM (VALUES (-9223372036854775808), (-1))", "integer -9223372036854775808"},
      {"SELECT SUM(column1) AS x FROM (VALUES (9223372036854775807), (1), (-1))", "integer 9223372036854775807"},
      {"SELECT SUM(column1) AS x FROM (VALUES (1), (2.5))", "real 3.5"},
      {"SELECT SUM(column1) AS x FROM (VALUES (1), (NULL), ('4'))", "integer 5"},
      {"SELECT SUM(column1) AS x FROM (VALUES (NULL)) WHERE 0", "null "},
      {"SELECT group_concat(s) AS x FROM (SELECT SUM(column1) OVER (ORDER BY column1 ROWS 1 PRECEDING) AS s "
       "FROM (VALUES (1), (2), (3)))",
       "text 1,3,5"},
  };
  for (sqlite3* c : {*conn, *reader})
    for (const auto& [sql, want] : cases) EXPECT_EQ(answer(c, sql), want) << sql;
  sqlite3_close_v2(*reader);
  sqlite3_close_v2(*conn);
}

TEST(Migrations, FailureKeepsEarlierVersionsAndRetries) {
  TempDir dir;
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "m.db").c_str(), &conn), SQLITE_OK);
  std::vector<std::string_view> list = {"CREATE TABLE a (x);", "CREATE TABLE b (x); INSERT INTO nope VALUES (1);"};
  auto st = run_migrations(conn, list);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind, ErrorKind::Db);
  EXPECT_EQ(*schema_version(conn), 1);
  EXPECT_EQ(*query_int(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'b'"), 0);

  list[1] = "CREATE TABLE b (x);";
  ASSERT_TRUE(run_migrations(conn, list));
  EXPECT_EQ(*schema_version(conn), 2);
  sqlite3_close(conn);
}

TEST(Migrations, NewerFileOpensUntouched) {
  TempDir dir;
  auto path = dir / "tavrelon.db";
  sqlite3* conn = *open_db(path, test::test_key());
  ASSERT_TRUE(exec_batch(conn, ("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)).c_str()));
  sqlite3_close_v2(conn);
  auto again = open_db(path, test::test_key());
  ASSERT_TRUE(again);
  EXPECT_EQ(*schema_version(*again), kSchemaVersion + 1);
  sqlite3_close_v2(*again);
}

TEST(Clock, BeforeEpochReadsZero) {
  platform::set_test_clock([] { return int64_t{-5000}; });
  EXPECT_EQ(platform::now_ms(), 0);
  platform::set_test_clock([] { return int64_t{1234}; });
  EXPECT_EQ(platform::now_ms(), 1234);
  platform::set_test_clock({});
  EXPECT_GT(platform::now_ms(), int64_t{1'700'000'000'000});
}

TEST(DbLockTest, ThrowingHolderPoisonsForGood) {
  test::TestDb t;
  try {
    auto lk = lock_db(*t.db);
    ASSERT_TRUE(lk);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  for (int i = 0; i < 2; ++i) {
    auto again = lock_db(*t.db);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), AppError::invalid(kBusy));
  }
}

TEST(DbLockTest, OrdinaryErrorReturnDoesNotPoison) {
  test::TestDb t;
  auto body = [&]() -> Status {
    TV_TRY(DbLock conn, lock_db(*t.db));
    return AppError::invalid("refused");
  };
  EXPECT_FALSE(body());
  EXPECT_TRUE(lock_db(*t.db));
}

// A job that lets go of the lock and takes it again at once lets a command
// that was waiting in first, so a long job in chunks never holds the counter
// up for more than a chunk.
TEST(DbLockTest, AWaitingCommandGoesBeforeTheNextChunkOfAJob) {
  test::TestDb t;
  std::vector<std::string> order;
  auto first = lock_db(*t.db);
  ASSERT_TRUE(first);
  std::thread command([&] {
    auto lk = lock_db(*t.db);
    ASSERT_TRUE(lk);
    order.push_back("command");
  });
  // The command waits on the lock: the first holder and it.
  ASSERT_TRUE(test::wait_until([&] { return t.db->mutex.queued() == 2; }));
  order.push_back("chunk 1");
  { [[maybe_unused]] DbLock done = std::move(*first); }
  {
    auto next = lock_db(*t.db);
    ASSERT_TRUE(next);
    order.push_back("chunk 2");
  }
  command.join();
  EXPECT_EQ(order, (std::vector<std::string>{"chunk 1", "command", "chunk 2"}));
}

// A held snapshot leaves the main lock free: the counter writes and commits
// while the snapshot keeps reading the shop as it began, and cannot write.
TEST(SnapshotTest, LeavesTheMainLockFreeAndKeepsItsStateAndNeverWrites) {
  test::TestDb t;
  ASSERT_TRUE(exec_batch(t.conn(), "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)"));
  auto snap = read_snapshot(*t.db);
  ASSERT_TRUE(snap);
  EXPECT_FALSE(snap->on_main());
  {
    auto lk = lock_db(*t.db);
    ASSERT_TRUE(lk);
    ASSERT_TRUE(exec_batch(*lk, "INSERT INTO t VALUES (2)"));
  }
  EXPECT_EQ(query_int(*snap, "SELECT count(*) FROM t").value(), 1);
  auto refused = exec_batch(*snap, "INSERT INTO t VALUES (3)");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("readonly"), std::string::npos) << refused.error().message();
  auto fresh = read_snapshot(*t.db);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(query_int(*fresh, "SELECT count(*) FROM t").value(), 2);
}

// Without readers (before they open, after they close) a snapshot is the
// main connection under its lock, poisoned or not as that lock is.
TEST(SnapshotTest, WithoutReadersTakesTheMainLock) {
  test::TestDb t;
  close_readers(*t.db);
  {
    auto snap = read_snapshot(*t.db);
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->on_main());
    EXPECT_EQ(snap->conn(), t.conn());
    EXPECT_FALSE(t.db->mutex.try_lock());
  }
  EXPECT_TRUE(lock_db(*t.db));
  t.db->poisoned = true;
  auto busy = read_snapshot(*t.db);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), AppError::invalid(kBusy));
}

// A snapshot passing once keeps a small cache until it is dropped, also when
// moved; the main connection under its lock keeps the counter's cache.
TEST(SnapshotTest, PassingOnceShrinksTheReadersCacheUntilDropped) {
  test::TestDb t;
  const int64_t usual = query_int(t.conn(), "PRAGMA cache_size").value();
  sqlite3* reader = nullptr;
  {
    auto snap = read_snapshot(*t.db);
    ASSERT_TRUE(snap);
    ASSERT_EQ(query_int(*snap, "PRAGMA cache_size").value(), usual);
    ASSERT_TRUE(snap->pass_once());
    ASSERT_TRUE(snap->pass_once());
    Snapshot moved = std::move(*snap);
    reader = moved.conn();
    const int64_t small = query_int(moved, "PRAGMA cache_size").value();
    EXPECT_LT(usual, small);  // negative: KiB
    EXPECT_LT(small, 0);
  }
  {
    auto next = read_snapshot(*t.db);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->conn(), reader);
    EXPECT_EQ(query_int(*next, "PRAGMA cache_size").value(), usual);
  }
  close_readers(*t.db);
  auto on_main = read_snapshot(*t.db);
  ASSERT_TRUE(on_main);
  ASSERT_TRUE(on_main->on_main());
  ASSERT_TRUE(on_main->pass_once());
  EXPECT_EQ(query_int(*on_main, "PRAGMA cache_size").value(), usual);
}

// Long reads take turns: a second, on another thread, begins only once the
// first is dropped; the same thread may take a second inside its first.
TEST(SnapshotTest, LongReadsTakeTurns) {
  test::TestDb t;
  auto first = read_snapshot(*t.db);
  ASSERT_TRUE(first);
  std::atomic<bool> began = false;
  std::thread other([&] {
    auto snap = read_snapshot(*t.db);
    EXPECT_TRUE(snap);
    began = true;
  });
  // Time for the other read to reach its turn and wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(began);
  { [[maybe_unused]] Snapshot done = std::move(*first); }
  other.join();
  EXPECT_TRUE(began);
}

uintmax_t log_bytes(const test::TestDb& t) {
  std::error_code ec;
  const auto n = fs::file_size(t.dir / "tavrelon.db-wal", ec);
  return ec ? 0 : n;
}

// Writes ~40 KiB a commit until the log is past twice its bound while a
// long read holds it, which reads the shop as it was all along; then drops
// the read.
void grow_log_beside_a_long_read(test::TestDb& t) {
  ASSERT_TRUE(exec_batch(t.conn(), "CREATE TABLE w (v BLOB)"));
  auto snap = read_snapshot(*t.db);
  ASSERT_TRUE(snap);
  for (int i = 0; i < 5000 && log_bytes(t) <= 2 * static_cast<uintmax_t>(kLogBoundBytes); ++i) {
    auto lk = lock_db(*t.db);
    ASSERT_TRUE(lk);
    ASSERT_TRUE(exec_batch(*lk, "INSERT INTO w VALUES (randomblob(40000))"));
  }
  ASSERT_GT(log_bytes(t), 2 * static_cast<uintmax_t>(kLogBoundBytes));
  EXPECT_EQ(query_int(*snap, "SELECT count(*) FROM w").value(), 0);
}

// Once the long read ends, the log goes back within its bound: with the
// counter writing on (its commits find the log folded in by the
// checkpointer and start it over), and with nobody writing (the
// checkpointer empties it). On a loaded machine that may take a while.
TEST(SnapshotTest, TheLogGoesBackToItsBoundOnceTheLongReadEnds) {
  for (bool writing : {true, false}) {
    test::TestDb t;
    grow_log_beside_a_long_read(t);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (log_bytes(t) > static_cast<uintmax_t>(kLogBoundBytes) && std::chrono::steady_clock::now() < until) {
      if (!writing) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      auto lk = lock_db(*t.db);
      ASSERT_TRUE(lk);
      ASSERT_TRUE(exec_batch(*lk, "INSERT INTO w VALUES (1)"));
    }
    EXPECT_LE(log_bytes(t), static_cast<uintmax_t>(kLogBoundBytes)) << (writing ? "writing" : "resting");
  }
}

// A small hard bound for the log, so that a test passes it in a few MiB.
constexpr int64_t kSmallLogMost = 16 << 20;

// The shop: two accounts whose sum a transfer keeps at 100, and a table to
// fill the log with.
void small_bound_shop(test::TestDb& t) {
  close_readers(*t.db);
  ASSERT_TRUE(open_readers(*t.db, t.dir / "tavrelon.db", test::test_key(), 3, kSmallLogMost));
  ASSERT_TRUE(exec_batch(t.conn(),
                         "CREATE TABLE acct (id INTEGER PRIMARY KEY, v INTEGER);"
                         "INSERT INTO acct VALUES (1, 100), (2, 0);"
                         "CREATE TABLE w (v BLOB)"));
}

// One account's value through a statement of many thousand steps, so that
// a cut made before it reaches it.
Result<int64_t> slow_value(sqlite3* conn, int id) {
  return query_int(conn, ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                          "SELECT (SELECT v FROM acct WHERE id = " + std::to_string(id) + ") FROM n WHERE i = 5000")
                             .c_str());
}

// A long read that has held its snapshot while the log passed five eighths
// of its bound fails at its next step and starts over on a new snapshot:
// its answer is all of the shop after the transfer, never half of each.
TEST(SnapshotTest, ALongReadCutPartWayStartsOverAndSeesOneShop) {
  test::TestDb t;
  small_bound_shop(t);
  int runs = 0;
  auto sums = long_read([&]() -> Result<std::pair<int64_t, int64_t>> {
    ++runs;
    TV_TRY(Snapshot snap, read_snapshot(*t.db));
    TV_TRY(int64_t first, slow_value(snap, 1));
    if (runs == 1) {
      auto lk = lock_db(*t.db);
      EXPECT_TRUE(lk);
      EXPECT_TRUE(exec_batch(*lk, "BEGIN; UPDATE acct SET v = v - 30 WHERE id = 1;"
                                  "UPDATE acct SET v = v + 30 WHERE id = 2; COMMIT"));
      while (log_bytes(t) <= static_cast<uintmax_t>(kSmallLogMost) * 11 / 16)
        EXPECT_TRUE(exec_batch(*lk, "INSERT INTO w VALUES (randomblob(40000))"));
    }
    TV_TRY(int64_t second, slow_value(snap, 2));
    return std::pair{first, second};
  });
  ASSERT_TRUE(sums) << sums.error().message();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(*sums, (std::pair<int64_t, int64_t>(70, 30)));
}

// Under a flood of writes the log stays within its bound beside a long read
// that each of its runs outlasts: the first runs are cut, the last is not,
// and the writes wait for it near the bound; each run reads one shop.
TEST(SnapshotTest, TheLogStaysWithinItsBoundBesideAFlood) {
  test::TestDb t;
  small_bound_shop(t);
  std::atomic<bool> stop = false;
  std::atomic<uintmax_t> peak = 0;
  std::thread writer([&] {
    while (!stop) {
      auto lk = lock_db(*t.db);
      ASSERT_TRUE(lk);
      ASSERT_TRUE(exec_batch(*lk, "INSERT INTO w VALUES (randomblob(40000))"));
      peak = std::max(peak.load(), log_bytes(t));
    }
  });
  int runs = 0;
  auto seen = long_read([&]() -> Result<std::vector<int64_t>> {
    ++runs;
    TV_TRY(Snapshot snap, read_snapshot(*t.db));
    std::vector<int64_t> counts;
    // Long enough for the flood to write past the bound several times over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
      TV_TRY(int64_t n, query_int(snap, "SELECT count(*) FROM w WHERE length(v) > 0"));
      counts.push_back(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return counts;
  });
  stop = true;
  writer.join();
  ASSERT_TRUE(seen) << seen.error().message();
  EXPECT_EQ(runs, kMostReadRuns);
  EXPECT_EQ(std::count(seen->begin(), seen->end(), seen->front()), static_cast<long>(seen->size()));
  EXPECT_LE(peak.load(), static_cast<uintmax_t>(kSmallLogMost));
}

// A connection of its own, closed with sqlite3_close (not _v2): the close
// fails while any statement is left unfinalized.
struct PlainConn {
  sqlite3* c = nullptr;
  PlainConn() {
    EXPECT_EQ(sqlite3_open(":memory:", &c), SQLITE_OK);
    EXPECT_TRUE(exec_batch(c, "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
  }
  ~PlainConn() { EXPECT_EQ(sqlite3_close(c), SQLITE_OK) << sqlite3_errmsg(c); }
};

TEST(StmtCache, SameTextTakesTheParkedStatementBackClean) {
  PlainConn db;
  const std::string_view ins = "INSERT INTO t (k, v) VALUES (?1, ?2)";
  sqlite3_stmt* first = nullptr;
  {
    auto st = Stmt::prepare(db.c, ins);
    first = st->raw();
    ASSERT_TRUE(st->bind(1, 1).bind(2, "a").exec());
  }
  EXPECT_EQ(Stmt::parked(db.c), 1u);
  auto again = Stmt::prepare(db.c, ins);
  EXPECT_EQ(again->raw(), first);
  EXPECT_EQ(Stmt::parked(db.c), 0u);
  // The values of the earlier use are gone: v is NULL, which the table refuses.
  again->bind(1, 2);
  EXPECT_FALSE(again->exec());
  // Text that differs by a byte is another statement.
  auto other = Stmt::prepare(db.c, "INSERT INTO t (k, v) VALUES (?1, ?2) ");
  EXPECT_NE(other->raw(), first);
}

TEST(StmtCache, TwoAtOnceAreTwoStatementsAndHalfReadRowsAreReset) {
  PlainConn db;
  ASSERT_TRUE(exec_batch(db.c, "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
  const std::string_view sel = "SELECT k FROM t ORDER BY k";
  {
    auto outer = Stmt::prepare(db.c, sel);
    ASSERT_TRUE(*outer->step());
    auto inner = Stmt::prepare(db.c, sel);  // while the first is mid-rows
    EXPECT_NE(inner->raw(), outer->raw());
    ASSERT_TRUE(*inner->step());
    EXPECT_EQ(inner->col_int(0), 1);
  }
  EXPECT_EQ(Stmt::parked(db.c), 1u);
  auto st = Stmt::prepare(db.c, sel);
  EXPECT_EQ(sqlite3_stmt_busy(st->raw()), 0);
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->col_int(0), 1);
}

TEST(StmtCache, FailedStepIsResetAndTheStatementServesAgain) {
  PlainConn db;
  ASSERT_TRUE(exec_batch(db.c, "INSERT INTO t VALUES (1, 'a')"));
  const std::string_view ins = "INSERT INTO t (k, v) VALUES (?1, ?2)";
  {
    auto tx = Tx::begin(db.c);
    auto st = Stmt::prepare(db.c, ins);
    auto dup = st->bind(1, 1).bind(2, "x").exec();
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().message().find("UNIQUE"), std::string::npos);
    EXPECT_EQ(sqlite3_stmt_busy(st->raw()), 0);
    ASSERT_TRUE(st->reset());
    ASSERT_TRUE(st->bind(1, 2).bind(2, "b").exec());
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(*query_int(db.c, "SELECT count(*) FROM t"), 2);
  // A schema change under a parked statement: it is compiled again on use.
  ASSERT_TRUE(exec_batch(db.c, "ALTER TABLE t ADD COLUMN w INTEGER NOT NULL DEFAULT 7"));
  ASSERT_TRUE(Stmt::prepare(db.c, ins)->bind(1, 3).bind(2, "c").exec());
  EXPECT_EQ(*query_int(db.c, "SELECT w FROM t WHERE k = 3"), 7);
}

TEST(StmtCache, KeepsABoundedNumberPerConnection) {
  PlainConn db;
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(query_int(db.c, "SELECT " + std::to_string(i)));
  EXPECT_GT(Stmt::parked(db.c), 10u);
  EXPECT_LT(Stmt::parked(db.c), 500u);
  // Many statements of several texts still close cleanly (PlainConn's check).
}

}  // namespace
}  // namespace tv
