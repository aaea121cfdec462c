// What an acknowledgement clears and what it leaves for the next batch, the
// keys it refuses, refusals noted on the outbox, and the pending list.
#include <gtest/gtest.h>

#include "cloud/push_ack.h"
#include "push_flow.h"

namespace tv {
namespace {

using ipc::json;

// The fixture inserts outbox rows with explicit ids because, for queued records, that id is the
// stamp at the end of a push key, and the tests need stamps below, at and above it.
class PushAck : public test::PushFlow {
 protected:
  Reply ack(const std::string& key) { return call("push_done", {{"key", key}}); }
  // created_at is 100 + id, so row 2 carries 102; the pending list test counts on that.
  void row(int64_t id, const std::string& entity, int64_t entity_id) {
    exec("INSERT INTO sync_outbox (id, entity, entity_id, created_at) VALUES (" + std::to_string(id) + ", '" + entity +
         "', " + std::to_string(entity_id) + ", " + std::to_string(100 + id) + ")");
  }
  // The inner select fixes the order before group_concat joins the rows, giving text such as
  // "item:12#5 customer:12#9".
  std::string rows() { return text("SELECT group_concat(entity || ':' || entity_id || '#' || id, ' ') FROM (SELECT * FROM sync_outbox ORDER BY id)"); }
};

TEST_F(PushAck, AChangeQueuedAfterTheStampKeepsTheRecordUnsynced) {
  exec("INSERT INTO customers (id, cloud_id, name, profile_dirty) VALUES (12, 'customer_D2_12', 'Asha', 1)");
  // Stamp 7 falls in the middle: rows 4 and 7 are covered by the upload, row 9 was queued after
  // it.
  for (int64_t id : {4, 7, 9}) row(id, "customer", 12);
  // The same record number under another entity, with an id below the stamp, shows that clearing
  // goes by entity and number together.
  row(5, "item", 12);
  ASSERT_TRUE(ack("customer:12:7").ok);
  EXPECT_EQ(rows(), "item:12#5 customer:12#9");
  // The two flags are joined into one text: "01" is unsynced with the profile still dirty, "10" is
  // the reverse.
  EXPECT_EQ(text("SELECT is_synced || profile_dirty FROM customers"), "01");
  ASSERT_TRUE(ack("customer:12:9").ok);
  EXPECT_EQ(rows(), "item:12#5");
  EXPECT_EQ(text("SELECT is_synced || profile_dirty FROM customers"), "10");
  EXPECT_TRUE(ack("customer:404:9").ok) << "a gone record is no error";
}

TEST_F(PushAck, StockMergesAndStampedRecords) {
  exec("INSERT INTO items (id, cloud_id, name) VALUES (12, 'item_D2_12', 'Rice')");
  row(20, "item_stock", 12);
  row(25, "item", 12);
  row(30, "item_stock", 12);
  row(31, "item_stock", 12);
  // Rows 20 and 30 go and 31 stays. Item row 25 is below the stamp too, but a stock merge does not
  // carry the item's profile, so neither that row nor is_synced may change.
  ASSERT_TRUE(ack("item_stock:12:30").ok);
  EXPECT_EQ(rows(), "item:12#25 item_stock:12#31");
  EXPECT_EQ(count("SELECT is_synced FROM items"), 0);

  exec("INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES (3, 'supplier_D2_3', 'S', 600)");
  // A supplier's stamp is its updated_at and not an outbox id: 500 is behind the stored 600, so
  // the newer edit must still go up.
  ASSERT_TRUE(ack("supplier:3:500").ok);
  EXPECT_EQ(count("SELECT is_synced FROM suppliers"), 0) << "edited again while in flight";
  ASSERT_TRUE(ack("supplier:3:600").ok);
  EXPECT_EQ(count("SELECT is_synced FROM suppliers"), 1);
}

TEST_F(PushAck, WatermarkSettingsAndTombstones) {
  set("push_stock_after", "40");
  ASSERT_TRUE(ack("sm:41:0").ok);
  EXPECT_EQ(setting("push_stock_after"), "41");
  // The watermark moves forward only; a late 39 after 41 would otherwise send movements 40 and 41
  // again.
  ASSERT_TRUE(ack("sm:39:0").ok);
  EXPECT_EQ(setting("push_stock_after"), "41");

  set("shop_settings_ver", "6");
  set("shop_settings_dirty", "1");
  // The stamp is held against shop_settings_ver: version 5 went up while 6 was stored, so the
  // dirty mark has to survive.
  ASSERT_TRUE(ack("settings:0:5").ok);
  EXPECT_EQ(setting("shop_settings_dirty"), "1");
  ASSERT_TRUE(ack("settings:0:6").ok);
  EXPECT_EQ(setting("shop_settings_dirty"), "0");

  exec("INSERT INTO txn_tombstones (cloud_id, at, is_synced) VALUES ('txn_D2_17', 5, 0)");
  const std::string before = test::fingerprint(conn());
  // A tombstone has no outbox row to note an error on, so the refusal succeeds, answers null and
  // leaves the database as it was.
  EXPECT_EQ(test::ok_body(call("push_failed", {{"key", "tomb:txn_D2_17:0"}, {"error", "nope"}})), nullptr);
  EXPECT_EQ(test::fingerprint(conn()), before);
  ASSERT_TRUE(ack("tomb:txn_D2_17:0").ok);
  EXPECT_EQ(count("SELECT is_synced FROM txn_tombstones"), 1);

  exec("INSERT OR REPLACE INTO owner (id, is_synced, updated_at) VALUES (1, 0, 77)");
  // The owner row is stamped with updated_at as well; 76 is older than 77 and marks nothing.
  ASSERT_TRUE(ack("owner:1:76").ok);
  EXPECT_EQ(count("SELECT is_synced FROM owner"), 0);
  ASSERT_TRUE(ack("owner:1:77").ok);
  EXPECT_EQ(count("SELECT is_synced FROM owner"), 1);
}

TEST_F(PushAck, LoyaltyKeysRaiseRevisionsOnly) {
  exec("INSERT INTO customers (id, name) VALUES (5, 'm')");
  exec("INSERT INTO loyalty_members (customer_id, status, synced_rev) VALUES (5, 'in', 4)");
  ASSERT_TRUE(ack("ly_mem:5:3").ok);
  EXPECT_EQ(count("SELECT synced_rev FROM loyalty_members"), 4) << "a late acknowledgement lowers nothing";
  ASSERT_TRUE(ack("ly_mem:5:6").ok);
  EXPECT_EQ(count("SELECT synced_rev FROM loyalty_members"), 6);

  set("loyalty.cfg_rev", " 8 ");
  // The revision is stored with blanks around it and still reads as 8. Stamp 7 falls short of it
  // and leaves cfg_synced at 0.
  ASSERT_TRUE(ack("ly_cfg:main:7").ok);
  EXPECT_EQ(setting("loyalty.cfg_synced"), "0");
  ASSERT_TRUE(ack("ly_cfg:main:8").ok);
  EXPECT_EQ(setting("loyalty.cfg_synced"), "8");

  exec("INSERT OR REPLACE INTO loyalty_points_dirty (customer_id, n) VALUES (5, 2)");
  // The row's n is 2, so stamp 1 leaves it; the row is deleted once stamp 2 arrives.
  ASSERT_TRUE(ack("ly_pts:5:1").ok);
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_points_dirty"), 1);
  ASSERT_TRUE(ack("ly_pts:5:2").ok);
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_points_dirty"), 0);

  exec("INSERT INTO loyalty_tombstones (collection, cloud_id, at) VALUES ('loyalty_txns', 'lt|1', 1)");
  // The cloud id holds a bar itself: the key must give collection "loyalty_txns" and id "lt|1",
  // not "loyalty_txns|lt" and "1".
  ASSERT_TRUE(ack("ly_del:loyalty_txns|lt|1:0").ok) << "split at the first bar";
  EXPECT_EQ(count("SELECT is_synced FROM loyalty_tombstones"), 1);
}

TEST_F(PushAck, RefusedKeys) {
  // A queued bill 17 gives a key that was accepted by mistake something to clear, which the
  // fingerprint would show.
  row(1, "bill", 17);
  const std::string before = test::fingerprint(conn());
  // The expected texts differ by the check that refuses: a malformed key is quoted whole after
  // "bad push key", while an id that does not read as a number is named bare. Twenty nines do not
  // fit in 64 bits.
  struct Case {
    const char* key;
    std::string message;
  } cases[] = {
      {"bill:17", "bad push key bill:17"},
      {"bill:17:x", "bad push key bill:17:x"},
      {"17", "bad push key 17"},
      {"bill:17:99999999999999999999", "bad push key bill:17:99999999999999999999"},
      {"bill:x:5", "bill:x:5"},
      {"sm::0", "sm::0"},
      {"ly_foo:1:1", "bad loyalty push kind ly_foo"},
      {"ly_:1:1", "bad loyalty push kind ly_"},
      {"ly_mem:x:3", "x"},
      {"ly_del:nobar:0", "nobar"},
      {"a:b:c:7", "bad push key a:b:c:7"},
      {":1:7", "bad push key :1:7"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_message(ack(c.key)), c.message) << c.key;
  EXPECT_EQ(test::fingerprint(conn()), before);

  // The split runs from the right: the last part is the stamp, the one before it the id, and the
  // rest, colons included, the entity. A negative stamp parses.
  auto k = parse_push_key("a:b:c:-7");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->entity, "a:b");
  EXPECT_EQ(k->id, "c");
  EXPECT_EQ(k->stamp, -7);
  EXPECT_EQ(test::error_message(call("push_failed", {{"key", "bill:17"}, {"error", "x"}})), "bad push key bill:17");
}

TEST_F(PushAck, ARefusalMarksEveryRowOfTheRecordInCharacters) {
  for (int64_t id : {1, 2}) row(id, "customer", 3);
  row(3, "customer", 4);
  std::string error;
  for (int i = 0; i < 1'000; ++i) error += "\u0915";  // three bytes each
  // Stamp 1 does not limit a refusal: row 2 is marked too. SQLite's length counts characters, so
  // 300 here means 900 bytes of this text; a cut at 300 bytes would give 100.
  ASSERT_TRUE(call("push_failed", {{"key", "customer:3:1"}, {"error", error}}).ok);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity_id = 3 AND attempts = 1 AND length(last_error) = 300"),
            2);
  EXPECT_EQ(count("SELECT attempts FROM sync_outbox WHERE entity_id = 4"), 0);
}

TEST_F(PushAck, PendingRowsByEntity) {
  EXPECT_EQ(call("sync_pending").json, "[]");
  row(1, "bill", 1);
  row(2, "stock_event", 1);
  row(3, "stock_event", 2);
  row(4, "zzz", 9);
  const json pending = test::ok_body(call("sync_pending"));
  // Four rows make three groups, the unknown entity included. Each entry is entity, count and
  // oldest created_at: rows 2 and 3 give 2 and 102.
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0], json::parse(R"(["stock_event", 2, 102])"));
}

TEST_F(PushAck, AFailedAcknowledgementKeepsNothing) {
  exec("INSERT INTO customers (id, cloud_id, name, profile_dirty) VALUES (12, 'customer_D2_12', 'Asha', 1)");
  row(4, "customer", 12);
  // Clearing row 4 and marking the customer must stand or fall together; a cleared row beside an
  // unsynced customer would leave nothing queued to send it.
  expect_nothing_kept("push_done", {{"key", "customer:12:4"}}, "customers", "UPDATE", 1);
}

}  // namespace
}  // namespace tv
