// The program killed outright in the middle of a run of sales: the shop
// database opens afterwards, its bill chain holds, and every sale the
// program answered is there.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "pc/vault.h"
#include "billing/chain.h"
#include "support.h"

namespace tv {
namespace {

using json = nlohmann::json;

struct Program {
  pid_t pid = -1;
  int port = 0;
  std::string token;
};

// Starts the program in serve mode on the data folder and reads the address
// it prints first.
Program start_serving(const fs::path& data) {
  int out[2];
  if (::pipe(out) != 0) return {};
  Program p;
  p.pid = ::fork();
  if (p.pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("TAVRELON_DATA_DIR", data.c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execl(TAVRELON_BINARY, TAVRELON_BINARY, "--serve", "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  std::smatch m;
  if (std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+)/\?token=([0-9A-Za-z]+))"))) {
    p.port = std::stoi(m[1]);
    p.token = m[2];
  }
  return p;
}

json soap_bill(int n) {
  const int64_t price = 1000 + n;
  json line = {{"productId", 0}, {"name", "Soap \"" + std::to_string(n) + "\""}, {"variant", ""},
               {"pricePaise", price}, {"qty", 1}, {"discount", 0}, {"discountType", "FIXED"}, {"totalPaise", price}};
  return {{"draft",
           {{"lines", json::array({line})},
            {"subtotalPaise", price},
            {"discountPaise", 0},
            {"taxPaise", 0},
            {"addedTaxPaise", 0},
            {"roundOffPaise", 0},
            {"totalPaise", price},
            {"paymentMode", "CASH"},
            {"cashGivenPaise", 0},
            {"extra", {{"paidNowPaise", 0}, {"prevDuePaise", 0}, {"gstOff", false}, {"buyerName", ""},
                       {"buyerGstin", ""}}}}}};
}

// Saves bills one after another until the program stops answering; it is
// killed once `kill_after` bills were answered. Answers the ids it got back.
std::vector<int64_t> save_until_killed(const Program& p, int kill_after) {
  httplib::Client client("127.0.0.1", p.port);
  client.set_read_timeout(60);
  client.set_write_timeout(60);
  const httplib::Headers auth = {{"Authorization", "Bearer " + p.token}};
  std::vector<int64_t> answered;
  std::atomic<bool> killed = false;
  std::thread killer;
  for (int n = 0; n < 10'000; ++n) {
    auto r = client.Post("/ipc/save_bill", auth, soap_bill(n).dump(), "application/json");
    if (!r) break;  // the program is gone
    EXPECT_EQ(r->status, 200) << r->body;
    if (r->status != 200) break;
    answered.push_back(json::parse(r->body).at("id").get<int64_t>());
    if (static_cast<int>(answered.size()) == kill_after) {
      // Killed while the next saves run, at a moment the loop does not choose.
      killer = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        ::kill(p.pid, SIGKILL);
        killed = true;
      });
    }
  }
  if (killer.joinable()) killer.join();
  EXPECT_TRUE(killed);
  int status = 0;
  ::waitpid(p.pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return answered;
}

TEST(BillingKill, KilledDuringSavesLosesNoAnsweredBill) {
  test::TempDir data;
  std::vector<int64_t> answered;
  for (int round = 0; round < 2; ++round) {
    Program p = start_serving(data.path());
    ASSERT_GT(p.pid, 0);
    ASSERT_NE(p.port, 0) << "the program printed no address";
    auto got = save_until_killed(p, 20);
    ASSERT_GE(got.size(), 20u);
    answered.insert(answered.end(), got.begin(), got.end());
  }

  auto key = load_vault_key(data.path());
  ASSERT_TRUE(key) << key.error().message();
  auto conn = open_db(data / "tavrelon.db", *key);
  ASSERT_TRUE(conn) << conn.error().message();
  Db db(*conn);
  auto broken = verify_bill_chain(db.conn);
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
  auto st = Stmt::prepare(db.conn, "SELECT COUNT(*) FROM bills b WHERE id = ?1 AND "
                                   "(SELECT COUNT(*) FROM bill_items WHERE bill_id = b.id) = 1 AND "
                                   "(SELECT COUNT(*) FROM audit_log WHERE entity_id = b.id) = 1");
  ASSERT_TRUE(st);
  for (int64_t id : answered) {
    ASSERT_TRUE(st->reset());
    st->bind(1, id);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->col_int(0), 1) << "bill " << id;
  }
  auto orphans = query_int(db.conn, "SELECT COUNT(*) FROM bill_items WHERE bill_id NOT IN (SELECT id FROM bills)");
  ASSERT_TRUE(orphans);
  EXPECT_EQ(*orphans, 0);
}

}  // namespace
}  // namespace tv
