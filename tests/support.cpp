/*
 * Gives tests a real database in a temp folder and the real dispatcher behind a fake shell. A call
 * goes through send, which turns the dispatcher's callback into a blocking answer, and its effects
 * are then read from the same database. Fault checks arm a temporary trigger between two text
 * snapshots of that database. Static counters keep folder and trigger names apart within a
 * process.
 */
#include "support.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "db/snapshot.h"
#include "ipc/writer.h"
#include "platform/env.h"

namespace tv::test {

TempDir::TempDir() {
  static std::atomic<int> counter = 0;
  // The process id separates test programs running side by side, the counter separates folders
  // within one: process 41 makes tavrelon-test-41-0, then tavrelon-test-41-1.
  path_ = fs::temp_directory_path() /
          ("tavrelon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids come round again, so a killed run may have left a folder of this name with an old
  // database in it.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

TestDb::TestDb() {
  auto conn = open_db(dir / "tavrelon.db", test_key());
  if (!conn) throw std::runtime_error(conn.error().message());
  db = std::make_shared<Db>(*conn);
  if (auto st = open_readers(*db, dir / "tavrelon.db", test_key()); !st) throw std::runtime_error(st.error().message());
}

Harness::Harness(States& states) : dispatcher(build_command_table(), states, shell) {}

Reply Harness::send(Call c) {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Reply> got;
  int answers = 0;
  // The answer may come on another thread or before dispatch returns; the lock and the stored
  // value cover both.
  bool taken = dispatcher.dispatch(std::move(c), [&](Reply r) {
    std::lock_guard lk(mu);
    ++answers;
    got = std::move(r);
    // Notified under the lock because cv is a local of send: the waiter can't return and destroy
    // it until the lock is released.
    cv.notify_all();
  });
  // Returns without waiting, since no answer is due. The body is a bare JSON string, so
  // error_message gives it back with its quotes.
  if (!taken) return {false, ipc::json("command not found").dump()};
  std::unique_lock lk(mu);
  // The predicate catches an answer that came before the wait, as well as false wakeups. There is
  // no time limit, so a command that never answers hangs the test.
  cv.wait(lk, [&] { return got.has_value(); });
  EXPECT_EQ(answers, 1);
  return *got;
}

Reply Harness::call(const std::string& name, const ipc::json& payload) { return call_text(name, payload.dump()); }

Reply Harness::call_text(const std::string& name, std::string_view text) {
  auto args = call_args(name, text);
  // Arguments that can't be read never reach the dispatcher; the caller still gets an ordinary
  // failed Reply.
  if (!args) return reply_refusal(args.error().message());
  return send(Call{.name = name, .payload = std::move(*args)});
}

Reply Harness::call_bytes(const std::string& name, Bytes bytes, std::map<std::string, std::string> headers) {
  return send(Call{.name = name, .payload = std::move(bytes), .headers = std::move(headers)});
}

int64_t save_counter_user(Harness& h, const std::string& name, const Perms& perms, const std::string& pin) {
  CounterUser u{.id = std::nullopt, .name = name, .perms = perms, .is_active = true, .staff_phone = ""};
  auto r = h.call("save_user", {{"form", {{"user", ipc::json::parse(ipc::ojson(u).dump())}, {"pin", pin}}}});
  EXPECT_TRUE(r.ok) << r.json;
  // The typed zero makes value() read a 64-bit id, and is the answer when the reply has none.
  return body(r).value("id", int64_t(0));
}

int64_t owner_and_user_at_counter(Harness& h, const Perms& perms) {
  save_counter_user(h, "Asha", perms_preset_owner(), "1111");
  const int64_t id = save_counter_user(h, "Ravi", perms, "2222");
  EXPECT_TRUE(h.call("lock_counter").ok);
  auto r = h.call("unlock_counter", {{"id", id}, {"pin", "2222"}});
  EXPECT_TRUE(r.ok) << r.json;
  return id;
}

WriteFault::WriteFault(sqlite3* conn, std::string table, std::string op, int pass) : conn_(conn) {
  static std::atomic<int> counter = 0;
  trigger_ = "tv_test_fault_" + std::to_string(counter++);
  const std::string seen = trigger_ + "_seen";
  auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
  // The trigger fires per row and counts before it checks. With pass = 1 the first row makes n 1
  // and goes through; the second makes it 2, and 2 > 1 aborts. ABORT undoes the whole statement,
  // its counting included, so a retry fails again. Being TEMP, trigger and counter stay out of
  // main, where fingerprint looks.
  std::string sql = "CREATE TEMP TABLE " + seen + " (n INTEGER NOT NULL); INSERT INTO " + seen + " VALUES (0);" +
                    "CREATE TEMP TRIGGER " + trigger_ + " AFTER " + op + " ON main." + quoted(table) +
                    " BEGIN UPDATE " + seen + " SET n = n + 1; SELECT RAISE(ABORT, 'test fault') WHERE (SELECT n FROM " +
                    seen + ") > " + std::to_string(pass) + "; END;";
  auto st = exec_batch(conn_, sql.c_str());
  if (!st) throw std::runtime_error("can't arm the write fault: " + st.error().message());
}

WriteFault::~WriteFault() {
  // The trigger goes first, as its body needs the counter table.
  std::string sql = "DROP TRIGGER IF EXISTS " + trigger_ + "; DROP TABLE IF EXISTS " + trigger_ + "_seen;";
  (void)exec_batch(conn_, sql.c_str());
}

FakeEnv::FakeEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> list) {
  std::map<std::string, std::optional<std::string>, std::less<>> values(list.begin(), list.end());
  // The function owns its map because the initializer list is gone once the constructor ends.
  platform::set_test_env([values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    // A name listed with nullopt is found here too, which hides a variable that is really set.
    if (auto it = values.find(name); it != values.end()) return it->second;
    const char* real = std::getenv(std::string(name).c_str());
    return real ? std::optional<std::string>(real) : std::nullopt;
  });
}

FakeEnv::~FakeEnv() { platform::set_test_env({}); }

std::string query_rows(sqlite3* conn, std::initializer_list<const char*> queries) {
  std::string out;
  for (const char* sql : queries) {
    auto st = Stmt::prepare(conn, sql);
    EXPECT_TRUE(st) << sql;
    // EXPECT_TRUE lets the function go on, so a failed statement must be skipped by hand.
    if (!st) continue;
    const int cols = sqlite3_column_count(st->raw());
    while (*st->step()) {
      for (int c = 0; c < cols; ++c) out += st->col_text(c) + "|";
      out += "\n";
    }
    // Closes each query's part even when it has no rows: an empty result followed by a single 1
    // reads "--", "1|", "--".
    out += "--\n";
  }
  return out;
}

std::string fingerprint(sqlite3* conn) {
  std::string out;
  // Sorting by name keeps the order in which tables were created out of the text.
  auto tables = Stmt::prepare(conn, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name");
  if (!tables) return "<" + tables.error().message() + ">";
  while (*tables->step()) {
    const std::string name = tables->col_text(0);
    out += "[" + name + "]\n";
    auto rows = Stmt::prepare(conn, "SELECT * FROM main.\"" + name + "\" ORDER BY rowid");
    if (!rows) rows = Stmt::prepare(conn, "SELECT * FROM main.\"" + name + "\"");  // WITHOUT ROWID
    if (!rows) return "<" + rows.error().message() + ">";
    while (*rows->step()) {
      const int n = sqlite3_column_count(rows->raw());
      // Quotes keep three cases apart: a null gives NULL, an empty text gives '' and the text NULL
      // gives 'NULL'.
      for (int c = 0; c < n; ++c) out += (rows->col_null(c) ? std::string("NULL") : "'" + rows->col_text(c) + "'") + "|";
      out += "\n";
    }
  }
  return out;
}

// The harness was built on states while it was still empty, so everything commands look up must be
// put in here, before the first call. The session is shared, which lets act_as log a user in
// directly.
CommandTest::CommandTest() {
  states.put(t.db);
  states.put(session);
  fs::create_directories(root);
  auto r = std::make_shared<RootDir>();
  r->path = root;
  states.put(r);
  put_hand_ins(states);
}

// A failed ASSERT leaves only this helper; the test body that called it runs on.
void CommandTest::exec(const std::string& sql) { ASSERT_TRUE(exec_batch(conn(), sql.c_str())) << sql; }

void CommandTest::set(std::string_view key, std::string_view value) {
  ASSERT_TRUE(setting_set(conn(), key, value)) << key;
}

std::optional<std::string> CommandTest::setting(std::string_view key) {
  auto v = setting_get(conn(), key);
  EXPECT_TRUE(v) << key;
  return v ? *v : std::nullopt;
}

int64_t CommandTest::count(const std::string& sql) {
  auto n = query_int(conn(), sql);
  EXPECT_TRUE(n) << sql;
  // -1 keeps a failed query apart from a true count of 0.
  return n ? *n : -1;
}

std::string CommandTest::text(const std::string& sql) {
  auto st = Stmt::prepare(conn(), sql);
  EXPECT_TRUE(st) << sql;
  if (!st || !*st->step()) return "<no row>";
  return st->col_text(0);
}

int64_t CommandTest::add_user(const std::string& name, const Perms& perms, const std::string& pin,
                              const std::string& staff_phone) {
  auto tx = Tx::begin(conn());
  EXPECT_TRUE(tx);
  if (!tx) return 0;
  auto u = counter_user_save(*tx, UserForm{CounterUser{.name = name, .perms = perms, .is_active = true,
                                                       .staff_phone = staff_phone},
                                           pin});
  EXPECT_TRUE(u) << (u ? "" : u.error().message());
  // A failed save skips the commit, and the test fails on both lines.
  EXPECT_TRUE(u && tx->commit());
  return u ? u->id.value_or(0) : 0;
}

int64_t CommandTest::act_as(const Perms& perms) {
  // MAX over no rows is NULL; COALESCE turns it into 0, which here means there is no owner yet.
  int64_t owner = count("SELECT COALESCE(MAX(id), 0) FROM counter_users WHERE role = 'owner'");
  if (owner == 0) owner = add_user("Owner", perms_preset_owner(), "1111");
  // The owner preset reuses the owner's id, while other rights add a new user on each call.
  int64_t id = is_owner(perms) ? owner : add_user(perms.role == "manager" ? "Manager" : "Cashier", perms, "2222");
  session_open(*session, id);
  return id;
}

void CommandTest::expect_nothing_kept(const std::string& name, const ipc::json& args, const std::string& table,
                                      const std::string& op, int pass) {
  const std::string before = fingerprint(conn());
  {
    WriteFault fault(conn(), table, op, pass);
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " answered " << r.json;
    // Proves the call got as far as the faulty write. One refused earlier, say for bad arguments,
    // would also leave the tables unchanged and show nothing.
    EXPECT_NE(r.json.find("test fault"), std::string::npos) << name << " answered " << r.json;
  }
  EXPECT_EQ(fingerprint(conn()), before) << name << " kept a part of its change";
}

}  // namespace tv::test

namespace {
// Tests never touch the real user's key file: each test process gets its own.
class ConfigDirEnv : public ::testing::Environment {
 public:
  // Runs before the first test and replaces any value already set; served programs inherit it
  // through child_environment.
  void SetUp() override { ::setenv("TAVRELON_CONFIG_DIR", dir_.path().c_str(), 1); }

 private:
  tv::test::TempDir dir_;
};
// Registered during static initialization, ahead of the test run. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new ConfigDirEnv);
}  // namespace
