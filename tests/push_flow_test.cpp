// The upload end to end in the core: batches written and acknowledged as the
// front end's loop does, refused documents, and changes made while a batch
// is in flight.
#include <gtest/gtest.h>

#include <set>

#include "billing/chain.h"
#include "push_flow.h"

namespace tv {
namespace {

using ipc::json;

class PushRoad : public test::PushFlow {
 protected:
  // The front end's run: the customers are always refused.
  int run_refusing_customers(bool send_skip) {
    std::set<std::string> refused;
    int written = 0;
    for (int round = 0; round < 20; ++round) {
      const json batch = prepare(50, send_skip ? std::vector<std::string>(refused.begin(), refused.end())
                                               : std::vector<std::string>{});
      int fresh = 0;
      for (const auto& d : batch["docs"]) {
        const std::string key = d["key"];
        if (refused.contains(key)) continue;
        ++fresh;
        if (d["collection"] == "customers") {
          EXPECT_TRUE(call("push_failed", {{"key", key}, {"error", "permission-denied"}}).ok);
          refused.insert(key);
        } else {
          done(key);
          ++written;
        }
      }
      if (fresh == 0) break;
    }
    return written;
  }
  json doc_of(const json& batch, const std::string& key_prefix) {
    for (const auto& d : batch["docs"])
      if (d["key"].get<std::string>().starts_with(key_prefix)) return d;
    return nullptr;
  }
  int64_t saved_sale(std::optional<int64_t> buyer = std::nullopt, const std::string& mode = "CASH", int64_t item = 0) {
    json d = draft(json::array({line(item, "Rice", 5000, 1, 5000)}), mode);
    if (buyer) d["customerId"] = *buyer;
    return test::ok_body(save(d))["id"].get<int64_t>();
  }
};

TEST_F(PushRoad, RefusedDocumentsTakeNoRoomFromTheOnesBehind) {
  for (int i = 1; i <= 50; ++i)
    exec("INSERT INTO customers (id, cloud_id, name) VALUES (" + std::to_string(i) + ", 'customer_C9_" +
         std::to_string(i) + "', 'c')");
  for (int i = 1; i <= 50; ++i)
    exec("INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES ('customer', " + std::to_string(i) + ", 1)");
  for (int i = 0; i < 10; ++i) saved_sale();
  EXPECT_EQ(run_refusing_customers(false), 0) << "without the skip list the refused fill every batch";
  EXPECT_EQ(run_refusing_customers(true), 10);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'bill'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'customer' AND attempts = 2"), 50)
      << "refused once in each run, and offered again";
}

TEST_F(PushRoad, ASaleWhileTheCustomersDocumentIsInFlightGoesInTheNextBatch) {
  const int64_t asha = customer("Asha");
  push_all();
  exec("INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES ('customer', " + std::to_string(asha) + ", 1)");
  const json first = prepare();
  const json before = doc_of(first, "customer:");
  ASSERT_TRUE(before.is_object()) << first.dump();
  EXPECT_EQ(before["data"]["billCount"], 0);

  saved_sale(asha, "UDHAAR");
  done(before["key"]);
  const json next = prepare();
  const json after = doc_of(next, "customer:" + std::to_string(asha) + ":");
  ASSERT_TRUE(after.is_object()) << next.dump();
  EXPECT_EQ(after["data"]["billCount"], 1);
  EXPECT_EQ(after["data"]["totalUdhaar"], 50.0);
}

TEST_F(PushRoad, ADayOfCounterWorkGoesUpWhole) {
  set("shop_settings_ver", "1");
  const int64_t meena = customer("Meena");
  const int64_t rice = item("Rice", 5000, 20);
  saved_sale(meena, "UDHAAR", rice);
  const int64_t sale = saved_sale(meena, "CASH", rice);
  json edited = draft(json::array({line(rice, "Rice", 5000, 2, 10000)}), "CASH");
  edited["customerId"] = meena;
  const Reply edit = call("update_bill", {{"id", sale}, {"draft", edited}});
  ASSERT_TRUE(edit.ok) << edit.json;
  const int64_t line_id = count("SELECT MIN(id) FROM bill_items WHERE bill_id = " + std::to_string(sale));
  ASSERT_TRUE(call("save_return", {{"input", {{"billId", sale}, {"lines", json::array({{{"itemId", line_id}, {"qty", 1}}})},
                                              {"mode", "CREDIT_NOTE"}}}})
                  .ok);
  json pay{{"customerId", meena}, {"kind", "GIVE"}, {"amountPaise", 1000}, {"note", ""}, {"mode", "CASH"}};
  ASSERT_TRUE(call("add_ledger_entry", {{"entry", pay}}).ok);
  ASSERT_TRUE(call("add_ledger_entry", {{"entry", pay}}).ok);
  ASSERT_TRUE(call("delete_ledger_entry", {{"id", count("SELECT MAX(id) FROM udhaar_transactions")}}).ok);
  json supplier{{"name", "Gupta"}, {"contactPerson", ""}, {"phone", ""},       {"gstin", ""},  {"address", ""},
                {"category", ""},  {"creditDays", 0},     {"openingPaise", 0}, {"notes", ""}, {"upiId", ""}};
  const int64_t gupta = test::ok_body(call("save_supplier", {{"supplier", supplier}}))["id"].get<int64_t>();
  json bought{{"supplierId", gupta}, {"kind", "PURCHASE"},  {"billNumber", "B1"},
              {"billDate", 0},       {"discountPaise", 0},  {"otherChargesPaise", 0},
              {"note", ""},
              {"lines", json::array({{{"itemName", "Rice"}, {"unit", "Kg"}, {"qty", 5}, {"ratePaise", 4000},
                                      {"taxPct", 0}, {"sellingPricePaise", 0}, {"itemId", rice}}})}};
  ASSERT_TRUE(call("save_purchase", {{"purchase", bought}}).ok);
  ASSERT_TRUE(call("pay_supplier", {{"supplierId", gupta}, {"amountPaise", 5000}, {"mode", "CASH"}, {"reference", ""},
                                    {"note", ""}})
                  .ok);
  json shop{{"name", "Sharma Stores"}, {"address", "MG Road"}, {"phone", "9000012345"}, {"gstin", ""},
            {"gstType", ""},           {"gstExclusive", false}, {"gstDefaultRate", 0},   {"roundOff", true}};
  ASSERT_TRUE(call("update_shop", {{"form", shop}}).ok);
  ASSERT_TRUE(call("set_bill_edit_lock", {{"minutes", 60}}).ok);

  // A change made while the first batch is in flight.
  const json first = prepare();
  ASSERT_TRUE(call("add_ledger_entry", {{"entry", pay}}).ok);
  for (const auto& d : first["docs"]) done(d["key"]);
  const int64_t late = count("SELECT MAX(id) FROM udhaar_transactions");
  EXPECT_EQ(count("SELECT is_synced FROM udhaar_transactions WHERE id = " + std::to_string(late)), 0);

  const auto rest = push_all();
  bool late_went = false;
  for (const auto& d : rest) late_went |= d["key"].get<std::string>().starts_with("txn:" + std::to_string(late) + ":");
  EXPECT_TRUE(late_went);

  std::set<std::string> collections;
  for (const auto& d : first["docs"]) collections.insert(d["collection"]);
  for (const auto& d : rest) collections.insert(d["collection"]);
  EXPECT_EQ(collections, (std::set<std::string>{"bill_returns", "bills", "credit_notes", "customers", "deleted_txns",
                                                "items", "owner", "purchases", "settings", "stock_events",
                                                "supplier_payments", "suppliers", "transactions"}));
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox"), 0);
  for (const char* table : {"customers", "items", "bills", "udhaar_transactions", "suppliers", "purchases",
                            "supplier_payments", "credit_notes", "owner", "txn_tombstones"})
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE is_synced = 0"), 0) << table;
  EXPECT_EQ(setting("shop_settings_dirty"), "0");
  auto broken = verify_bill_chain(conn());
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
}

}  // namespace
}  // namespace tv
