// The program killed outright while the front end hands it pages of bills
// of tracked items and of khata entries: every document is applied whole or
// not at all, so sending the pages again ends as an uninterrupted run.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "boot/boot.h"
#include "billing/chain.h"
#include "billing/dues.h"
#include "cloud/pull.h"
#include "db/settings.h"
#include "support.h"
#include "support/kill_loop.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using json = nlohmann::json;

// Kills the running program during a download and checks that sending everything again ends in the
// same database as a run without a break. page() derives its documents from the page number alone,
// so the running program and apply_all() get identical input. seed() has to run first, since the
// documents refer to its items and customers. The test inspects the database as the kill left it,
// applies all pages over it, and compares the text from rows() with that of a fresh database that
// got the pages once.
constexpr int kPages = 40;

// Page n: bills on even pages, khata entries on odd ones, 8 documents each.
std::pair<std::string, json> page(int n) {
  json docs = json::array();
  const bool bills = n % 2 == 0;
  for (int k = 0; k < 8; ++k) {
    // Numbers the documents across all pages, so ids and times never repeat: page 3 holds 24 to
    // 31.
    const int i = n * 8 + k;
    const int64_t synced = 1700000000000 + i;
    if (bills) {
      const std::string id = "bill_K9_" + std::to_string(i);
      json lines = json::array();
      for (int l = 0; l < 2; ++l) {
        // Gives items 1 to 6, the ones seeded, and two different ones within a bill: for i = 5
        // they are 6 and 1.
        const int item = 1 + (i + l) % 6;
        // Quantities 1 and 2 at a price of 10 make 10 + 20, the totalAmount of 30 below.
        lines.push_back({{"cloudId", id + "_l" + std::to_string(l)}, {"productCloudId", "item_K_" + std::to_string(item)},
                         {"itemName", "Item"}, {"price", 10}, {"quantity", 1 + l}, {"subtotal", 10 * (1 + l)}});
      }
      docs.push_back({{"id", id}, {"data", {{"timestamp", synced}, {"totalAmount", 30}, {"lines", lines},
                                            {"customerCloudId", "customer_K_1"}, {"syncedAt", synced}}}});
    } else {
      docs.push_back({{"id", "txn_K9_" + std::to_string(i)},
                      {"data", {{"customerCloudId", "customer_K_" + std::to_string(1 + i % 3)}, {"amount", 5 + i},
                                {"type", i % 4 == 0 ? "GIVE" : "TAKE"}, {"timestamp", synced}, {"syncedAt", synced}}}});
    }
  }
  return {bills ? "bills" : "transactions", docs};
}

// The time of the last document, k = 7: page 2 ends at 1700000000023.
int64_t page_newest(int n) { return 1700000000000 + n * 8 + 7; }

Status seed(sqlite3* conn) {
  for (auto [k, v] : {std::pair{"account_uid", "uid-1"}, {"restore_state", "done"}, {"restore_uid", "uid-1"},
                      {"device_code", "D2"}})
    TV_CHECK(setting_set(conn, k, v));
  // The 160 bills take 480 pieces from six items, about 80 from each, so a stock of 100 does not
  // run out.
  return exec_batch(conn,
                    "INSERT INTO items (cloud_id, name, stock, track_stock, is_synced) VALUES ('item_K_1', 'A', 100, 1, 1),"
                    "('item_K_2', 'B', 100, 1, 1), ('item_K_3', 'C', 100, 1, 1), ('item_K_4', 'D', 100, 1, 1),"
                    "('item_K_5', 'E', 100, 1, 1), ('item_K_6', 'F', 100, 1, 1);"
                    "INSERT INTO customers (cloud_id, name, is_synced) VALUES ('customer_K_1', 'A', 1),"
                    "('customer_K_2', 'B', 1), ('customer_K_3', 'C', 1);");
}

// Works on an open connection without the server, so it serves both the killed database and the
// fresh one.
Status apply_all(sqlite3* conn) {
  for (int n = 0; n < kPages; ++n) {
    auto [kind, docs] = page(n);
    std::vector<CloudDoc> list;
    for (const auto& d : docs) list.push_back(CloudDoc{d["id"].get<std::string>(), d["data"]});
    TV_TRY(PullResult r, apply_pulled_docs(conn, build_synced_records(), kBillDues, kind, list, true));
    (void)r;
  }
  return {};
}

// The rows the pull writes, without the times of applying.
std::string rows(sqlite3* conn) {
  // Each query has a fixed order, so equal data gives equal text. Bill ids and hashes are
  // included, so the bills must also have been stored in the same order.
  return test::query_rows(
      conn, {"SELECT id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, hash, prev_hash, is_synced FROM bills "
        "ORDER BY id",
        "SELECT l.id, b.cloud_id, l.cloud_id, l.product_id, l.qty, l.total_paise FROM bill_items l JOIN bills b ON "
        "b.id = l.bill_id ORDER BY l.id",
        "SELECT cloud_id, stock FROM items ORDER BY id",
        "SELECT item_id, change, balance_after, reason, note, bill_id FROM stock_movements ORDER BY id",
        "SELECT cloud_id, udhaar_paise, paid_paise FROM customers ORDER BY id",
        "SELECT cloud_id, customer_id, amount_paise, type, timestamp FROM udhaar_transactions ORDER BY cloud_id",
        "SELECT collection, synced_at_ms FROM sync_cursors ORDER BY collection"});
}

TEST(PullKill, KilledWhilePullingKeepsEveryDocumentWholeAndEndsAsAnUninterruptedRun) {
  test::TempDir data;
  {
    auto p = test::ServeProcess::start({.data = data.path()});
    ASSERT_NE(p.port, 0) << p.first_line << p.err;
    p.stop();
  }
  {
    // The connection closes with this block, before the program opens the same data again.
    auto db = test::open_shop_db(data.path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(seed(db->conn));
  }
  {
    auto p = test::ServeProcess::start({.data = data.path()});
    ASSERT_NE(p.port, 0) << p.first_line << p.err;
    const auto run = test::call_until_killed(p, 12, [](int n) {
      // Once the pages run out, a harmless read keeps calls going until the kill comes.
      if (n >= kPages) return std::pair{std::string("sync_cursors"), json::object()};
      auto [kind, docs] = page(n);
      return std::pair{std::string("pull_apply"), json{{"kind", kind}, {"docs", docs}}};
    });
    EXPECT_EQ(run.refused, "");
    EXPECT_TRUE(run.died_of_kill);
    EXPECT_GE(run.answered.size(), 12u);
  }

  auto db = test::open_shop_db(data.path());
  ASSERT_TRUE(db);
  // SQLite answers a single row "ok" for a sound file, so any other row is damage.
  EXPECT_EQ(*query_int(db->conn, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
  auto broken = verify_bill_chain(db->conn);
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
  // A cursor may stand only at the end of a page, or at 0; a time in between would mean that it
  // moved within a page.
  std::set<int64_t> newest = {0};
  for (int n = 0; n < kPages; ++n) newest.insert(page_newest(n));
  {
    auto st = Stmt::prepare(db->conn, "SELECT synced_at_ms FROM sync_cursors");
    ASSERT_TRUE(st);
    while (*st->step()) EXPECT_TRUE(newest.contains(st->col_int(0))) << st->col_int(0);
  }
  // Each bill's stock was moved once: one movement per line of each stored bill.
  EXPECT_EQ(*query_int(db->conn, "SELECT count(*) FROM stock_movements"), *query_int(db->conn, "SELECT count(*) FROM bill_items"));

  // Starts again at page 0, so pages stored before the kill come a second time and must change
  // nothing.
  ASSERT_TRUE(apply_all(db->conn));
  test::TestDb fresh;
  ASSERT_TRUE(seed(fresh.conn()));
  ASSERT_TRUE(apply_all(fresh.conn()));
  const std::string got = rows(db->conn), want = rows(fresh.conn());
  // The texts are long, so they go to files for comparison instead of into the test's message.
  if (got != want) {
    std::ofstream("/tmp/pull_kill_got.txt") << got;
    std::ofstream("/tmp/pull_kill_want.txt") << want;
  }
  EXPECT_TRUE(got == want) << "see /tmp/pull_kill_got.txt and /tmp/pull_kill_want.txt";
  // Bills added after the kill must link on to those stored before it.
  broken = verify_bill_chain(db->conn);
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
}

}  // namespace
}  // namespace tv
