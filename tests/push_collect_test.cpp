// The upload batch: who may upload, the cloud ids and queue rows records
// get before they go, the order and room of a batch, and the stock events.
#include <gtest/gtest.h>

#include "billing/chain.h"
#include "cloud/identity.h"
#include "cloud/push_collect.h"
#include "cloud/stock_watermark.h"
#include "db/settings.h"
#include "push_flow.h"

namespace tv {
namespace {

using ipc::json;

class PushCollect : public test::PushFlow {
 protected:
  // A customer that already has its cloud id, queued once.
  void queued_customer(int64_t id) {
    // The outbox id is left to SQLite, so the first row of an empty queue gets 1; the key
    // "customer:7:1" further down depends on it.
    exec("INSERT INTO customers (id, cloud_id, name) VALUES (" + std::to_string(id) + ", 'customer_D2_" +
         std::to_string(id) + "', 'C" + std::to_string(id) + "')");
    exec("INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES ('customer', " + std::to_string(id) + ", 1)");
  }
  // cloud_id and return_of go into the SQL as they are, so callers pass NULL or a literal with its
  // own quotes, while kind is quoted here.
  void sale_row(int64_t id, const std::string& cloud_id, const std::string& kind = "sale",
                const std::string& return_of = "NULL") {
    exec("INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode, kind, return_of) "
         "VALUES (" + std::to_string(id) + ", " + cloud_id + ", 1000, 100, 100, 'CASH', '" + kind + "', " + return_of +
         ")");
  }
  // Nothing checks that the record exists, which lets the tests queue orphans and unknown
  // entities.
  void queue(const std::string& entity, int64_t id) {
    exec("INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES ('" + entity + "', " + std::to_string(id) +
         ", 1)");
  }
  std::string outbox() { return text("SELECT group_concat(entity || ':' || entity_id, ' ') FROM (SELECT * FROM sync_outbox ORDER BY id)"); }
};

TEST_F(PushCollect, WaitsForTheAccountAndTheRestore) {
  queued_customer(1);
  // Bill 5 has no row in bills. A call that did any work would drop this orphan and change the
  // fingerprint.
  queue("bill", 5);
  set("restore_state", "running");
  // Taken while restore_state is "running". The last case sets that value again, and the
  // comparison after the loop needs it, so a new case must not go last with another state.
  const std::string before = test::fingerprint(conn());
  struct Case {
    const char* uid;
    const char* restore_state;
    const char* want;
  } cases[] = {{"", "done", "not_logged_in"},
               {"uid-2", "done", "not_logged_in"},
               {"uid-1", "running", "first_download"}};
  for (const auto& c : cases) {
    set("restore_state", c.restore_state);
    // Waiting is a normal answer with no documents, not an error, and an account other than the
    // one logged in gets the same reason as none.
    EXPECT_EQ(test::ok_body(call("push_prepare", {{"uid", c.uid}, {"limit", 50}})),
              json::parse(std::string(R"({"docs":[],"held":0,"waiting":")") + c.want + "\"}"))
        << c.uid << " " << c.restore_state;
  }
  EXPECT_EQ(test::fingerprint(conn()), before) << "a waiting call does nothing";
  set("restore_state", "done");
  set(setting_key::kDeviceCode, "");
  // A missing device code is an error and not a wait, even with the right account and a finished
  // restore.
  EXPECT_EQ(test::error_message(call("push_prepare", {{"uid", "uid-1"}, {"limit", 5}})), kNoDeviceCode);
  set(setting_key::kDeviceCode, "D2");
  EXPECT_EQ(test::ok_body(call("push_prepare", {{"uid", "uid-1"}, {"limit", 50}, {"skip", nullptr}}))["waiting"], "");
}

TEST_F(PushCollect, LoneCustomersAreQueuedOnceWithTheirOwnTime) {
  exec("INSERT INTO customers (id, name, created_at) VALUES (1, 'a', 111), (2, 'b', 222)");
  exec("INSERT INTO customers (id, name, created_at, is_deleted) VALUES (3, 'gone', 333, 1)");
  exec("INSERT INTO customers (id, cloud_id, name, created_at) VALUES (4, 'customer_C9_4', 'phone', 444)");
  exec("UPDATE customers SET is_synced = 1 WHERE id = 4");
  // Customer 2 is queued already with created_at 1, so a second row for it would show up as 2@222.
  queue("customer", 2);
  prepare(1);
  EXPECT_EQ(setting(kLoneCustomersQueued), "1");
  // Customer 1 takes its own created_at, 111, and not the time of the call. Both rows are still
  // there because preparing a batch does not clear what it sends; the acknowledgement does.
  EXPECT_EQ(text("SELECT group_concat(entity_id || '@' || created_at, ' ') FROM (SELECT * FROM sync_outbox ORDER BY id)"),
            "2@1 1@111") << "the queued one keeps its row; deleted and cloud ones are left";
  exec("INSERT INTO customers (id, name, created_at) VALUES (5, 'later', 555)");
  // The queue is emptied so that a row for customer 5 could come only from the next call. The
  // stored flag keeps the pass from running again.
  exec("DELETE FROM sync_outbox");
  prepare();
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity_id = 5"), 0);
}

TEST_F(PushCollect, ABillSavedBeforeRegistrationGetsItsIdOnceAndTheChainHolds) {
  // Without a device code the save cannot build cloud ids, which leaves the bill with none until
  // the first batch.
  ASSERT_TRUE(setting_delete(conn(), setting_key::kDeviceCode));
  const int64_t buyer = customer("Asha");
  json d = draft(json::array({line(0, "Rice", 5000, 1, 5000)}));
  d["customerId"] = buyer;
  auto saved = save(d);
  ASSERT_TRUE(saved.ok) << saved.json;
  const int64_t bill = count("SELECT MAX(id) FROM bills");
  ASSERT_EQ(count("SELECT count(*) FROM bills WHERE cloud_id IS NULL OR cloud_id = ''"), 1);
  set(setting_key::kDeviceCode, "D2");

  // The ids are filled in from the device code and the row's own number, for the bill, its line
  // and its customer alike.
  const json batch = prepare();
  const std::string id = std::to_string(bill);
  EXPECT_EQ(text("SELECT cloud_id FROM bills"), "bill_D2_" + id);
  EXPECT_EQ(text("SELECT cloud_id FROM bill_items"), "bill_item_D2_" + std::to_string(count("SELECT id FROM bill_items")));
  EXPECT_EQ(text("SELECT cloud_id FROM customers"), "customer_D2_" + std::to_string(buyer));
  // Giving a saved bill its cloud id is recorded as a version of its own, so the chain still
  // verifies after the row has changed.
  EXPECT_EQ(count("SELECT count(*) FROM bill_versions WHERE kind = 'cloud_id'"), 1);
  // The outer result says whether the chain could be read, the inner one names a broken bill;
  // nullopt inside means it holds.
  auto broken = verify_bill_chain(conn());
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
  const auto k = keys(batch);
  EXPECT_NE(std::find(k.begin(), k.end(), "customer:" + std::to_string(buyer) + ":" +
                                              std::to_string(count("SELECT MAX(id) FROM sync_outbox WHERE entity = 'customer'"))),
            k.end()) << "its customer goes with it";

  // The bill has its id now, so a second batch must not write another version. The count covers
  // every kind, so the save wrote none either.
  prepare();
  EXPECT_EQ(count("SELECT count(*) FROM bill_versions"), 1);
}

TEST_F(PushCollect, AFullBatchEndsTheCall) {
  // Queued 7 before 3, so the first key shows that the batch follows the queue and not the
  // customer number.
  queued_customer(7);
  queued_customer(3);
  sale_row(20, "NULL", "exchange");
  queue("bill", 20);
  queue("zzz", 1);
  const json one = prepare(1);
  EXPECT_EQ(keys(one), std::vector<std::string>{"customer:7:1"});
  EXPECT_EQ(one["held"], 0) << "the bills were not reached";

  // Held rows are counted anew in each batch and stay queued, so two rounds give the same 2 rather
  // than 2 and then 0.
  for (int round = 0; round < 2; ++round) {
    const json all = prepare(0 + 50);
    EXPECT_EQ(all["held"], 2) << "the exchange bill and the unknown entity, every batch";
  }
  EXPECT_EQ(keys(prepare(0)).size(), 1u) << "a limit of 0 is 1";
  // With the first two this makes 252 queued customers, enough to show that a limit of 500 is cut
  // to 200.
  for (int i = 10; i < 260; ++i) queued_customer(i);
  EXPECT_EQ(keys(prepare(500)).size(), 200u);
}

TEST_F(PushCollect, ReturnsQueueTheirSaleByWhoseItIs) {
  // Sale 1 is this device's, 2 belongs to device C3, and 3 has no cloud id yet and counts as this
  // device's. Returns 11 to 14 point at these three and at a sale that does not exist.
  sale_row(1, "'bill_D2_1'");
  sale_row(2, "'bill_C3_2'");
  sale_row(3, "NULL");
  sale_row(11, "'bill_D2_11'", "return", "1");
  sale_row(12, "'bill_D2_12'", "return", "2");
  sale_row(13, "'bill_D2_13'", "return", "3");
  sale_row(14, "'bill_D2_14'", "return", "99");
  for (int id : {11, 12, 13, 14}) queue("bill", id);
  queue("credit_note", 4);
  queue("bill_ret", 77);
  prepare();
  // A return onto one's own sale queues the whole bill again. For another device's sale a bill_ret
  // row is queued instead, so that device's document is not sent in full from here.
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'bill' AND entity_id IN (1, 3)"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'bill_ret' AND entity_id = 2"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'bill' AND entity_id = 2"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'credit_note'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'bill_ret' AND entity_id = 77"), 1)
      << "a gone sale's row stays";
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'bill' AND entity_id = 99"), 0)
      << "a missing sale is never queued";
}

TEST_F(PushCollect, OrphanRowsGo) {
  // Each of these entities has no record 404, so its row is dropped; an entity the code does not
  // know is kept.
  for (const char* entity : {"customer", "item", "item_stock", "bill", "txn"}) queue(entity, 404);
  queue("zzz", 404);
  prepare();
  EXPECT_EQ(outbox(), "zzz:404");
}

TEST_F(PushCollect, AFailedCloudIdStepKeepsNothingButTheLoneCustomers) {
  exec("INSERT INTO customers (id, name, created_at) VALUES (1, 'a', 111)");
  sale_row(5, "NULL");
  queue("bill", 5);
  // Item 8 has no queue row of its own, yet the cloud id step gives it an id and queues it, as the
  // retry at the end shows.
  exec("INSERT INTO items (id, name) VALUES (8, 'Bought')");
  exec("INSERT INTO suppliers (id, name) VALUES (1, 'S')");
  exec("INSERT INTO purchases (id, supplier_id, bill_date) VALUES (1, 1, 100)");
  exec("INSERT INTO purchase_lines (purchase_id, item_id, item_name, qty, rate_paise, line_total_paise) "
       "VALUES (1, 8, 'Bought', 1, 100, 100)");
  {
    // The fault makes updates of items fail until the block ends; without the braces the retry
    // below would fail too.
    test::WriteFault fault(conn(), "items", "UPDATE");
    EXPECT_EQ(test::error_message(call("push_prepare", {{"uid", "uid-1"}, {"limit", 50}})), "database: test fault");
  }
  // Queuing the lone customers is committed on its own before the cloud ids, so its flag and row
  // outlive the failure. They must stay together: the flag alone would lose customer 1 for good.
  EXPECT_EQ(setting(kLoneCustomersQueued), "1");
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'customer' AND entity_id = 1"), 1);
  // The cloud ids of all tables and the version row belong to one transaction; a bill with an id
  // but no version would not match its chain.
  EXPECT_EQ(count("SELECT count(*) FROM bills WHERE cloud_id IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM customers WHERE cloud_id IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM suppliers WHERE cloud_id IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM bill_versions"), 0);
  prepare();
  EXPECT_EQ(text("SELECT cloud_id FROM items WHERE id = 8"), "item_D2_8");
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item' AND entity_id = 8"), 1);
}

// --- stock -----------------------------------------------------------------

class PushStock : public PushCollect {
 protected:
  // The timestamp is 1000 + id, and the id is what the stock watermark counts in.
  void move(int64_t id, int64_t item, const std::string& reason) {
    exec("INSERT INTO stock_movements (id, item_id, change, balance_after, reason, timestamp) VALUES (" +
         std::to_string(id) + ", " + std::to_string(item) + ", 1, 1, '" + reason + "', " + std::to_string(1000 + id) +
         ")");
  }
};

TEST_F(PushStock, OnlyReasonsNoBillExplainsBecomeEvents) {
  // The item is already synced, so it adds no document of its own and the key lists hold stock
  // alone.
  exec("INSERT INTO items (id, cloud_id, name, track_stock, is_synced) VALUES (1, 'item_D2_1', 'Rice', 1, 1)");
  int64_t id = 1;
  // These movements take ids 1 to 4 and leave id at 5 for the manual one below.
  for (const char* reason : {"SALE", "BILL_EDIT", "BILL_DELETE", "REMOTE"}) move(id++, 1, reason);
  auto none = stock_events_pending(conn());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count, 0);
  EXPECT_EQ(keys(prepare()), std::vector<std::string>{});
  move(id, 1, "MANUAL");
  move(id + 1, 999, "MANUAL");  // its item is gone
  auto pending = stock_events_pending(conn());
  ASSERT_TRUE(pending);
  // The count includes movement 6 although its item is gone; the batch passes over it and sends
  // movement 5 alone.
  EXPECT_EQ(pending->count, 2);
  const auto got = keys(prepare());
  // The event comes first, then the item's stock merge, stamped with the newest outbox row, which
  // this call queued itself.
  EXPECT_EQ(got, (std::vector<std::string>{"sm:5:0", "item_stock:1:" + text("SELECT MAX(id) FROM sync_outbox")}));
}

TEST_F(PushStock, TheEventStepStopsAtAnItemWithoutItsCloudId) {
  exec("INSERT INTO items (id, cloud_id, name) VALUES (1, 'item_D2_1', 'a'), (2, NULL, 'b')");
  move(5, 1, "MANUAL");
  move(6, 2, "MANUAL");
  move(7, 1, "MANUAL");
  PushBatch batch;
  int64_t mark = -1;
  // Movement 6 waits for its item's cloud id, and 7 must wait behind it although item 1 is ready:
  // the watermark is a single number, so acknowledging 7 would pass over 6. False means the batch
  // still has room.
  auto full = append_stock_events(conn(), batch, 50, UploadIdentity{"D2", "inst", "uid-1"}, mark);
  ASSERT_TRUE(full);
  EXPECT_FALSE(*full);
  // mark starts at -1 to show that the call fills it in; it is the watermark the events were read
  // from, still 0, and not the last event added.
  EXPECT_EQ(mark, 0);
  ASSERT_EQ(batch.docs.size(), 1u);
  EXPECT_EQ(batch.docs[0].key, "sm:5:0");
  EXPECT_EQ(batch.docs[0].doc_id, "sm_D2_5");
}

TEST_F(PushStock, AFullBatchOfEventsComesBackBeforeTheBills) {
  exec("INSERT INTO items (id, cloud_id, name, is_synced) VALUES (1, 'item_D2_1', 'a', 1)");
  for (int id = 1; id <= 5; ++id) move(id, 1, "MANUAL");
  for (int id = 1; id <= 5; ++id) queue("stock_event", id);
  sale_row(20, "NULL", "exchange");
  queue("bill", 20);
  // Three of the five events fill the batch, so the call returns before the exchange bill is
  // looked at and held stays 0.
  const json batch = prepare(3);
  EXPECT_EQ(keys(batch), (std::vector<std::string>{"sm:1:0", "sm:2:0", "sm:3:0"}));
  EXPECT_EQ(batch["held"], 0);
  // This moves the watermark to 3. The next batch has room for everything, reaches the cleaning
  // step and drops queue rows 1 to 3.
  done("sm:3:0");
  prepare();
  EXPECT_EQ(text("SELECT group_concat(entity_id) FROM sync_outbox WHERE entity = 'stock_event'"), "4,5")
      << "a whole batch cleans up to the watermark";
}

TEST_F(PushStock, AnUntrackedItemNeverGetsAStockMerge) {
  exec("INSERT INTO items (id, cloud_id, name, track_stock) VALUES (1, 'item_D2_1', 'a', 0), (2, 'item_D2_2', 'b', 1)");
  // The movement id doubles as the item id. Both items get a restock and a line on bill 9, so each
  // way of queuing a stock merge meets the untracked item 1.
  for (int item : {1, 2}) move(item, item, "RESTOCK");
  sale_row(9, "'bill_D2_9'");
  exec("INSERT INTO bill_items (bill_id, product_id, item_name, price_paise, qty, total_paise) VALUES "
       "(9, 1, 'a', 100, 1, 100), (9, 2, 'b', 100, 1, 100)");
  queue("bill", 9);
  prepare();
  EXPECT_EQ(text("SELECT group_concat(entity_id) FROM sync_outbox WHERE entity = 'item_stock'"), "2");
}

}  // namespace
}  // namespace tv
