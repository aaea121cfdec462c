// The small billing commands: held carts, the open cart, the credit-note
// lookup, and the chain check beside the counter.
#include "billing_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "billing/chain.h"
#include "db/snapshot.h"

namespace tv {
namespace {

using test::json;

class BillingCommands : public test::BillingDb {};

TEST_F(BillingCommands, HeldCartsComeBackByteForByte) {
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");
  const std::string held = "[\n  {\"id\": \"h1\", \"items\": [ ], \"customer\": null}\n] \n";
  ASSERT_TRUE(h.call("save_held", {{"json", held}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_held")), held);
  ASSERT_TRUE(h.call("save_held", {{"json", "[]"}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");

  for (const std::string bad : {"{}", "5", "\"[]\"", "[1] x", "[1,", "", "not json"}) {
    EXPECT_EQ(test::error_message(h.call("save_held", {{"json", bad}})), "held bills could not be saved") << bad;
  }
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");

  std::string big = "[\"" + std::string(2'000'000 - 4, 'x') + "\"]";
  ASSERT_EQ(big.size(), 2'000'000u);
  EXPECT_TRUE(h.call("save_held", {{"json", big}}).ok);
  EXPECT_EQ(test::error_message(h.call("save_held", {{"json", big + " "}})), "held bills could not be saved");
  EXPECT_EQ(test::ok_body(h.call("load_held")).get<std::string>().size(), 2'000'000u);
}

TEST_F(BillingCommands, OpenCartKeptApartFromTheHeldOnes) {
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), "null");
  const std::string cart = "{\"items\": [{\"key\": \"l1\", \"qty\": 2}], \"customer\": null}\n";
  ASSERT_TRUE(h.call("save_open_cart", {{"json", cart}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), cart);
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");

  const std::string too_big = "{\"a\": \"" + std::string(2'000'000, 'x') + "\"}";
  for (const std::string& bad : std::vector<std::string>{"[]", "5", "\"{}\"", "{} x", "", too_big}) {
    EXPECT_EQ(test::error_message(h.call("save_open_cart", {{"json", bad}})), "the open bill could not be kept")
        << bad.substr(0, 8);
  }
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), cart);
  ASSERT_TRUE(h.call("save_open_cart", {{"json", "null"}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), "null");
}

// A crash between the sale's commit and the screen's next write must not
// bring the sold items back as a bill in progress.
TEST_F(BillingCommands, ASavedSaleTakesTheOpenCartWithIt) {
  const int64_t rice = item("Rice", 5000, 10);
  ASSERT_TRUE(h.call("save_open_cart", {{"json", "{\"items\": [1]}"}}).ok);
  ASSERT_TRUE(h.call("save_held", {{"json", "[{\"id\": \"h1\"}]"}}).ok);
  ASSERT_TRUE(save(draft(json::array({line(rice, "Rice", 5000, 1, 5000)}))).ok);
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), "null");
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[{\"id\": \"h1\"}]");
}

TEST_F(BillingCommands, CreditNoteFoundByWhatTheCashierTypes) {
  exec("INSERT INTO credit_notes (number, customer_id, bill_id, amount_paise, used_paise, created_at) VALUES "
       "('CN-D1-13', NULL, 13, 2500, 300, 77), ('PTS-1', 4, 0, 100, 0, 78)");
  const json note = {{"id", 1}, {"number", "CN-D1-13"}, {"customerId", nullptr}, {"amountPaise", 2500},
                     {"usedPaise", 300}, {"createdAt", 77}};
  for (const char* typed : {"cn-d1-13", " CN-D1-13 ", "D1-13", "d1 - 13"})
    EXPECT_EQ(test::ok_body(h.call("find_credit_note", {{"number", typed}})), note) << typed;
  for (const char* typed : {"CN D1 13x", "PTS-1", "", "CN5"})
    EXPECT_EQ(test::ok_body(h.call("find_credit_note", {{"number", typed}})), nullptr) << typed;
}


// The chain check walks a snapshot: a sale and a search at the counter are
// answered while the walk over many bills is held in its middle.
TEST_F(BillingCommands, TheCounterAnswersWhileTheChainWalkRuns) {
  const int64_t rice = item("Rice", 5000, 100);
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
       "INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode) SELECT i, 100, 100, 'CASH' FROM n");
  ASSERT_TRUE(rechain_all_bills(conn()));
  // The walk takes the first free reader.
  sqlite3* reader = nullptr;
  {
    auto s = read_snapshot(*t.db);
    ASSERT_TRUE(s);
    reader = s->conn();
  }
  struct Pause {
    std::mutex mu;
    std::condition_variable cv;
    bool walking = false, go = false;
  } p;
  sqlite3_progress_handler(
      reader, 1000,
      [](void* arg) -> int {
        auto& p = *static_cast<Pause*>(arg);
        std::unique_lock lk(p.mu);
        p.walking = true;
        p.cv.notify_all();
        // Bounded: a walk that holds the counter up ends the test, not hangs it.
        p.cv.wait_for(lk, std::chrono::seconds(30), [&] { return p.go; });
        return 0;
      },
      &p);
  std::atomic<bool> walked{false};
  Reply walk;
  std::thread walker([&] {
    walk = h.call("verify_bills");
    walked = true;
  });
  {
    std::unique_lock lk(p.mu);
    ASSERT_TRUE(p.cv.wait_for(lk, std::chrono::seconds(30), [&] { return p.walking; }));
  }
  const Reply sale = save(draft(json::array({line(rice, "Rice", 5000, 1, 5000)})));
  const Reply found = h.call("search_products", {{"query", "rice"}});
  const bool before_the_walk_ended = !walked;
  {
    std::lock_guard lk(p.mu);
    p.go = true;
  }
  p.cv.notify_all();
  walker.join();
  sqlite3_progress_handler(reader, 0, nullptr, nullptr);
  EXPECT_TRUE(before_the_walk_ended);
  EXPECT_TRUE(sale.ok) << sale.json;
  EXPECT_EQ(test::ok_body(found).size(), 1u);
  EXPECT_EQ(test::ok_body(walk), nullptr);
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr) << "the sale chained on";
}

// Both of the check's passes over the chain (the search for unhashed bills
// and the walk) keep the reader's page cache small, so a longer chain costs
// no more memory; the reader has its own cache size back for the next read.
TEST_F(BillingCommands, TheChainCheckTakesNoMoreMemoryForALongerChain) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
       "INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode) "
       "SELECT i, 'bill_' || i, i, 100, 100, 'CASH' FROM n");
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
       "INSERT INTO bill_items (bill_id, product_id, item_name, unit, price_paise, qty, total_paise) "
       "SELECT (i + 2) / 3, 1, printf('%.120c', 'x'), 'Pcs', 100, 1, 100 FROM n");
  ASSERT_TRUE(rechain_all_bills(conn()));
  const int64_t file_bytes = query_int(conn(), "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size").value();
  const int64_t cache_size = query_int(conn(), "PRAGMA cache_size").value();
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr);
  auto after = read_snapshot(*t.db);
  ASSERT_TRUE(after);
  ASSERT_FALSE(after->on_main());
  int used = 0, highest = 0;
  ASSERT_EQ(sqlite3_db_status(after->conn(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0), SQLITE_OK);
  EXPECT_GT(file_bytes, 8 << 20);
  EXPECT_LT(used, 2 << 20) << "of a file of " << file_bytes << " bytes";
  EXPECT_EQ(query_int(*after, "PRAGMA cache_size").value(), cache_size);
}

}  // namespace
}  // namespace tv
