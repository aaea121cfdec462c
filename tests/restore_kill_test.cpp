// The program killed outright while the restore screen hands it pages: the
// database opens with the restore still needed, and running the whole
// sequence again ends as an uninterrupted restore.
#include <gtest/gtest.h>

#include <fstream>

#include "boot/boot.h"
#include "billing/chain.h"
#include "billing/dues.h"
#include "cloud/restore.h"
#include "db/settings.h"
#include "support.h"
#include "support/kill_loop.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using json = nlohmann::json;

// Ten pages for each of the four kinds. restore_page picks the kind with n / 10, so a value above
// 40 would read past the end of its kinds array.
constexpr int kRestorePages = 40;
constexpr int kDocs = 20;

// Customers, items, bills, then khata entries, ten pages each; some entries
// name a customer the cloud copy does not have.
std::pair<std::string, json> restore_page(int n) {
  json docs = json::array();
  const int part = n / 10;
  for (int k = 0; k < kDocs; ++k) {
    // The number runs on across pages, so each kind has its own range: customers 0 to 199, items
    // 200 to 399, bills 400 to 599, entries 600 to 799.
    const int i = n * kDocs + k;
    // Rises with the document's number, so the newest time of a kind is in the last of its ten
    // pages; restore_all relies on that when it picks its cursors.
    const int64_t synced = 1700000000000 + i;
    const std::string customer = "customer_K_" + std::to_string(i % 150);
    if (part == 0) {
      docs.push_back({{"id", "customer_K_" + std::to_string(i)},
                      {"data", {{"name", "C" + std::to_string(i)}, {"totalUdhaar", 10 + i}, {"syncedAt", synced}}}});
    } else if (part == 1) {
      docs.push_back({{"id", "item_K_" + std::to_string(i)},
                      {"data", {{"name", "Item " + std::to_string(i)}, {"variant", "M / Red"}, {"lastPrice", 20},
                                {"stockQuantity", 50}, {"syncedAt", synced}}}});
    } else if (part == 2) {
      const std::string id = "bill_K9_" + std::to_string(i);
      json lines = json::array();
      // Three lines of 10, 20 and 30 add up to the bill's 60. The products fall in 200 to 399, the
      // numbers the item pages use.
      for (int l = 0; l < 3; ++l)
        lines.push_back({{"cloudId", id + "_l" + std::to_string(l)},
                         {"productCloudId", "item_K_" + std::to_string(200 + (i + l) % 200)}, {"itemName", "Item"},
                         {"price", 10}, {"quantity", 1 + l}, {"subtotal", 10 * (1 + l)}});
      docs.push_back({{"id", id}, {"data", {{"timestamp", synced}, {"totalAmount", 60}, {"lines", lines},
                                            {"customerCloudId", customer}, {"syncedAt", synced}}}});
    } else {
      // Entry 602 is 7 times 86, so it names customer_gone and is the one the test looks for among
      // the kept documents.
      docs.push_back({{"id", "txn_K9_" + std::to_string(i)},
                      {"data", {{"customerCloudId", i % 7 == 0 ? "customer_gone" : customer}, {"amount", 5 + i},
                                {"type", "TAKE"}, {"timestamp", synced}, {"syncedAt", synced}}}});
    }
  }
  static const char* kinds[] = {"customers", "items", "bills", "transactions"};
  return {kinds[part], docs};
}

Status restore_all(sqlite3* conn) {
  TV_CHECK(begin_restore(conn));
  std::vector<SyncCursor> cursors;
  // Pages go in the order of the kinds, so customers and items are in place before the bills and
  // entries that refer to them.
  for (int n = 0; n < kRestorePages; ++n) {
    auto [kind, docs] = restore_page(n);
    std::vector<CloudDoc> list;
    for (const auto& d : docs) list.push_back(CloudDoc{d["id"].get<std::string>(), d["data"]});
    TV_TRY(RestoreResult r, apply_restore_page(conn, build_synced_records(), kind, list));
    // Pages 9, 19, 29 and 39 end their kinds, which makes four cursors, one per collection.
    if (n % 10 == 9) cursors.push_back({kind, r.newest_synced_at});
  }
  return finish_restore(conn, kBillDues, "uid-1", cursors);
}

// The rows the restore writes, each record named by its cloud id: without
// the times of applying, and without the row ids, which an upsert over a row
// already there moves on.
std::string restored_rows(sqlite3* conn) {
  // The outer joins keep a bill without a customer, a line without an item and an item without a
  // style in the text, so a reference lost by the restore shows up as a difference instead of
  // dropping the row.
  return test::query_rows(
      conn, {"SELECT b.cloud_id, b.timestamp, c.cloud_id, b.total_paise, b.is_synced FROM bills b LEFT JOIN customers c "
        "ON c.id = b.customer_id ORDER BY b.cloud_id",
        "SELECT b.cloud_id, l.cloud_id, i.cloud_id, l.qty, l.total_paise FROM bill_items l JOIN bills b ON "
        "b.id = l.bill_id LEFT JOIN items i ON i.id = l.product_id ORDER BY l.cloud_id",
        "SELECT i.cloud_id, i.name, i.stock, s.name, i.size, i.color FROM items i LEFT JOIN styles s ON "
        "s.id = i.style_id ORDER BY i.cloud_id",
        "SELECT cloud_id, udhaar_paise, paid_paise FROM customers ORDER BY cloud_id",
        "SELECT t.cloud_id, c.cloud_id, t.amount_paise, t.type, t.timestamp FROM udhaar_transactions t JOIN customers c "
        "ON c.id = t.customer_id ORDER BY t.cloud_id",
        "SELECT collection, cloud_id, synced_at_ms FROM pull_kept ORDER BY collection, cloud_id",
        "SELECT collection, synced_at_ms FROM sync_cursors ORDER BY collection",
        "SELECT key, value FROM settings WHERE key IN ('restore_state', 'restore_uid') ORDER BY key"});
}

TEST(RestoreKill, KilledWhileRestoringStillNeedsTheRestoreAndAFullRunEndsAsAnUninterruptedOne) {
  test::TempDir data;
  {
    auto p = test::ServeProcess::start({.data = data.path()});
    ASSERT_NE(p.port, 0) << p.first_line << p.err;
    const auto run = test::call_until_killed(p, 12, [](int n) {
      if (n == 0) return std::pair{std::string("link_account"), json{{"uid", "uid-1"}, {"phone", "919876543210"}}};
      if (n == 1) return std::pair{std::string("restore_begin"), json::object()};
      // Past the last page the calls only ask a question. restore_finish is never sent, so the
      // state cannot have become done however late the kill lands.
      if (n - 2 >= kRestorePages) return std::pair{std::string("restore_needed"), json{{"uid", "uid-1"}}};
      auto [kind, docs] = restore_page(n - 2);
      return std::pair{std::string("restore_apply"), json{{"kind", kind}, {"docs", docs}}};
    });
    EXPECT_EQ(run.refused, "");
    EXPECT_TRUE(run.died_of_kill);
    // Twelve answers are the link, the begin and pages 0 to 9, so at least all the customers were
    // answered for before the kill.
    ASSERT_GE(run.answered.size(), 12u);
  }

  auto db = test::open_shop_db(data.path());
  ASSERT_TRUE(db);
  EXPECT_EQ(*query_int(db->conn, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
  auto needed = restore_needed_for(db->conn, "uid-1");
  ASSERT_TRUE(needed);
  EXPECT_TRUE(*needed);
  EXPECT_EQ(*setting_get(db->conn, "restore_state"), "running");

  // Runs from page 0 over the rows the killed run left, so the upserts meet rows already there as
  // well as new ones.
  ASSERT_TRUE(restore_all(db->conn));
  test::TestDb fresh;
  // The killed database got its account from link_account; here the same uid is set by hand, so
  // both stand as linked to the account the restore is for.
  ASSERT_TRUE(setting_set(fresh.conn(), setting_key::kAccountUid, "uid-1"));
  ASSERT_TRUE(restore_all(fresh.conn()));
  const std::string got = restored_rows(db->conn), want = restored_rows(fresh.conn());
  EXPECT_NE(want.find("transactions|txn_K9_602|"), std::string::npos);  // a kept entry
  if (got != want) {
    std::ofstream("/tmp/restore_kill_got.txt") << got;
    std::ofstream("/tmp/restore_kill_want.txt") << want;
  }
  // Compared as a plain bool so a mismatch does not print both long texts; the files hold them for
  // a diff.
  EXPECT_TRUE(got == want) << "see /tmp/restore_kill_got.txt and /tmp/restore_kill_want.txt";
  auto broken = verify_bill_chain(db->conn);
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
}

}  // namespace
}  // namespace tv
