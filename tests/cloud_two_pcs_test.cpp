// Two PCs of one shop, the main PC M1 and a second PC C2, each a real
// database behind the real dispatcher, joined by one shared cloud copy that
// merges documents as the cloud document service does. Both upload and
// download through the commands the front end's loops call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "db/settings.h"
#include "platform/clock.h"
#include "support.h"
#include "support/bill_draft.h"

namespace tv {
namespace {

using ipc::json;

// The shop's cloud copy: documents by "collection/id", each write stamped
// with the next server time.
struct CloudCopy {
  std::map<std::string, json> docs;
  int64_t server_time = 1'000;
  // The true time, when the test keeps one; the copy's writes never stamp
  // before it.
  const int64_t* true_time = nullptr;

  void merge(const std::string& path, const json& data) {
    json& d = docs[path];
    if (!d.is_object()) d = json::object();
    for (const auto& [k, v] : data.items()) d[k] = v;
    server_time = std::max(server_time + 1, true_time ? *true_time : 0);
    d["syncedAt"] = server_time;
  }
  void write(const json& push_doc) {
    const std::string op = push_doc["op"], id = push_doc["docId"];
    const std::string collection = push_doc["collection"];
    if (op == "delete_txn") {
      docs.erase("transactions/" + id);
      docs["deleted_txns/" + id] = json::object();
      merge("deleted_txns/" + id, push_doc["data"]);
    } else if (op == "delete_mark") {
      const json& data = push_doc["data"];
      if (data.contains("collection") && data.contains("cloudId"))
        docs.erase(data["collection"].get<std::string>() + "/" + data["cloudId"].get<std::string>());
      merge(collection + "/" + id, data);
    } else if (op == "bill" && at(collection + "/" + id).is_object() &&
               at(collection + "/" + id).value("isDeleted", false)) {
      // The push loop's transaction keeps a deletion it finds stored.
      json data = push_doc["data"];
      data.erase("isDeleted");
      merge(collection + "/" + id, data);
    } else if (push_doc["data"].contains("profileBase")) {
      merge(collection + "/" + id, merged_profile(at(collection + "/" + id), push_doc["data"]));
    } else {
      merge(collection + "/" + id, push_doc["data"]);
    }
  }
  // The push loop's transaction for a PC's whole profile: a field the PC
  // left as it synced, or one another device changed later, stays.
  static json merged_profile(const json& stored, json data) {
    const json base = data["profileBase"];
    data.erase("profileBase");
    if (!stored.is_object()) return data;
    const auto value = [](const json& d, const std::string& k) { return d.contains(k) ? d[k] : json(nullptr); };
    const int64_t edited_at = data.value("profileEditedAt", int64_t(0));
    json stamps = stored.value("profileFields", json::object());
    for (const auto& field : base.items()) {
      const std::string key = field.key();
      if (!data.contains(key)) continue;
      const json stamp = stamps.value(key, json::object());
      const int64_t stored_at = stamps.contains(key) && stamp.value("value", json()) == value(stored, key) ? stamp.value("at", int64_t(0))
                                                                                    : stored.value("syncedAt", int64_t(0));
      const bool theirs = stored.contains(key) && value(stored, key) != value(base, key) &&
                          value(stored, key) != data[key];
      if (data[key] == value(base, key) || (theirs && stored_at > edited_at)) {
        data.erase(key);
        if (stored.contains(key)) stamps[key] = {{"value", stored[key]}, {"at", stored_at}};
      } else {
        stamps[key] = {{"value", data[key]}, {"at", edited_at}};
      }
    }
    data["profileFields"] = stamps;
    return data;
  }
  // The shop's phone merges fields as it writes: no upload device.
  void phone_merge(const std::string& path, const json& fields) { merge(path, fields); }
  // The collection's documents stamped at or after `from`, oldest first.
  json since(const std::string& collection, int64_t from) const {
    std::vector<std::pair<int64_t, json>> found;
    const std::string head = collection + "/";
    for (const auto& [path, data] : docs) {
      if (!path.starts_with(head) || path.find('/', head.size()) != std::string::npos) continue;
      const int64_t at = data.value("syncedAt", int64_t(0));
      if (at >= from) found.push_back({at, json{{"id", path.substr(head.size())}, {"data", data}}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json out = json::array();
    for (auto& [at, d] : found) out.push_back(std::move(d));
    return out;
  }
  const json& at(const std::string& path) const {
    static const json kNone;
    auto it = docs.find(path);
    return it == docs.end() ? kNone : it->second;
  }
};

// The clock skew of the PC whose command runs.
int64_t g_skew = 0;

// One PC of the shop, linked to the account with its first download done,
// or, not `restored`, before it.
class Pc {
 public:
  Pc(const std::string& code, const std::string& install, bool restored = true) {
    states.put(t.db);
    states.put(std::make_shared<CounterSession>());
    auto r = std::make_shared<RootDir>();
    r->path = t.dir / "root";
    std::filesystem::create_directories(r->path);
    states.put(r);
    put_hand_ins(states);
    for (auto [k, v] : {std::pair<const char*, std::string>{"account_uid", "uid-1"},
                        {"restore_state", "done"},
                        {"restore_uid", "uid-1"},
                        {"install_id", install},
                        {"device_code", code}})
      if (restored || std::string_view(k).substr(0, 8) != "restore_") {
        EXPECT_TRUE(setting_set(t.conn(), k, v)) << k;
      }
  }

  // This PC's clock runs `skew` ms from the true time while it works.
  json ok(const std::string& name, const json& args = json::object()) {
    g_skew = skew;
    json out = test::ok_body(h.call(name, args));
    g_skew = 0;
    return out;
  }
  int64_t skew = 0;
  int64_t num(const std::string& sql) {
    auto n = query_int(t.conn(), sql);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }
  std::string text(const std::string& sql) {
    auto st = Stmt::prepare(t.conn(), sql);
    EXPECT_TRUE(st) << sql;
    if (!st || !*st->step()) return "<no row>";
    return st->col_text(0);
  }
  void exec(const std::string& sql) { ASSERT_TRUE(exec_batch(t.conn(), sql.c_str())) << sql; }

  // The front end's upload loop: every batch written and acknowledged.
  void push(CloudCopy& cloud) {
    for (int round = 0; round < 20; ++round) {
      const json batch = ok("push_prepare", {{"uid", "uid-1"}, {"limit", 50}});
      if (batch["docs"].empty()) return;
      for (const auto& d : batch["docs"]) {
        cloud.write(d);
        ok("push_done", {{"key", d["key"]}});
      }
    }
    ADD_FAILURE() << "the outbox never emptied";
  }
  // The front end's download: every collection from its cursor; answers
  // how many documents applied.
  int64_t pull(const CloudCopy& cloud) {
    int64_t applied = 0;
    for (const auto& pair : ok("sync_cursors")) {
      const json page = cloud.since(pair[0], pair[1]);
      if (page.empty()) continue;
      // As the front end counts: the document at the cursor itself is not news.
      int64_t fresh = 0;
      for (const auto& d : page) fresh += d["data"]["syncedAt"].get<int64_t>() > pair[1].get<int64_t>();
      const json answer = ok("pull_apply", {{"kind", pair[0]}, {"docs", page}});
      applied += std::min(fresh, answer.value("applied", int64_t(0)));
      for (const auto& n : answer.value("deletedBills", json::array())) notices.push_back(n);
    }
    return applied;
  }
  int64_t waiting() { return num("SELECT count(*) FROM sync_outbox"); }

  int64_t item(const std::string& name, int64_t price, double stock, int64_t mrp = 0) {
    return save_product(nullptr, name, price, stock, mrp);
  }
  // A new price, and the MRP with it unless another is given.
  void reprice(int64_t id, const std::string& name, int64_t price, double stock, int64_t mrp = 0) {
    save_product(id, name, price, stock, mrp);
  }
  int64_t by_cloud_id(const std::string& table, const std::string& cloud_id) {
    return num("SELECT COALESCE((SELECT id FROM " + table + " WHERE cloud_id = '" + cloud_id + "'), 0)");
  }
  int64_t sell(int64_t item, const std::string& name, int64_t price, double qty, const std::string& mode = "CASH",
               int64_t customer = 0) {
    json d = test::bill_draft(json::array({test::bill_line(item, name, price, qty, static_cast<int64_t>(price * qty))}),
                              mode);
    if (customer) d["customerId"] = customer;
    return ok("save_bill", {{"draft", d}})["id"];
  }

  int64_t save_product(const json& id, const std::string& name, int64_t price, double stock, int64_t mrp) {
    return ok("save_product", {{"product", {{"id", id}, {"name", name}, {"variant", ""}, {"category", "Grocery"},
                                            {"barcode", ""}, {"sku", ""}, {"unit", "Pcs"}, {"pricePaise", price},
                                            {"mrpPaise", mrp ? mrp : price}, {"purchasePricePaise", 0},
                                            {"gstRate", 0}, {"hsn", ""}, {"loose", false}, {"trackStock", true},
                                            {"stock", stock}, {"minStockAlert", 2}, {"discount", 0},
                                            {"quickItem", false}}}})["id"];
  }

  // The bill numbers each download told this PC's shopkeeper of.
  std::vector<std::string> notices;
  test::TestDb t;
  States states;
  test::Harness h{states};
};

class TwoPcs : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_test_clock([this] { return clock += 1'000; });
    cloud.true_time = &clock;
  }
  void TearDown() override { platform::set_test_clock({}); }

  // Both PCs upload and download until neither has anything left to send
  // and a download changes nothing.
  void sync_until_quiet() {
    for (int round = 0; round < 10; ++round) {
      m1.push(cloud);
      c2.push(cloud);
      const int64_t applied = m1.pull(cloud) + c2.pull(cloud);
      if (applied == 0 && m1.waiting() == 0 && c2.waiting() == 0) return;
    }
    ADD_FAILURE() << "the two PCs never went quiet: " << m1.text("SELECT group_concat(entity || entity_id) FROM sync_outbox")
                  << " / " << c2.text("SELECT group_concat(entity || entity_id) FROM sync_outbox");
  }

  // M1 renames its customer, C2 its copy of him a minute later; C2's edit
  // reaches the cloud first, M1's last; then both sync.
  void rename_apart(int64_t on_m1, const std::string& m1_name, int64_t on_c2, const std::string& c2_name,
                    const std::string& phone) {
    m1.ok("update_customer", {{"id", on_m1}, {"name", m1_name}, {"phone", phone}, {"address", ""}});
    clock += 60'000;
    c2.ok("update_customer", {{"id", on_c2}, {"name", c2_name}, {"phone", phone}, {"address", ""}});
    c2.push(cloud);
    m1.push(cloud);
    sync_until_quiet();
  }

  int64_t clock = 1'760'000'000'000;
  CloudCopy cloud;
  Pc m1{"M1", "inst-m1"};
  Pc c2{"C2", "inst-c2"};
};

TEST_F(TwoPcs, PointsOfAPcsBillAreEarnedOnceAndAPhonesBillStillEarns) {
  const json on = {{"enabled", true}, {"otpWhatsapp", false}};
  m1.ok("save_loyalty_settings", {{"settings", on}});
  c2.ok("save_loyalty_settings", {{"settings", on}});
  const int64_t rice = m1.item("Rice", 10'000, 50);
  const int64_t ravi = m1.ok("add_customer", {{"name", "Ravi"}, {"phone", "9812345670"}})["id"];
  m1.ok("loyalty_set_member", {{"customerId", ravi}, {"status", "in"}});
  m1.push(cloud);
  c2.pull(cloud);
  const int64_t ravi_c2 = c2.by_cloud_id("customers", "customer_" + std::to_string(ravi));
  ASSERT_GT(ravi_c2, 0);
  c2.ok("loyalty_set_member", {{"customerId", ravi_c2}, {"status", "in"}});
  const int64_t bill = m1.sell(rice, "Rice", 10'000, 4, "CASH", ravi);
  m1.push(cloud);
  c2.pull(cloud);
  const std::string bill_id = "bill_" + std::to_string(bill);
  ASSERT_GT(c2.by_cloud_id("bills", bill_id), 0) << "the main PC's bill carries the row id alone";
  const std::string earned = "SELECT group_concat(cloud_id) FROM (SELECT cloud_id FROM loyalty_txns "
                             "WHERE note = 'earned' ORDER BY id)";
  EXPECT_EQ(c2.text(earned), "lt_M1_1") << "earned on the PC that made it, never again here";

  // A phone's bill with an id of the same form earns here.
  json phone = cloud.at("bills/" + bill_id);
  for (const char* k : {"pcKind", "pcCounter", "pcUser", "pcPaymentMode", "uploadDevice"}) phone.erase(k);
  phone["cloudId"] = "bill_57";
  phone["lines"][0]["cloudId"] = "bill_57_l0";
  phone["timestamp"] = clock;
  phone["deviceId"] = "phone-1";
  cloud.merge("bills/bill_57", phone);
  c2.pull(cloud);
  EXPECT_EQ(c2.text(earned), "lt_M1_1,lt_bill_bill_57");
}

TEST_F(TwoPcs, ASaleSendsTheCountersAndTheLaterProfileEditIsKept) {
  const int64_t sunita = m1.ok("add_customer", {{"name", "Sunita"}, {"phone", "9800011122"}})["id"];
  const int64_t rice = m1.item("Rice", 10'000, 50);
  m1.push(cloud);
  c2.pull(cloud);
  const std::string doc = "customers/customer_" + std::to_string(sunita);
  ASSERT_EQ(cloud.at(doc)["name"], "Sunita") << "a customer added here goes up whole";
  const int64_t sunita_c2 = c2.by_cloud_id("customers", "customer_" + std::to_string(sunita));
  c2.ok("update_customer", {{"id", sunita_c2}, {"name", "Sunita"}, {"phone", "9800099999"}, {"address", ""}});
  c2.push(cloud);
  m1.sell(rice, "Rice", 10'000, 1, "UDHAAR", sunita);  // before M1 has pulled the new phone
  sync_until_quiet();
  EXPECT_EQ(cloud.at(doc)["phone"], "9800099999");
  EXPECT_EQ(m1.text("SELECT phone FROM customers WHERE id = " + std::to_string(sunita)), "9800099999");
  EXPECT_EQ(c2.text("SELECT phone FROM customers WHERE id = " + std::to_string(sunita_c2)), "9800099999");

  // Both edit while apart, a minute between them: the earlier edit reaches
  // the cloud last, the later one stays on both.
  rename_apart(sunita, "Sunita Devi", sunita_c2, "Sunita D.", "9800099999");
  EXPECT_EQ(cloud.at(doc)["name"], "Sunita D.");
  EXPECT_EQ(m1.text("SELECT name FROM customers WHERE id = " + std::to_string(sunita)), "Sunita D.");
  EXPECT_EQ(c2.text("SELECT name FROM customers WHERE id = " + std::to_string(sunita_c2)), "Sunita D.");
}

TEST_F(TwoPcs, TheCloudTotalsEndAsBothPcsShowThem) {
  const int64_t ravi = m1.ok("add_customer", {{"name", "Ravi"}, {"phone", "9812345670"}})["id"];
  const int64_t rice = m1.item("Rice", 10'000, 110);
  m1.push(cloud);
  c2.pull(cloud);
  const std::string ravi_id = "customer_" + std::to_string(ravi), rice_id = "item_" + std::to_string(rice);
  const int64_t ravi_c2 = c2.by_cloud_id("customers", ravi_id), rice_c2 = c2.by_cloud_id("items", rice_id);
  // Both sell at once, each uploading before it has seen the other's bill.
  for (int i = 0; i < 3; ++i) {
    m1.sell(rice, "Rice", 10'000, 2, "UDHAAR", ravi);
    c2.sell(rice_c2, "Rice", 10'000, 5, "UDHAAR", ravi_c2);
    m1.push(cloud);
    c2.push(cloud);
  }
  sync_until_quiet();
  const int64_t owed = 3 * (2 + 5) * 10'000;
  EXPECT_EQ(m1.num("SELECT udhaar_paise FROM customers WHERE id = " + std::to_string(ravi)), owed);
  EXPECT_EQ(c2.num("SELECT udhaar_paise FROM customers WHERE id = " + std::to_string(ravi_c2)), owed);
  EXPECT_EQ(cloud.at("customers/" + ravi_id)["totalUdhaar"], owed / 100.0);
  EXPECT_EQ(m1.num("SELECT CAST(stock AS INTEGER) FROM items WHERE id = " + std::to_string(rice)), 110 - 21);
  EXPECT_EQ(c2.num("SELECT CAST(stock AS INTEGER) FROM items WHERE id = " + std::to_string(rice_c2)), 110 - 21);
  EXPECT_EQ(cloud.at("items/" + rice_id)["stockQuantity"], 110.0 - 21);

  // A third PC restored from that copy shows the same, beside entries that
  // add up to its balance.
  Pc d3{"D3", "inst-d3", false};
  for (const char* kind : {"items", "customers", "bills", "transactions"})
    d3.ok("restore_apply", {{"kind", kind}, {"docs", cloud.since(kind, 0)}});
  const std::string ravi_d3 = std::to_string(d3.by_cloud_id("customers", ravi_id));
  EXPECT_EQ(d3.num("SELECT udhaar_paise FROM customers WHERE id = " + ravi_d3), owed);
  EXPECT_EQ(d3.num("SELECT SUM(amount_paise) FROM udhaar_transactions WHERE type = 'TAKE' AND customer_id = " + ravi_d3),
            owed);
  EXPECT_EQ(d3.num("SELECT CAST(stock AS INTEGER) FROM items WHERE cloud_id = '" + rice_id + "'"), 110 - 21);
}

// Every bill's due is the same on both PCs, in the cloud copy and on a PC
// restored from it: bills of both PCs, credit given and deleted on one, a
// payment on the other, and a clean-up before a later sale.
TEST_F(TwoPcs, EveryBillOwesTheSameOnBothPcsTheCloudAndARestoredPc) {
  const int64_t ravi = m1.ok("add_customer", {{"name", "Ravi"}, {"phone", "9812345670"}})["id"];
  const int64_t rice = m1.item("Rice", 10'000, 100);
  sync_until_quiet();
  const std::string ravi_id = "customer_" + std::to_string(ravi), rice_id = "item_" + std::to_string(rice);
  const int64_t ravi_c2 = c2.by_cloud_id("customers", ravi_id), rice_c2 = c2.by_cloud_id("items", rice_id);
  ASSERT_GT(ravi_c2, 0);
  const int64_t first = m1.sell(rice, "Rice", 10'000, 10, "UDHAAR", ravi);     // ₹1,000 on M1
  const int64_t second = c2.sell(rice_c2, "Rice", 10'000, 5, "UDHAAR", ravi_c2);  // ₹500 on C2
  sync_until_quiet();

  // Credit given on C2 without a bill, then deleted there.
  const json given = c2.ok("add_ledger_entry", {{"entry", {{"customerId", ravi_c2}, {"kind", "TAKE"},
                                                           {"amountPaise", 50'000}, {"note", ""}, {"mode", "CASH"}}}});
  sync_until_quiet();
  c2.ok("delete_ledger_entry", {{"id", given["entries"][0]["id"]}});
  sync_until_quiet();
  // ₹300 paid on M1: the oldest bill first.
  m1.ok("add_ledger_entry", {{"entry", {{"customerId", ravi}, {"kind", "GIVE"}, {"amountPaise", 30'000},
                                        {"note", ""}, {"mode", "CASH"}}}});
  sync_until_quiet();
  // The old bills folded into a carry on C2, then a sale there.
  const int64_t cutoff = clock + 500;
  const json counted = c2.ok("ledger_count_before", {{"customerId", ravi_c2}, {"cutoff", cutoff}});
  c2.ok("clean_ledger", {{"customerId", ravi_c2}, {"cutoff", cutoff}, {"expected", counted[0]},
                         {"carryNote", "Carried forward"}});
  const int64_t third = c2.sell(rice_c2, "Rice", 10'000, 2, "UDHAAR", ravi_c2);  // ₹200 on C2
  sync_until_quiet();

  const std::string first_id = "bill_" + std::to_string(first), second_id = "bill_C2_" + std::to_string(second),
                    third_id = "bill_C2_" + std::to_string(third);
  const std::map<std::string, int64_t> expected = {{first_id, 70'000}, {second_id, 50'000}, {third_id, 20'000}};
  const auto dues = [&](Pc& pc) {
    std::map<std::string, int64_t> out;
    for (const auto& [id, owed] : expected)
      out[id] = pc.num("SELECT COALESCE((SELECT balance_paise FROM bills WHERE cloud_id = '" + id + "'), -1)");
    return out;
  };
  EXPECT_EQ(dues(m1), expected);
  EXPECT_EQ(dues(c2), expected);
  for (const auto& [id, owed] : expected) EXPECT_EQ(cloud.at("bills/" + id)["balance"], owed / 100.0) << id;
  EXPECT_EQ(cloud.at("bills/" + first_id)["uploadDevice"], "inst-m1") << "a due sent by C2 leaves the bill M1's";
  EXPECT_EQ(m1.num("SELECT udhaar_paise FROM customers WHERE id = " + std::to_string(ravi)), 140'000);

  Pc d3{"D3", "inst-d3", false};
  d3.ok("restore_begin");
  for (const char* kind : {"items", "customers", "bills", "transactions"})
    d3.ok("restore_apply", {{"kind", kind}, {"docs", cloud.since(kind, 0)}});
  d3.ok("restore_finish", {{"uid", "uid-1"}, {"cursors", json::array()}});
  EXPECT_EQ(dues(d3), expected);
}

// Where the two khatas differ (an entry C2 holds alone), each PC keeps the due
// its own khata gives a phone's bill: the dues are not sent back and forth.
TEST_F(TwoPcs, ADueThePcsCountDifferentlyIsNotSentBackAndForth) {
  const int64_t ravi = m1.ok("add_customer", {{"name", "Ravi"}, {"phone", "9812345670"}})["id"];
  sync_until_quiet();
  const std::string ravi_id = "customer_" + std::to_string(ravi);
  const std::string ravi_c2 = std::to_string(c2.by_cloud_id("customers", ravi_id));
  c2.exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, is_synced) VALUES (" +
          ravi_c2 + ", 20000, 'GIVE', 1, 1); UPDATE customers SET udhaar_paise = udhaar_paise - 20000 WHERE id = " +
          ravi_c2);
  cloud.merge("bills/bill_77", {{"cloudId", "bill_77"}, {"timestamp", clock}, {"customerCloudId", ravi_id},
                                {"totalAmount", 500}, {"amountPaid", 0}, {"balance", 500}, {"paymentMode", "UDHAAR"},
                                {"status", "PENDING"}, {"deviceId", "phone-1"}});
  cloud.merge("transactions/txn_77", {{"customerCloudId", ravi_id}, {"billCloudId", "bill_77"}, {"amount", 500},
                                      {"type", "TAKE"}, {"timestamp", clock}, {"deviceId", "phone-1"}});
  sync_until_quiet();
  EXPECT_EQ(m1.num("SELECT balance_paise FROM bills WHERE cloud_id = 'bill_77'"), 50'000);
  EXPECT_EQ(c2.num("SELECT balance_paise FROM bills WHERE cloud_id = 'bill_77'"), 30'000);
}

// A price changed on one PC reaches the other though that one sold the item
// and uploaded its stock before its next download: an item of M1 repriced
// on C2, and an item of C2 repriced on M1.
TEST_F(TwoPcs, AStockUploadKeepsAnotherPcsPrice) {
  struct Case {
    Pc& maker;
    Pc& repricer;
    const char* prefix;
  };
  for (const Case& c : {Case{m1, c2, "item_"}, Case{c2, m1, "item_C2_"}}) {
    const std::string name = std::string("Sugar ") + c.prefix;
    const int64_t here = c.maker.item(name, 4'500, 60);
    sync_until_quiet();
    const std::string cloud_id = c.prefix + std::to_string(here);
    const int64_t there = c.repricer.by_cloud_id("items", cloud_id);
    ASSERT_GT(there, 0) << cloud_id;
    c.repricer.reprice(there, name, 5'000, 60);
    c.repricer.push(cloud);
    c.maker.sell(here, name, 4'500, 1);
    c.maker.push(cloud);
    sync_until_quiet();
    EXPECT_EQ(c.maker.num("SELECT price_paise FROM items WHERE id = " + std::to_string(here)), 5'000) << cloud_id;
    EXPECT_EQ(c.repricer.num("SELECT CAST(stock AS INTEGER) FROM items WHERE id = " + std::to_string(there)), 59)
        << cloud_id;
  }
}

// The phone merges a price and a phone number into documents a PC wrote
// last, leaving their upload device: the PC that made the record takes them
// too, and its later edit of another field keeps them.
TEST_F(TwoPcs, APhoneEditReachesThePcThatMadeTheRecord) {
  struct Case {
    Pc& maker;
    Pc& other;
    const char* code;  // of the maker's ids
  };
  int n = 0;
  for (const Case& c : {Case{m1, c2, ""}, Case{c2, m1, "C2_"}}) {
    const std::string phone = "981234567" + std::to_string(n++);
    const int64_t sugar = c.maker.item("Sugar " + phone, 4'500, 60);
    const int64_t ravi = c.maker.ok("add_customer", {{"name", "Ravi"}, {"phone", phone}})["id"];
    sync_until_quiet();
    const std::string item_id = std::string("item_") + c.code + std::to_string(sugar);
    const std::string ravi_id = std::string("customer_") + c.code + std::to_string(ravi);
    cloud.phone_merge("items/" + item_id, {{"lastPrice", 48}});
    cloud.phone_merge("customers/" + ravi_id, {{"phone", "9700000001"}});
    sync_until_quiet();
    for (Pc* pc : {&c.maker, &c.other}) {
      EXPECT_EQ(pc->num("SELECT price_paise FROM items WHERE cloud_id = '" + item_id + "'"), 4'800) << item_id;
      EXPECT_EQ(pc->text("SELECT phone FROM customers WHERE cloud_id = '" + ravi_id + "'"), "9700000001") << ravi_id;
    }
    c.maker.ok("update_customer", {{"id", ravi}, {"name", "Ravi"}, {"phone", "9700000001"}, {"address", "Lane 4"}});
    sync_until_quiet();
    EXPECT_EQ(cloud.at("customers/" + ravi_id)["phone"], "9700000001");
    EXPECT_EQ(c.other.text("SELECT address FROM customers WHERE cloud_id = '" + ravi_id + "'"), "Lane 4");
    c.maker.exec("UPDATE customers SET phone = NULL WHERE id = " + std::to_string(ravi));  // frees the number
    c.other.exec("UPDATE customers SET phone = NULL WHERE cloud_id = '" + ravi_id + "'");
    cloud.docs.erase("customers/" + ravi_id);
  }
}

// C2 edits a bill while M1 deletes it; C2's edit goes up before C2 has
// pulled: the bill stays deleted everywhere, C2 gives its stock back and
// its shopkeeper is told.
TEST_F(TwoPcs, ADeletionIsNotUndoneByAnEditMadeBeforeItWasKnown) {
  const int64_t rice = m1.item("Rice", 10'000, 50);
  const int64_t bill = m1.sell(rice, "Rice", 10'000, 2);
  sync_until_quiet();
  const std::string bill_id = "bill_" + std::to_string(bill);
  const int64_t bill_c2 = c2.by_cloud_id("bills", bill_id), rice_c2 = c2.by_cloud_id("items", "item_" + std::to_string(rice));
  ASSERT_GT(bill_c2, 0);
  m1.ok("delete_bill", {{"id", bill}, {"reason", "wrong customer"}});
  m1.push(cloud);
  const json draft = test::bill_draft(json::array({test::bill_line(rice_c2, "Rice", 10'000, 3, 30'000)}));
  c2.ok("update_bill", {{"id", bill_c2}, {"draft", draft}});
  c2.push(cloud);
  sync_until_quiet();
  EXPECT_EQ(cloud.at("bills/" + bill_id)["isDeleted"], true);
  EXPECT_EQ(m1.num("SELECT is_deleted FROM bills WHERE id = " + std::to_string(bill)), 1);
  EXPECT_EQ(c2.num("SELECT is_deleted FROM bills WHERE id = " + std::to_string(bill_c2)), 1);
  EXPECT_EQ(m1.num("SELECT CAST(stock AS INTEGER) FROM items WHERE id = " + std::to_string(rice)), 50);
  EXPECT_EQ(c2.num("SELECT CAST(stock AS INTEGER) FROM items WHERE id = " + std::to_string(rice_c2)), 50);
  EXPECT_EQ(c2.notices, std::vector<std::string>{std::to_string(bill)}) << "the bill's number as the shop reads it";
  EXPECT_TRUE(m1.notices.empty());
}

// M1's clock runs ten minutes ahead, C2's ten minutes behind. Which edit is
// later is judged by the copy's shared time: a new customer's creation is
// no edit, and a name set a minute later wins though M1's earlier one
// reaches the copy last.
TEST_F(TwoPcs, AClockAheadRevertsNoLaterEdit) {
  platform::set_test_clock([this] { return (clock += 1) + g_skew; });
  m1.skew = 10 * 60'000;
  c2.skew = -10 * 60'000;
  const int64_t asha = m1.ok("add_customer", {{"name", "Asha"}, {"phone", "9811100001"}})["id"];
  sync_until_quiet();
  const std::string id = "customer_" + std::to_string(asha);
  const int64_t asha_c2 = c2.by_cloud_id("customers", id);
  cloud.phone_merge("customers/" + id, {{"phone", "9811100002"}});
  sync_until_quiet();
  clock += 60'000;
  c2.ok("update_customer", {{"id", asha_c2}, {"name", "Asha"}, {"phone", "9811100003"}, {"address", ""}});
  sync_until_quiet();
  for (Pc* pc : {&m1, &c2}) EXPECT_EQ(pc->text("SELECT phone FROM customers WHERE cloud_id = '" + id + "'"), "9811100003");
  EXPECT_EQ(cloud.at("customers/" + id)["phone"], "9811100003");

  rename_apart(asha, "Asha M1", asha_c2, "Asha C2", "9811100003");
  for (Pc* pc : {&m1, &c2}) EXPECT_EQ(pc->text("SELECT name FROM customers WHERE cloud_id = '" + id + "'"), "Asha C2");
  EXPECT_EQ(cloud.at("customers/" + id)["name"], "Asha C2");
}

// M1, offline, edits a customer's phone or address; the phone edits his
// phone a minute before or after. The later edit of a field wins, and a
// field only one of them changed keeps that change.
TEST_F(TwoPcs, AnOfflineEditKeepsALaterPhoneEdit) {
  struct Case {
    bool phone_first;
    bool m1_sets_phone;  // else the address
  };
  int n = 0;
  for (const Case& c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
    const std::string tag = std::to_string(n++);
    const std::string first = "98200000" + tag + "0", by_m1 = "98200000" + tag + "1", by_phone = "98200000" + tag + "2";
    const int64_t meena = m1.ok("add_customer", {{"name", "Meena " + tag}, {"phone", first}})["id"];
    sync_until_quiet();
    const std::string id = "customer_" + std::to_string(meena);
    const auto phone_edit = [&] {
      cloud.phone_merge("customers/" + id, {{"phone", by_phone}});
      c2.pull(cloud);
    };
    if (c.phone_first) phone_edit();
    clock += 60'000;
    m1.ok("update_customer", {{"id", meena}, {"name", "Meena " + tag}, {"phone", c.m1_sets_phone ? by_m1 : first},
                              {"address", c.m1_sets_phone ? "" : "Lane 9"}});
    clock += 60'000;
    if (!c.phone_first) phone_edit();
    sync_until_quiet();
    const std::string phone = c.m1_sets_phone && c.phone_first ? by_m1 : by_phone;
    const std::string address = c.m1_sets_phone ? "" : "Lane 9";
    const std::string where = " FROM customers WHERE cloud_id = '" + id + "'";
    for (Pc* pc : {&m1, &c2}) {
      EXPECT_EQ(pc->text("SELECT phone" + where), phone) << tag;
      EXPECT_EQ(pc->text("SELECT address" + where), address) << tag;
    }
    EXPECT_EQ(cloud.at("customers/" + id)["phone"], phone) << tag;
    EXPECT_EQ(cloud.at("customers/" + id)["address"], address) << tag;
  }
}

// M1, offline, reprices an item; the phone changes its price or its MRP a
// minute before or after. The later price wins, and the MRP only the phone
// changed keeps the phone's, on both PCs and in the copy.
TEST_F(TwoPcs, AnOfflineItemEditKeepsALaterPhoneEdit) {
  struct Case {
    bool phone_first;
    const char* phone_sets;  // lastPrice or mrp
  };
  int n = 0;
  for (const Case& c : {Case{false, "lastPrice"}, Case{false, "mrp"}, Case{true, "lastPrice"}, Case{true, "mrp"}}) {
    const std::string name = "Dal " + std::to_string(n++);
    const int64_t dal = m1.item(name, 4'500, 60, 6'000);
    sync_until_quiet();
    const std::string id = "item_" + std::to_string(dal);
    const bool price = std::string_view(c.phone_sets) == "lastPrice";
    const auto phone_edit = [&] {
      cloud.phone_merge("items/" + id, {{c.phone_sets, price ? 48 : 65}});
      c2.pull(cloud);
    };
    if (c.phone_first) phone_edit();
    clock += 60'000;
    m1.reprice(dal, name, 4'600, 60, 6'000);
    clock += 60'000;
    if (!c.phone_first) phone_edit();
    sync_until_quiet();
    const int64_t want_price = price && !c.phone_first ? 4'800 : 4'600, want_mrp = price ? 6'000 : 6'500;
    const std::string where = " FROM items WHERE cloud_id = '" + id + "'";
    for (Pc* pc : {&m1, &c2}) {
      EXPECT_EQ(pc->num("SELECT price_paise" + where), want_price) << name;
      EXPECT_EQ(pc->num("SELECT mrp_paise" + where), want_mrp) << name;
    }
    EXPECT_EQ(cloud.at("items/" + id)["lastPrice"], want_price / 100.0) << name;
    EXPECT_EQ(cloud.at("items/" + id)["mrp"], want_mrp / 100.0) << name;
  }
}

// A stock count on a PC that has not yet pulled the phone's new price, on
// M1 and on a PC restored from the copy, goes up without the old price.
TEST_F(TwoPcs, AStockCountKeepsThePhonesLaterPrice) {
  const int64_t salt = m1.item("Salt", 2'000, 60);
  sync_until_quiet();
  const std::string id = "item_" + std::to_string(salt);
  Pc d3{"D3", "inst-d3", false};
  d3.ok("restore_begin");
  d3.ok("restore_apply", {{"kind", "items"}, {"docs", cloud.since("items", 0)}});
  d3.ok("restore_finish", {{"uid", "uid-1"}, {"cursors", json::array()}});
  int64_t price = 2'000;
  for (Pc* pc : {&m1, &d3}) {
    price += 100;
    cloud.phone_merge("items/" + id, {{"lastPrice", price / 100.0}});
    const json change = {{"productId", pc->by_cloud_id("items", id)}, {"mode", "ADD"}, {"qty", 1}, {"note", ""}};
    pc->ok("adjust_stock", {{"change", change}});
    pc->push(cloud);
    EXPECT_EQ(cloud.at("items/" + id)["lastPrice"], price / 100.0) << (pc == &m1 ? "M1" : "D3");
  }
  sync_until_quiet();
  for (Pc* pc : {&m1, &c2}) EXPECT_EQ(pc->num("SELECT price_paise FROM items WHERE cloud_id = '" + id + "'"), price);
}

}  // namespace
}  // namespace tv
