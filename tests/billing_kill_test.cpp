// The program killed outright in the middle of a run of sales: the shop
// database opens afterwards, its bill chain holds, and every sale the
// program answered is there.
#include <gtest/gtest.h>

#include "billing/chain.h"
#include "support.h"
#include "support/bill_draft.h"
#include "support/kill_loop.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using json = nlohmann::json;

// Saves bills one after another until the program, killed once `kill_after`
// bills were answered, stops answering. Answers the ids it got back.
std::vector<int64_t> save_until_killed(test::ServeProcess& p, int kill_after) {
  const auto run = test::call_until_killed(p, kill_after, [](int n) {
    const int64_t price = 1000 + n;
    const json line = test::bill_line(0, "Soap \"" + std::to_string(n) + "\"", price, 1, price);
    return std::pair{std::string("save_bill"), json{{"draft", test::bill_draft(json::array({line}))}}};
  });
  EXPECT_EQ(run.refused, "");
  EXPECT_TRUE(run.killed);
  EXPECT_TRUE(run.died_of_kill);
  std::vector<int64_t> answered;
  for (const json& bill : run.answered) answered.push_back(bill.at("id").get<int64_t>());
  return answered;
}

TEST(BillingKill, KilledDuringSavesLosesNoAnsweredBill) {
  test::TempDir data;
  std::vector<int64_t> answered;
  for (int round = 0; round < 2; ++round) {
    auto p = test::ServeProcess::start({.data = data.path()});
    ASSERT_GT(p.pid, 0);
    ASSERT_NE(p.port, 0) << "the program printed no address: " << p.first_line << p.err;
    auto got = save_until_killed(p, 20);
    ASSERT_GE(got.size(), 20u);
    answered.insert(answered.end(), got.begin(), got.end());
  }

  auto db = test::open_shop_db(data.path());
  ASSERT_TRUE(db);
  auto broken = verify_bill_chain(db->conn);
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
  auto st = Stmt::prepare(db->conn, "SELECT COUNT(*) FROM bills b WHERE id = ?1 AND "
                                   "(SELECT COUNT(*) FROM bill_items WHERE bill_id = b.id) = 1 AND "
                                   "(SELECT COUNT(*) FROM audit_log WHERE entity_id = b.id) = 1");
  ASSERT_TRUE(st);
  for (int64_t id : answered) {
    ASSERT_TRUE(st->reset());
    st->bind(1, id);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->col_int(0), 1) << "bill " << id;
  }
  auto orphans = query_int(db->conn, "SELECT COUNT(*) FROM bill_items WHERE bill_id NOT IN (SELECT id FROM bills)");
  ASSERT_TRUE(orphans);
  EXPECT_EQ(*orphans, 0);
}

}  // namespace
}  // namespace tv
