// The upload's shared pieces: the outbox operations, cloud references, the
// push records' text and the upload identity.
#include <gtest/gtest.h>

#include "base/ids.h"
#include "cloud/identity.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "push_fixture.h"

namespace tv {
namespace {

using test::kD2;

class Outbox : public test::PushTest {
 protected:
  int64_t count(const std::string& sql) {
    auto n = query_int(conn(), sql);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }
};

TEST_F(Outbox, FiveEditsAreOneDocumentKeyedWithTheLastRow) {
  exec("INSERT INTO customers (id, cloud_id, name, profile_dirty) VALUES (12, 'customer_D2_12', 'Asha', 1)");
  {
    auto tx = Tx::begin(conn());
    ASSERT_TRUE(tx);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(outbox_add(*tx, "customer", 12));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'customer' AND entity_id = 12"), 5);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE op <> 'upsert'"), 0) << "the column keeps its default";
  const int64_t stamp = count("SELECT MAX(id) FROM sync_outbox");
  PushBatch batch;
  auto doc = customer_doc(conn(), 12, kD2);
  ASSERT_TRUE(doc && *doc);
  push_merge_doc(batch, "customer", 12, stamp, "customers", std::move(*doc));
  push_merge_doc(batch, "customer", 13, stamp, "customers", std::nullopt);
  ASSERT_EQ(batch.docs.size(), 1u) << "nothing adds nothing";
  EXPECT_EQ(batch.docs[0].key, "customer:12:" + std::to_string(stamp));
  EXPECT_EQ(batch.docs[0].doc_id, "customer_D2_12");
  EXPECT_EQ(batch.docs[0].op, "merge");
}

TEST_F(Outbox, EnqueueLeavesAQueuedRecordAlone) {
  exec("INSERT INTO sync_outbox (entity, entity_id, created_at, attempts, last_error) "
       "VALUES ('customer', 4, 10, 3, 'permission-denied')");
  ASSERT_TRUE(outbox_enqueue(conn(), "customer", 4));
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox"), 1);
  EXPECT_EQ(count("SELECT attempts FROM sync_outbox WHERE entity_id = 4"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE last_error = 'permission-denied'"), 1);

  ASSERT_TRUE(outbox_enqueue(conn(), "item", 4));
  ASSERT_TRUE(outbox_enqueue(conn(), "item", 4));
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item'"), 1) << "another entity is another record";
  EXPECT_GT(count("SELECT created_at FROM sync_outbox WHERE entity = 'item'"), 0);
}

TEST_F(Outbox, HeldCountsUnknownRecordsOncePerId) {
  exec("INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES ('zzz', 5, 1), ('zzz', 5, 2), "
       "('yyy', 5, 3), ('zzz', 6, 4), ('customer', 7, 5), ('stock_event', 8, 6), ('item_stock', 9, 7), "
       "('bill_ret', 10, 8), ('credit_note', 11, 9)");
  static constexpr std::string_view kSent[] = {"customer", "item", "item_stock", "bill", "bill_ret", "txn",
                                               "stock_event"};
  auto held = outbox_held_count(conn(), kSent);
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, 3) << "5 and 6 of the unknown entities, and the credit note row";
}

TEST_F(Outbox, CloudReferences) {
  exec("INSERT INTO customers (id, cloud_id, name) VALUES (1, 'customer_D2_1', 'a'), (2, '', 'b'), (3, NULL, 'c'), "
       "(4, x'3434', 'd')");
  for (int64_t id : {int64_t{0}, int64_t{-5}}) {
    auto none = cloud_id_by_local_id(nullptr, CloudTable::Customers, id);  // a statement would fail here
    ASSERT_TRUE(none) << id;
    EXPECT_EQ(*none, std::nullopt);
  }
  EXPECT_EQ(*cloud_id_by_local_id(nullptr, CloudTable::Bills, std::nullopt), std::nullopt);
  EXPECT_EQ(*cloud_id_by_local_id(conn(), CloudTable::Customers, 1), "customer_D2_1");
  for (int64_t id : {2, 3, 99}) EXPECT_EQ(*cloud_id_by_local_id(conn(), CloudTable::Customers, id), std::nullopt) << id;
  EXPECT_FALSE(cloud_id_by_local_id(conn(), CloudTable::Customers, 4)) << "a cloud id that is not text";
  exec("INSERT INTO suppliers (id, cloud_id, name) VALUES (7, 'supplier_D2_7', 's')");
  EXPECT_EQ(*cloud_id_by_local_id(conn(), CloudTable::Suppliers, 7), "supplier_D2_7");
}

TEST_F(Outbox, BatchTextKeepsHistoryByOnSaleBillsOnly) {
  PushBatch batch;
  batch.docs.push_back({.key = "bill:3:9", .collection = "bills", .doc_id = "bill_D2_3", .op = "bill",
                        .data = ipc::ojson{{"a", 1}}, .history_by = ""});
  batch.docs.push_back({.key = "item:4:10", .collection = "items", .doc_id = "item_D2_4", .op = "merge"});
  batch.held = 2;
  EXPECT_EQ(ipc::write_compact(ipc::ojson(batch)),
            R"({"docs":[{"key":"bill:3:9","collection":"bills","docId":"bill_D2_3","op":"bill","data":{"a":1},)"
            R"("historyBy":""},{"key":"item:4:10","collection":"items","docId":"item_D2_4","op":"merge","data":{}}],)"
            R"("held":2,"waiting":""})");
  std::string text;
  ipc::write_text(batch, text);
  EXPECT_EQ(text, ipc::write_compact(ipc::ojson(batch))) << "the streamed answer is the same text";
  EXPECT_EQ(push_key("tomb", "txn_D2_17", 0), "tomb:txn_D2_17:0");
  EXPECT_EQ(push_key("owner", 1, -5), "owner:1:-5");
}

// The identity's checks in their order, then the device code; nothing written.
TEST_F(Outbox, UploadIdentity) {
  auto set = [&](const char* key, const char* value) { ASSERT_TRUE(setting_set(conn(), key, value)); };
  auto gate = [&](std::string_view uid) {
    auto g = upload_identity(conn(), uid);
    return g ? (g->waiting.empty() ? std::string("ok") : g->waiting) : "error: " + g.error().message();
  };
  EXPECT_EQ(gate(""), "not_logged_in");
  EXPECT_EQ(gate("uid-1"), "not_logged_in") << "no account_uid";
  set("account_uid", "uid-1");
  EXPECT_EQ(gate(""), "not_logged_in");
  EXPECT_EQ(gate("UID-1"), "not_logged_in") << "byte for byte";
  EXPECT_EQ(gate("uid-1"), "first_download") << "no restore_state";
  set("restore_state", "running");
  EXPECT_EQ(gate("uid-1"), "first_download");
  set("restore_state", "done");
  EXPECT_EQ(gate("uid-1"), "first_download") << "no restore_uid";
  set("restore_uid", "uid-2");
  EXPECT_EQ(gate("uid-1"), "first_download");
  set("restore_uid", "uid-1");
  ASSERT_TRUE(setting_delete(conn(), "install_id"));
  EXPECT_EQ(gate("uid-1"), "no_install_id");
  set("install_id", "");
  EXPECT_EQ(gate("uid-1"), "no_install_id");
  set("install_id", "inst-1");

  const std::string refused = "error: " + std::string(kNoDeviceCode);
  ASSERT_TRUE(setting_delete(conn(), "device_code"));
  EXPECT_EQ(gate("uid-1"), refused) << "missing";
  for (const char* bad : {"", "m1", "M1234567", "1M"}) {
    set("device_code", bad);
    EXPECT_EQ(gate("uid-1"), refused) << bad;
    EXPECT_EQ(*push_identity(conn(), "uid-1"), "") << "the status keeps the reasons only";
  }
  set("device_code", "D2");
  auto ok = upload_identity(conn(), "uid-1");
  ASSERT_TRUE(ok && ok->identity);
  EXPECT_EQ(ipc::write_compact(ipc::ojson(*ok->identity)), R"({"deviceCode":"D2","installId":"inst-1","uid":"uid-1"})");
  const int64_t before = count("SELECT total_changes()");
  (void)upload_identity(conn(), "uid-1");
  (void)upload_identity(conn(), "");
  EXPECT_EQ(count("SELECT total_changes()"), before) << "the checks write nothing";
  set("device_code", "D3");
  EXPECT_EQ(count("SELECT total_changes()"), before + 1) << "while a write shows";
}

}  // namespace
}  // namespace tv
