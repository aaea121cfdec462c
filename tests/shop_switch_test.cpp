// Switching back and forth between two shops on one PC, on the real program:
// each switch restarts it in place, and neither shop's database may suffer.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <map>
#include <thread>

#include "billing/chain.h"
#include "pc/shops.h"
#include "pc/vault.h"
#include "support.h"
#include "support/bill_draft.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using json = nlohmann::json;

// A client of the running program that outlives its restarts. Port and token are taken once, so
// the program must keep both when it starts again.
class Counter {
 public:
  explicit Counter(const test::ServeProcess& p) : client_("127.0.0.1", p.port), auth_{{"Authorization", "Bearer " + p.token}} {
    client_.set_connection_timeout(1);
    // Generous because a switch is held open until the old process has closed its database and
    // gone.
    client_.set_read_timeout(30);
  }
  // The status and the answer; status 0 when nothing answered.
  std::pair<int, json> call(const std::string& cmd, const json& args = json::object()) {
    auto r = client_.Post("/ipc/" + cmd, auth_, args.dump(), "application/json");
    // No answer is a normal outcome here: the switch itself and the polling after it both expect
    // status 0.
    if (!r) return {0, nullptr};
    // An error body is kept as a plain string, not parsed, so a failed check can print it whatever
    // its format.
    return {r->status, r->status == 200 ? json::parse(r->body) : json(r->body)};
  }
  // For calls that must succeed. A failure is recorded but does not stop the test, so callers look
  // at the body or at HasFailure before going on.
  json ok(const std::string& cmd, const json& args = json::object()) {
    auto [status, body] = call(cmd, args);
    EXPECT_EQ(status, 200) << cmd << ": " << body;
    return body;
  }

 private:
  httplib::Client client_;
  httplib::Headers auth_;
};

// The database of a shop folder, opened as the program opens it.
struct OpenedShop {
  // A constructor cannot use ASSERT, so each failed step is recorded and leaves db empty, which
  // the caller must check.
  explicit OpenedShop(const fs::path& dir) {
    auto key = load_vault_key(dir);
    EXPECT_TRUE(key) << key.error().message();
    if (!key) return;
    auto conn = open_db(dir / "tavrelon.db", *key);
    EXPECT_TRUE(conn) << dir << ": " << conn.error().message();
    if (conn) db = std::make_unique<Db>(*conn);
  }
  std::unique_ptr<Db> db;
};

TEST(ShopSwitch, TwoHundredSwitchesLeaveBothShopsWhole) {
  constexpr int kSwitches = 200;
  test::TempDir data;
  auto p = test::ServeProcess::start({.data = data.path()});
  ASSERT_TRUE(p.serving()) << p.first_line << p.err;
  Counter counter(p);
  const std::map<std::string, std::string> phone = {{"A", "911111111111"}, {"B", "912222222222"}};
  // Bill ids the program confirmed, kept per shop because each database numbers its own bills.
  // They are compared with the stored rows at the end.
  std::map<std::string, std::vector<int64_t>> answered;
  counter.ok("link_account", {{"uid", "A"}, {"phone", phone.at("A")}});

  std::string open = "A";
  // Stops at the first recorded failure, so a broken switch is not buried under those that follow.
  for (int n = 0; n < kSwitches && !HasFailure(); ++n) {
    // Long bills: the more the log holds at the switch, the longer the
    // database takes to close.
    for (int k = 0; k < 2; ++k) {
      json lines = json::array();
      for (int i = 0; i < 100; ++i) {
        const int64_t price = 1000 + n * 2 + k + i;
        lines.push_back(test::bill_line(0, "Soap " + std::to_string(i), price, 1, price));
      }
      json saved = counter.ok("save_bill", {{"draft", test::bill_draft(std::move(lines))}});
      // An error body is a string, so only a real saved bill adds an id.
      if (saved.is_object()) answered[open].push_back(saved.at("id").get<int64_t>());
    }
    const std::string next = open == "A" ? "B" : "A";
    auto [status, body] = counter.call("switch_shop", {{"uid", next}, {"phone", phone.at(next)}});
    // Any status other than 0 means the old process answered instead of restarting.
    ASSERT_EQ(status, 0) << "a switch answers nothing; it restarts: " << body;

    // The new image answers the pending switch; until then nothing listens.
    json pending;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      // Asked repeatedly until the new process listens. Only status 0 is retried; any other error
      // ends the test at once.
      auto [st, got] = counter.call("take_pending_switch", {{"uid", next}});
      if (st == 200) {
        pending = got;
        break;
      }
      ASSERT_EQ(st, 0) << got;
      // Tells a program that has ended from one that is slow to start, so the test need not wait
      // out the 30 seconds.
      ASSERT_TRUE(p.running()) << "the program ended at switch " << n << ": " << p.err;
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "no start after switch " << n;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The phone sent with the switch must survive the restart, as it is handed over to the new
    // process.
    EXPECT_EQ(pending, phone.at(next)) << n;
    counter.ok("link_account", {{"uid", next}, {"phone", phone.at(next)}});
    // Null means no broken bill was found in the shop just opened, so damage shows up at the
    // switch that caused it.
    EXPECT_EQ(counter.ok("verify_bills"), nullptr) << n;
    open = next;
  }
  // The program must have ended before its databases are opened directly below; exit code 0 shows
  // an orderly stop.
  ASSERT_EQ(p.stop(), 0) << p.err;
  ASSERT_FALSE(HasFailure());

  Registry reg = read_shop_registry(data.path());
  std::map<std::string, fs::path> dirs;
  // An empty folder name stands for the data directory itself; other shops live under shops.
  for (const auto& e : reg.shops) dirs[e.uid] = e.folder.empty() ? data.path() : data / "shops" / e.folder;
  ASSERT_EQ(dirs.size(), 2u);
  for (const auto& [uid, dir] : dirs) {
    OpenedShop shop(dir);
    ASSERT_TRUE(shop.db) << uid;
    sqlite3* conn = shop.db->conn;
    auto check = Stmt::prepare(conn, "PRAGMA integrity_check");
    ASSERT_TRUE(check);
    ASSERT_TRUE(*check->step());
    // SQLite answers a single row saying ok for a sound database, and otherwise rows that describe
    // the damage.
    EXPECT_EQ(check->col_text(0), "ok") << uid;
    auto broken = verify_bill_chain(conn);
    ASSERT_TRUE(broken);
    EXPECT_EQ(*broken, std::nullopt) << uid;
    auto count = query_int(conn, "SELECT count(*) FROM bills");
    ASSERT_TRUE(count);
    // With 200 switches starting from A, each shop is open 100 times and gets 200 bills. Equal
    // counts rule out extra rows, and the loop below rules out lost ones.
    EXPECT_EQ(*count, static_cast<int64_t>(answered[uid].size())) << uid;
    auto has = Stmt::prepare(conn, "SELECT count(*) FROM bills WHERE id = ?1");
    ASSERT_TRUE(has);
    for (int64_t id : answered[uid]) {
      // SQLite refuses to bind a statement that has been stepped and not reset, so this comes
      // first in each round.
      ASSERT_TRUE(has->reset());
      has->bind(1, id);
      ASSERT_TRUE(*has->step());
      EXPECT_EQ(has->col_int(0), 1) << uid << " bill " << id;
    }
  }
}

}  // namespace
}  // namespace tv
