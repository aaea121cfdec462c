// The program killed outright while the front end uploads: bills saved
// before this PC was registered get their cloud ids in the first batch, so a
// kill can land inside that transaction or inside an acknowledgement.
#include <gtest/gtest.h>

#include <set>

#include "billing/chain.h"
#include "db/settings.h"
#include "support.h"
#include "support/bill_draft.h"
#include "support/kill_loop.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using json = nlohmann::json;

TEST(PushKill, KilledWhileUploadingKeepsEveryBillWholeAndEveryUnackedTrace) {
  test::TempDir data;
  {
    auto p = test::ServeProcess::start({.data = data.path()});
    ASSERT_NE(p.port, 0) << p.first_line << p.err;
    const auto run = test::call_until_killed(p, 150, [](int n) {
      const json line = test::bill_line(0, "Soap " + std::to_string(n), 1000 + n, 1, 1000 + n);
      return std::pair{std::string("save_bill"), json{{"draft", test::bill_draft(json::array({line}))}}};
    });
    ASSERT_GE(run.answered.size(), 150u);
  }
  {
    auto db = test::open_shop_db(data.path());
    ASSERT_TRUE(db);
    for (auto [k, v] : {std::pair{"account_uid", "uid-1"}, {"restore_state", "done"}, {"restore_uid", "uid-1"},
                        {"device_code", "D2"}})
      ASSERT_TRUE(setting_set(db->conn, k, v));
  }

  // Call 0 is cheap, so the kill lands in the first prepare's cloud ids or
  // in the acknowledgements after it.
  // A kill can land after an acknowledgement's commit and before its answer:
  // such a bill may be in either state, but whole.
  std::set<int64_t> acked, in_flight;
  for (size_t kill_after : {1u, 9u}) {
    auto p = test::ServeProcess::start({.data = data.path()});
    ASSERT_NE(p.port, 0) << p.first_line << p.err;
    auto next = [](int n) {
      if (n == 0) return std::pair{std::string("sync_pending"), json::object()};
      if (n % 2 == 1) return std::pair{std::string("push_prepare"), json{{"uid", "uid-1"}, {"limit", 5}}};
      const std::string id = std::to_string(n / 2);
      return std::pair{std::string("push_done"), json{{"key", "bill:" + id + ":" + id}}};
    };
    const auto run = test::call_until_killed(p, kill_after, next);
    EXPECT_EQ(run.refused, "");
    EXPECT_TRUE(run.died_of_kill);
    for (size_t n = 2; n < run.answered.size(); n += 2) acked.insert(static_cast<int64_t>(n / 2));
    if (const size_t n = run.answered.size(); n >= 2 && n % 2 == 0) in_flight.insert(static_cast<int64_t>(n / 2));
  }

  auto db = test::open_shop_db(data.path());
  ASSERT_TRUE(db);
  auto broken = verify_bill_chain(db->conn);
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
  auto st = Stmt::prepare(db->conn, "SELECT id, COALESCE(cloud_id, ''), is_synced, "
                                   "(SELECT count(*) FROM bill_versions v WHERE v.bill_id = b.id AND v.kind = 'cloud_id'), "
                                   "(SELECT count(*) FROM sync_outbox o WHERE o.entity = 'bill' AND o.entity_id = b.id) "
                                   "FROM bills b ORDER BY id");
  ASSERT_TRUE(st);
  int bills = 0;
  while (*st->step()) {
    ++bills;
    const int64_t id = st->col_int(0);
    const bool has_id = !st->col_text(1).empty();
    EXPECT_EQ(st->col_int(3), has_id ? 1 : 0) << "bill " << id;
    if (in_flight.contains(id) && !acked.contains(id)) {
      EXPECT_EQ(st->col_int(4) == 0, st->col_int(2) == 1) << "bill " << id;
    } else if (acked.contains(id)) {
      EXPECT_EQ(st->col_int(4), 0) << "bill " << id;
      EXPECT_EQ(st->col_int(2), 1) << "bill " << id;
    } else {
      EXPECT_EQ(st->col_int(4), 1) << "bill " << id;
      EXPECT_EQ(st->col_int(2), 0) << "bill " << id;
    }
  }
  EXPECT_GE(bills, 150);
  EXPECT_FALSE(acked.empty());
}

}  // namespace
}  // namespace tv
