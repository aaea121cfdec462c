/*
 * Sends named calls through a Dispatcher and checks the reply text, the side effects and the
 * thread the work ran on. The fixture tests share the harness h, while tests that need commands of
 * their own fill a CommandTable, register States and build a Dispatcher over both. An answer may
 * arrive on another thread, so those tests wait on a promise or a condition variable before they
 * read it. The last two tests follow what one command leaves behind for later ones: a poisoned
 * lock and a lowered thread priority.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "db/migrations.h"
#include "db/snapshot.h"
#include "command/bind.h"
#include "command/crash_log.h"
#include "users/users.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

class DispatchTest : public test::CommandTest {};

TEST_F(DispatchTest, NamesMatchExactly) {
  EXPECT_TRUE(std::is_sorted(command_names().begin(), command_names().end()));
  // These miss a real name by case, a trailing space or a cut tail, or are unknown or empty. A
  // false return goes with a callback that is never called, so a caller must not wait for an
  // answer.
  for (const char* name : {"App_info", "app_info ", "app", "nosuchcommand", ""})
    EXPECT_FALSE(h.dispatcher.dispatch(Call{.name = name}, [](Reply) { ADD_FAILURE() << "answered"; })) << name;
}

TEST_F(DispatchTest, ArgumentFailuresRunNothing) {
  const std::string pre = "invalid args `on` for command `set_display_on_start`: ";
  struct Case { json payload; std::string text; };
  // An array has no keys, so [true] fails just as an empty object does. The integer 1 is refused
  // rather than read as true.
  const Case cases[] = {
      {json::object(), pre + "command set_display_on_start missing required key on"},
      {json::array({true}), pre + "command set_display_on_start missing required key on"},
      {json{{"on", "yes"}}, pre + "invalid type: string \"yes\", expected a boolean"},
      {json{{"on", nullptr}}, pre + "invalid type: null, expected a boolean"},
      {json{{"on", 1}}, pre + "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    auto r = h.call("set_display_on_start", c.payload);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(test::body(r), json(c.text)) << c.payload.dump();
  }
  auto bytes = h.call_bytes("set_display_on_start", {1, 2, 3});
  EXPECT_EQ(test::body(bytes),
            json(pre + "command set_display_on_start expected a value for key on but the IPC call used a bytes payload"));
  // The six refused calls above must have left no stored value: one star unwraps the lookup
  // result, and what remains is an empty optional.
  EXPECT_FALSE(*setting_get(t.conn(), setting_key::kDisplayOnStart));

  // Keys the command does not know are ignored, and false is stored as the text "0".
  auto ok = h.call("set_display_on_start", {{"on", false}, {"ignored", "x"}});
  EXPECT_TRUE(ok.ok) << ok.json;
  EXPECT_EQ(ok.json, "null");
  EXPECT_EQ(**setting_get(t.conn(), setting_key::kDisplayOnStart), "0");
}

TEST_F(DispatchTest, AppInfoAndUnbuiltCommands) {
  auto r = h.call("app_info", json::array());
  ASSERT_TRUE(r.ok) << r.json;
  // Compared as text, not as parsed JSON, so key order and spacing are checked too.
  EXPECT_EQ(r.json, R"({"version":"0.1.5","schema":)" + std::to_string(kSchemaVersion) + R"(,"encrypted":true,"shopsRebuilt":false})");
  // The table is the list: a name no subsystem defined is not a command.
  auto table = std::make_shared<CommandTable>();
  // The dispatcher shares the table rather than taking a snapshot of it, so the name defined below
  // is found without building another dispatcher.
  Dispatcher bare(table, states, h.shell);
  EXPECT_FALSE(bare.dispatch(Call{.name = "pull_missing"}, [](Reply) { ADD_FAILURE() << "answered"; }));
  table->define("pull_missing", [](Invocation&) { return reply_value(nullptr); });
  std::promise<Reply> answer;
  ASSERT_TRUE(bare.dispatch(Call{.name = "pull_missing"}, [&](Reply r) { answer.set_value(std::move(r)); }));
  EXPECT_EQ(answer.get_future().get().json, "null");
}

Status two_flags(bool, bool) { return {}; }

TEST(Binder, AKeyGivenTwiceStopsTheTableBuild) {
  // The repeated key throws while the binding is built, before any call could reach the function.
  EXPECT_THROW(bound(two_flags, "on", "on"), Panic);
  EXPECT_NO_THROW(bound(two_flags, "on", "off"));
}

TEST_F(DispatchTest, MissingStateIsNamed) {
  States empty;
  test::Harness bare(empty);
  auto r = bare.call("app_info");
  EXPECT_EQ(test::body(r), json("state `db` is not registered for command `app_info`"));
}

TEST_F(DispatchTest, DisplayCommands) {
  // No display window is open yet: the update still succeeds, but no event is emitted.
  EXPECT_EQ(h.call("display_update", {{"payload", {{"x", 1}}}}).json, "null");
  EXPECT_TRUE(h.shell.events.empty());
  EXPECT_EQ(h.call("open_customer_display").json, "null");
  json payload = {{"view", "cart"}, {"unknown", {1, 2.5, "z"}}};
  EXPECT_EQ(h.call("display_update", {{"payload", payload}}).json, "null");
  ASSERT_EQ(h.shell.events.size(), 1u);
  EXPECT_EQ(h.shell.events[0].window, "display");
  EXPECT_EQ(h.shell.events[0].event, "display-update");
  // Parsing first leaves formatting out of the comparison; the unknown key and its mixed array
  // must come through unchanged.
  EXPECT_EQ(json::parse(h.shell.events[0].payload), payload);
  EXPECT_EQ(h.call("close_customer_display").json, "null");
  // Closing a display that is already closed answers null as well, not an error.
  EXPECT_EQ(h.call("close_customer_display").json, "null");
}

TEST_F(DispatchTest, AppReadyRunsOnCallingThread) {
  // A plain bool is enough here because the callback runs inside dispatch, on this thread.
  bool answered = false;
  EXPECT_TRUE(h.dispatcher.dispatch(Call{.name = "app_ready"}, [&](Reply r) {
    answered = true;
    EXPECT_EQ(r.json, "null");
  }));
  EXPECT_TRUE(answered);  // before dispatch returned
  EXPECT_EQ(h.shell.shown, 1);
  // The check works both ways: any other command marked sync fails it, and so does one of these
  // three left unmarked.
  for (const Command& c : build_command_table()->all())
    EXPECT_EQ(c.sync, c.name == "app_ready" || c.name == "grow_qr" || c.name == "update_install") << c.name;
}

TEST_F(DispatchTest, ConcurrentCallsBothAnswer) {
  std::vector<std::thread> ts;
  std::atomic<int> ok = 0;
  for (int i = 0; i < 16; ++i)
    ts.emplace_back([&] { ok += h.call("app_info").ok; });
  // The threads hold references to ok and h, so all are joined before the count is read.
  for (auto& th : ts) th.join();
  EXPECT_EQ(ok, 16);
}

TEST(DispatchFault, ThrowingBodyAnswersLogsAndPoisons) {
  test::TestDb t;
  CrashLogRedirect log(t.dir.path());  // whichever folder an earlier test installed
  States states;
  states.put(t.db);
  states.put(std::make_shared<CounterSession>());
  states.put(std::make_shared<RootDir>());
  test::FakeShell shell;
  auto table = std::make_shared<CommandTable>();
  // The panic is raised while lk still holds the database lock, and that is what poisons it for
  // the checks at the end.
  table->define("app_info", [](Invocation& in) -> Reply {
    Db* db;
    if (!in.state("db", db)) return in.refusal();
    auto lk = lock_db(*db);
    if (!lk) return reply_error(lk.error());
    panic("index out of range");
  });
  Dispatcher d(table, states, shell);
  // Built on the same states as d, so its commands meet the very lock that d's command poisoned.
  test::Harness h(states);

  std::mutex mu;
  std::condition_variable cv;
  std::optional<Reply> got;
  d.dispatch(Call{.name = "app_info"}, [&](Reply r) {
    std::lock_guard lk(mu);
    got = r;
    // Notifying with mu held keeps the test from waking, returning and destroying cv while this
    // call still uses it.
    cv.notify_all();
  });
  std::unique_lock lk(mu);
  // The predicate also covers an answer that came before the wait began.
  cv.wait(lk, [&] { return got.has_value(); });
  EXPECT_FALSE(got->ok);
  EXPECT_TRUE(test::body(*got).is_string());

  std::ifstream f(t.dir / "crash.log");
  std::string line, extra;
  ASSERT_TRUE(std::getline(f, line));
  // One panic makes exactly one line in the log, so a second read must fail.
  EXPECT_FALSE(std::getline(f, extra));
  EXPECT_NE(line.find("panicked at "), std::string::npos);
  EXPECT_TRUE(line.ends_with(": index out of range"));

  // The real app_info now finds the lock poisoned.
  EXPECT_EQ(test::body(h.call("app_info")), (json{{"code", "invalid"}, {"message", kBusy}}));
  EXPECT_EQ(test::body(h.call("set_display_on_start", {{"on", true}}))["message"], kBusy);
}

// A long read on a reader gives its thread a lower priority; that thread
// then ends, so the counter's next command runs at the usual one. Neither a
// snapshot on the main connection (its lock held) nor a thread that is not
// the pool's is lowered.
TEST(DispatchPriority, ALongReadsThreadIsLoweredAndServesNothingAfter) {
  test::TestDb t;
  States states;
  states.put(t.db);
  test::FakeShell shell;
  // On Linux the nice value belongs to a thread, so passing the thread id reads the caller's own.
  // A higher number means a lower priority.
  auto nice_now = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
  auto table = std::make_shared<CommandTable>();
  table->define("long_read", [&](Invocation&) -> Reply {
    auto snap = read_snapshot(*t.db);
    if (!snap) return reply_error(snap.error());
    // Read after the snapshot is taken, on the thread that took it, so the reply carries the
    // lowered value.
    return reply_value(nice_now());
  });
  table->define("counter", [&](Invocation&) { return reply_value(nice_now()); });
  Dispatcher d(table, states, shell);
  auto nice_of = [&](const char* name) {
    std::promise<std::string> answer;
    d.dispatch(Call{.name = name}, [&](Reply r) { answer.set_value(r.json); });
    return std::stoi(answer.get_future().get());
  };
  const int usual = nice_now();
  // With a usual value of 10 or more, the drop to 10 could not be told apart.
  ASSERT_LT(usual, 10) << "the tests already run at a low priority";
  EXPECT_EQ(nice_of("counter"), usual);
  EXPECT_EQ(nice_of("long_read"), 10);
  // Repeated because a lowered thread still in the pool might not pick up the first call.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nice_of("counter"), usual);
  ASSERT_TRUE(read_snapshot(*t.db));
  EXPECT_EQ(nice_now(), usual);
  // With the readers closed, the same command has to use the main connection and so keeps the
  // usual priority.
  close_readers(*t.db);
  EXPECT_EQ(nice_of("long_read"), usual);
}

}  // namespace
}  // namespace tv
