// The loyalty upload: the programme, coupon and points documents, the cloud
// ids the upload gives, its order and room, and the acknowledgements that
// end a row's wait, on a real database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "db/settings.h"
#include "ipc/writer.h"
#include "loyalty/sync.h"
#include "push_flow.h"

namespace tv {
namespace {

using ipc::json;

// Ends up in `uploadDevice` of the documents. It is separate from the device code passed to the
// push, which goes into the cloud ids.
constexpr std::string_view kInst = "inst";

// Shared helpers for the upload tests. A push only offers documents: until push_done acknowledges
// a key, the next push offers the same row again, so tests can push repeatedly with different
// room.
class LoyaltySync : public test::PushFlow {
 protected:
  // A failed push marks the test as failed and yields an empty list, so the caller's checks still
  // run.
  std::vector<PushDoc> push(std::string_view device, uint64_t room = 50) {
    auto docs = loyalty_sync_push(conn(), device, kInst, room);
    EXPECT_TRUE(docs) << docs.error().message();
    return docs ? *docs : std::vector<PushDoc>{};
  }
  static std::vector<std::string> keys_of(const std::vector<PushDoc>& docs) {
    std::vector<std::string> out;
    for (const auto& d : docs) out.push_back(d.key);
    return out;
  }
  // The reference points into `docs`, so the caller must keep that vector alive and unchanged
  // while using it. A missing key returns an empty static document after marking the test failed,
  // which keeps the reference valid.
  static const PushDoc& find(const std::vector<PushDoc>& docs, const std::string& key) {
    for (const auto& d : docs)
      if (d.key == key) return d;
    ADD_FAILURE() << "no document " << key;
    static const PushDoc none;
    return none;
  }
  static std::string data(const PushDoc& d) { return ipc::write_compact(d.data); }
  // A customer with this cloud id ("" leaves it NULL).
  void cust(int64_t id, const std::string& cloud_id, int deleted = 0) {
    exec("INSERT INTO customers (id, name, cloud_id, is_deleted) VALUES (" + std::to_string(id) + ", 'C', " +
         (cloud_id.empty() ? "NULL" : "'" + cloud_id + "'") + ", " + std::to_string(deleted) + ")");
  }
  // The assertion ends only this helper, not the calling test. The command must succeed even for a
  // key whose revision is already out of date.
  void expect_ack(const std::string& key) { ASSERT_TRUE(call("push_done", {{"key", key}}).ok) << key; }
};

TEST_F(LoyaltySync, TheProgrammeGoesWhenItsRevisionIsAheadAndItWasSaved) {
  // Pushes without a device code and keeps only the programme's keys. The last part of such a key
  // is the revision being offered.
  const auto cfg_keys = [&] {
    std::vector<std::string> out;
    for (const auto& k : keys_of(push(""))) if (k.starts_with("ly_cfg")) out.push_back(k);
    return out;
  };
  EXPECT_TRUE(cfg_keys().empty()) << "never set up";
  set("loyalty.json", R"({"enabled":true})");
  EXPECT_EQ(cfg_keys(), std::vector<std::string>{"ly_cfg:main:1"});
  set("loyalty.cfg_rev", "3");
  set("loyalty.cfg_synced", "3");
  EXPECT_TRUE(cfg_keys().empty());
  set("loyalty.cfg_rev", " 4 ");
  // Blanks around the stored revision are ignored: " 4 " reads as 4, which is ahead of the
  // acknowledged 3, and the key carries the plain number.
  EXPECT_EQ(cfg_keys(), std::vector<std::string>{"ly_cfg:main:4"});
  ASSERT_TRUE(setting_delete(conn(), "loyalty.json"));
  EXPECT_TRUE(cfg_keys().empty()) << "4 and 3 without loyalty.json";
}

TEST_F(LoyaltySync, TheProgrammeDocument) {
  set("loyalty.json", R"({"enabled":true,"pointValuePaise":50})");
  exec("INSERT INTO loyalty_offers (name, kind, value, min_bill_paise, days, starts_at, min_tier_id, active, created_at) "
       "VALUES ('Big bill', 'bonus', 50, 123450, 65, 10, 2, 0, 7), ('Double', 'multiplier', 2, 0, 0, 0, 0, 1, 8)");
  set("loyalty.cfg_at", "1700000000000");
  const auto doc = loyalty_config_doc(conn(), kInst);
  ASSERT_TRUE(doc);
  // Amounts leave the database in paise and arrive in rupees, so 123450 becomes 1234.5. The
  // settings go as stored, without defaults filled in, and an inactive offer is still included.
  // The three tiers are not inserted here: a fresh database already has them.
  EXPECT_EQ(ipc::write_compact(*doc),
            R"({"settings":{"enabled":true,"pointValuePaise":50},"tiers":[)"
            R"({"id":1,"name":"Silver","minSpend":0.0,"multiplier":1.0,"perks":"","color":"silver"},)"
            R"({"id":2,"name":"Gold","minSpend":15000.0,"multiplier":1.25,"perks":"","color":"gold"},)"
            R"({"id":3,"name":"Platinum","minSpend":40000.0,"multiplier":1.5,"perks":"","color":"platinum"}],"offers":[)"
            R"({"id":1,"name":"Big bill","kind":"bonus","value":50.0,"minBill":1234.5,"days":65,"startsAt":10,)"
            R"("endsAt":0,"minTierId":2,"active":false,"createdAt":7},)"
            R"({"id":2,"name":"Double","kind":"multiplier","value":2.0,"minBill":0.0,"days":0,"startsAt":0,)"
            R"("endsAt":0,"minTierId":0,"active":true,"createdAt":8}],"editedAt":1700000000000,"uploadDevice":"inst"})");

  set("loyalty.json", "{not json");
  // Settings that can't be parsed are sent as null and don't hold back the tiers and offers.
  const auto broken = loyalty_config_doc(conn(), kInst);
  ASSERT_TRUE(broken);
  EXPECT_TRUE((*broken)["settings"].is_null());
  EXPECT_EQ((*broken)["tiers"].size(), 3u);
  EXPECT_EQ((*broken)["offers"].size(), 2u);
}

TEST_F(LoyaltySync, CouponsTemplatesFirstWithTheirReferences) {
  cust(7, "customer_D2_7");
  cust(8, "");
  // Coupon 1 is the template of 3 and 4 but is inserted after them. It must still be offered
  // first, so that the parent a coupon refers to goes up before it.
  exec("INSERT INTO coupons (id, code, title, kind, reward_points, source, parent_id, customer_id, created_at) VALUES "
       "(3, 'R-1', 'Tea', 'flat', 0, 'reward', 1, 7, 30), (4, 'R-2', 'Tea', 'flat', 0, 'reward', 1, NULL, 40), "
       "(1, 'TEA', 'Tea', 'flat', 200, 'reward', 0, NULL, 10)");
  exec("INSERT INTO coupons (id, code, title, kind, flat_paise, customer_id, percent, max_discount_paise, "
       "min_bill_paise, starts_at, ends_at, max_uses, per_customer, members_only, min_tier_id, valid_days, active, "
       "created_at) VALUES (2, 'FLAT', 'Off', 'flat', 5050, 8, 2.5, 10000, 99999, 5, 6, 7, 8, 1, 2, 15, 0, 20)");
  const auto docs = push("M1");
  EXPECT_EQ(keys_of(docs), (std::vector<std::string>{"ly_cpn:1:1", "ly_cpn:2:1", "ly_cpn:3:1", "ly_cpn:4:1"}));
  // The document id is built from the device code and the row id, so row 1 of device M1 becomes
  // cpn_M1_1.
  EXPECT_EQ(docs[0].doc_id, "cpn_M1_1");
  EXPECT_EQ(docs[0].collection, "loyalty_coupons");
  EXPECT_EQ(docs[0].op, "merge");
  // Money is converted to rupees, 5050 to 50.5 and 99999 to 999.99, while `percent` stays 2.5.
  // Customer 8 has no cloud id, and the coupon goes anyway with a null reference; a parent of 0 is
  // also sent as null.
  EXPECT_EQ(data(docs[1]),
            R"({"code":"FLAT","title":"Off","kind":"flat","percent":2.5,"flat":50.5,"maxDiscount":100.0,)"
            R"("minBill":999.99,"startsAt":5,"endsAt":6,"maxUses":7,"perCustomer":8,"membersOnly":true,"minTierId":2,)"
            R"("rewardPoints":0,"validDays":15,"source":"manual","active":false,"createdAt":20,"uploadDevice":"inst",)"
            R"("customerCloudId":null,"parentCloudId":null})");
  EXPECT_EQ(docs[2].data["customerCloudId"], "customer_D2_7");
  // The children refer to an id that the template received in this very push, so ids must be given
  // before the documents are built.
  for (size_t i : {2u, 3u}) EXPECT_EQ(docs[i].data["parentCloudId"], "cpn_M1_1") << i;

  // A coupon that doesn't exist is a success with no document in it, not an error.
  auto gone = coupon_push_doc(conn(), 99, kInst);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

TEST_F(LoyaltySync, PointsLinesOfMembersOfARunningProgramme) {
  set("loyalty.json", R"({"enabled":true,"pointValuePaise":50})");
  cust(5, "customer_D2_5");
  exec("INSERT INTO loyalty_members (customer_id, status, tier_id) VALUES (5, 'in', 2);"
       "INSERT INTO loyalty_txns (customer_id, points, at, note) VALUES (5, 120, 1, 'bonus')");
  // Builds the points document of the one queued customer. Any other number of documents fails the
  // check and gives an empty text.
  const auto line = [&] {
    auto docs = points_push_docs(conn(), 10);
    EXPECT_TRUE(docs && docs->size() == 1);
    return docs && docs->size() == 1 ? data((*docs)[0]) : "";
  };
  // 120 points at 50 paise each are 6000 paise, hence a value of 60.0.
  EXPECT_EQ(line(), R"({"loyaltyPoints":120,"loyaltyValue":60.0,"loyaltyTier":"Gold"})");
  // When a member has left or the programme is off, the three fields go up as explicit nulls, so
  // the values sent earlier are overwritten and not left standing.
  const std::string nulls = R"({"loyaltyPoints":null,"loyaltyValue":null,"loyaltyTier":null})";
  exec("UPDATE loyalty_members SET status = 'out'");
  EXPECT_EQ(line(), nulls);
  exec("UPDATE loyalty_members SET status = 'in'");
  set("loyalty.json", R"({"enabled":false,"pointValuePaise":50})");
  EXPECT_EQ(line(), nulls);

  auto docs = points_push_docs(conn(), 10);
  ASSERT_TRUE(docs);
  // The points have no document of their own: they go to the customer's document, under the
  // customer's cloud id.
  EXPECT_EQ((*docs)[0].collection, "customers");
  EXPECT_EQ((*docs)[0].doc_id, "customer_D2_5");
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_txns WHERE note = 'expired'"), 0) << "the builders write nothing";
}

TEST_F(LoyaltySync, ThePointsQueueByCustomerAndItsCounter) {
  for (int64_t id = 1; id <= 8; ++id) cust(id, id == 3 ? "" : "customer_D2_" + std::to_string(id), id == 2);
  exec("INSERT INTO loyalty_points_dirty (customer_id, n) SELECT id, 2 FROM customers");
  // The limit of 5 picks customers 1, 3, 4, 5 and 6. Customer 3 is dropped after being picked, so
  // only four documents come out.
  auto docs = points_push_docs(conn(), 5);
  ASSERT_TRUE(docs);
  // 2 is deleted and never chosen; 3 has no cloud id and uses its place.
  EXPECT_EQ(keys_of(*docs), (std::vector<std::string>{"ly_pts:1:2", "ly_pts:4:2", "ly_pts:5:2", "ly_pts:6:2"}));

  exec("INSERT INTO loyalty_txns (customer_id, points, at) VALUES (1, 5, 1)");  // a sale meanwhile
  // The new ledger row raised the counter of customer 1 from 2 to 3, so an acknowledgement for 2
  // must not clear it. Customer 4 is unchanged at 2 and leaves the queue.
  expect_ack("ly_pts:1:2");
  expect_ack("ly_pts:4:2");
  EXPECT_EQ(text("SELECT group_concat(customer_id || ':' || n) FROM loyalty_points_dirty WHERE customer_id IN (1, 4)"),
            "1:3");
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_points_dirty WHERE customer_id IN (2, 3)"), 2) << "they stay queued";
}

TEST_F(LoyaltySync, RoomZeroAndNoDeviceCode) {
  set("loyalty.json", R"({"enabled":true})");
  cust(5, "customer_D2_5");
  exec("INSERT INTO loyalty_members (customer_id, status) VALUES (5, 'in');"
       "INSERT INTO loyalty_txns (customer_id, points, at) VALUES (5, 10, 1);"
       "INSERT INTO coupons (code, kind) VALUES ('A', 'flat');"
       "INSERT INTO coupon_uses (coupon_id, bill_id, discount_paise, at) VALUES (1, 1, 100, 1);"
       "INSERT INTO loyalty_tombstones (collection, cloud_id, at) VALUES ('loyalty_coupons', 'cpn_M2_4', 1)");
  // Taken before any push, so a cloud id written by a push that has no room would show up as a
  // difference.
  const std::string before = fingerprint();
  EXPECT_TRUE(push("D2", 0).empty());
  EXPECT_EQ(fingerprint(), before) << "no cloud ids either";

  // Without a device code no cloud ids can be given, so the coupon, its use and the ledger row
  // wait. The programme, the member, the delete marker and the points need no new id and go. The
  // points counter is 2 because the member row and the ledger row each raised it.
  EXPECT_EQ(keys_of(push("")), (std::vector<std::string>{"ly_cfg:main:1", "ly_mem:5:1", "ly_del:loyalty_coupons|cpn_M2_4:0",
                                                        "ly_pts:5:2"}));
  EXPECT_EQ(fingerprint(), before);
}

TEST_F(LoyaltySync, ExpiryIdsCarryTheUtcDate) {
  // Dates here must not follow the local zone: India is 5:30 ahead of UTC.
  const char* old_tz = std::getenv("TZ");
  // Copied at once, because the setenv below may invalidate the pointer from getenv. Afterwards
  // `old_tz` serves only to tell whether the variable was set.
  const std::string saved = old_tz ? old_tz : "";
  // In this POSIX form the sign is reversed: -5:30 means east of UTC.
  setenv("TZ", "IST-5:30", 1);
  tzset();
  cust(5, "customer_D2_5");
  cust(6, "customer_D2_6");
  cust(9, "");
  constexpr int64_t k2330Ist31Jan = 1'738'346'400'000;  // 18:00 UTC
  constexpr int64_t k0200Ist1Feb = 1'738'355'400'000;   // 20:30 UTC on the 31st
  // Six rows, one for each way an id is chosen. Rows 1 and 3 get the id built from customer and
  // date. Row 2 would repeat the id of row 1, since both fall on 31 January in UTC, so it takes
  // the ordinary device id. So do row 4, whose note differs in case, row 5, whose customer has no
  // cloud id, and row 6, which is not an expiry.
  exec("INSERT INTO loyalty_txns (id, customer_id, points, at, note) VALUES "
       "(1, 5, -5, " + std::to_string(k2330Ist31Jan) + ", 'expired'), (2, 5, -5, " + std::to_string(k0200Ist1Feb) +
       ", 'expired'), (3, 6, -5, " + std::to_string(k0200Ist1Feb) + ", 'expired'), (4, 6, -5, 1, 'Expired'), "
       "(5, 9, -5, 1, 'expired'), (6, 5, 9, 1, 'earned')");
  push("D2");
  EXPECT_EQ(text("SELECT group_concat(cloud_id, ' ') FROM (SELECT cloud_id FROM loyalty_txns ORDER BY id)"),
            "lt_exp_customer_D2_5_20250131 lt_D2_2 lt_exp_customer_D2_6_20250131 lt_D2_4 lt_D2_5 lt_D2_6");
  // One millisecond before the epoch belongs to the day before. Dividing with truncation towards
  // zero would wrongly give 1 January 1970.
  EXPECT_EQ(expiry_cloud_id("c", -1), "lt_exp_c_19691231");
  EXPECT_EQ(expiry_cloud_id("c", 0), "lt_exp_c_19700101");
  // The zone belongs to the whole process, so it is put back for the tests that follow, and tzset
  // makes the C library read it again.
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST_F(LoyaltySync, TheRoomEndsTheCallWhereverItRunsOut) {
  set("loyalty.json", R"({"enabled":true})");
  for (int64_t id : {5, 6}) cust(id, "customer_D2_" + std::to_string(id));
  exec("INSERT INTO loyalty_members (customer_id, status) VALUES (5, 'in'), (6, 'in');"
       "INSERT INTO loyalty_txns (customer_id, points, at) VALUES (5, 10, 1);"
       "INSERT INTO coupons (code, kind) VALUES ('A', 'flat');"
       "INSERT INTO loyalty_tombstones (collection, cloud_id, at) VALUES ('loyalty_coupons', 'cpn_M2_4', 1)");
  EXPECT_EQ(keys_of(push("D2", 1)), std::vector<std::string>{"ly_cfg:main:1"});
  EXPECT_EQ(keys_of(push("D2", 2)), (std::vector<std::string>{"ly_cfg:main:1", "ly_mem:5:1"}));
  // The full order: programme, members, coupons, ledger rows, delete markers, points. With less
  // room the list is cut from the end. Customer 5 has a points counter of 2 from a member row and
  // a ledger row, customer 6 has 1 from the member row alone.
  EXPECT_EQ(keys_of(push("D2")),
            (std::vector<std::string>{"ly_cfg:main:1", "ly_mem:5:1", "ly_mem:6:1", "ly_cpn:1:1", "ly_txn:1:1",
                                      "ly_del:loyalty_coupons|cpn_M2_4:0", "ly_pts:5:2", "ly_pts:6:1"}));
  // Eight documents are ready and the room is 7, so only one of the two points documents still
  // fits.
  EXPECT_EQ(push("D2", 7).size(), 7u) << "the points fill what is left";
}

TEST_F(LoyaltySync, LedgerRowsAndCouponUses) {
  cust(5, "customer_M1_5");
  cust(6, "");
  // Bill 40 has no cloud id yet, so row 57 falls back on the id stored in the row itself, and row
  // 58 has only such a stored id. Row 59 and use 2 can't name their customer or coupon and must be
  // left out.
  exec("INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode) "
       "VALUES (40, NULL, 1, 100, 100, 'CASH');"
       "INSERT INTO loyalty_txns (id, customer_id, bill_id, bill_cloud_id, points, at, note, spend_paise, reason, by_user) "
       "VALUES (57, 5, 40, 'bill_old', -50, 1000, 'redeemed', 12345, 'CN-3', 'Asha'), "
       "(58, 5, NULL, 'bill_P1_7', 4, 2, 'earned', 0, '', ''), (59, 6, NULL, '', 1, 3, 'bonus', 0, '', '');"
       "INSERT INTO coupons (id, code, kind) VALUES (3, 'A', 'flat');"
       "INSERT INTO coupon_uses (id, coupon_id, customer_id, bill_id, discount_paise, at, reversed) VALUES "
       "(1, 3, NULL, 40, 2550, 5, 1), (2, 99, 5, 40, 100, 6, 0)");
  auto docs = push("M1");
  EXPECT_EQ(data(find(docs, "ly_txn:57:1")),
            R"({"customerCloudId":"customer_M1_5","billCloudId":"bill_old","points":-50,"at":1000,"note":"redeemed",)"
            R"("spend":123.45,"reason":"CN-3","byUser":"Asha","uploadDevice":"inst"})");
  EXPECT_EQ(find(docs, "ly_txn:57:1").doc_id, "lt_M1_57");
  EXPECT_EQ(find(docs, "ly_txn:58:1").data["billCloudId"], "bill_P1_7");

  exec("UPDATE bills SET cloud_id = 'bill_M1_40' WHERE id = 40");  // the bill got its id later
  docs = push("M1");
  // The bill's own id now wins over the stored 'bill_old'. The ledger row itself was not changed,
  // so its key still ends in revision 1.
  EXPECT_EQ(find(docs, "ly_txn:57:1").data["billCloudId"], "bill_M1_40");
  // A use without a customer goes up with a null reference, unlike a use without a coupon, which
  // is held back. The discount of 2550 paise is sent as 25.5.
  EXPECT_EQ(data(find(docs, "ly_use:1:1")),
            R"({"couponCloudId":"cpn_M1_3","customerCloudId":null,"billCloudId":"bill_M1_40","discount":25.5,"at":5,)"
            R"("reversed":true,"uploadDevice":"inst"})");
  EXPECT_EQ(find(docs, "ly_use:1:1").collection, "loyalty_coupon_uses");
  for (const auto& d : docs) {
    EXPECT_NE(d.key, "ly_txn:59:1") << "its customer has no cloud id";
    EXPECT_NE(d.key, "ly_use:2:1") << "its coupon is missing";
  }

  // A coupon still without a cloud id holds its use back.
  exec("INSERT INTO coupons (id, code, kind) VALUES (4, 'B', 'flat');"
       "INSERT INTO coupon_uses (id, coupon_id, bill_id, discount_paise, at, cloud_id) VALUES (3, 4, 40, 1, 1, 'cu_M1_3')");
  // Use 3 already has its own cloud id, and a push without a device code gives coupon 4 none, so
  // the missing coupon id is the only reason to wait. The row must stay ahead of its synced
  // revision so that a later push can take it.
  for (const auto& k : keys_of(push(""))) EXPECT_NE(k, "ly_use:3:1");
  EXPECT_EQ(count("SELECT rev > synced_rev FROM coupon_uses WHERE id = 3"), 1);
}

TEST_F(LoyaltySync, DeleteMarkersAndLateAcknowledgements) {
  cust(5, "customer_M1_5");
  exec("INSERT INTO loyalty_txns (id, customer_id, points, at) VALUES (57, 5, 10, 1), (58, 5, 4, 2)");
  // Gives both rows their cloud ids. The delete marker names the deleted row by that id, so this
  // push has to come before the delete.
  push("M1");
  exec("DELETE FROM loyalty_txns WHERE id = 57");
  auto docs = push("M1");
  const PushDoc& mark = find(docs, "ly_del:loyalty_txns|lt_M1_57:0");
  EXPECT_EQ(mark.collection, "loyalty_deleted");
  // Collection and cloud id are joined by two underscores, which keeps the markers of different
  // collections apart within loyalty_deleted.
  EXPECT_EQ(mark.doc_id, "loyalty_txns__lt_M1_57");
  EXPECT_EQ(mark.op, "delete_mark");
  EXPECT_FALSE(mark.history_by);
  EXPECT_EQ(data(mark), R"({"collection":"loyalty_txns","cloudId":"lt_M1_57","uploadDevice":"inst"})");
  // The acknowledgement flags the marker as synced and keeps its row. Its key ends in 0, since a
  // marker has no revision.
  expect_ack(mark.key);
  EXPECT_EQ(count("SELECT is_synced FROM loyalty_tombstones"), 1);

  // Changed after it was offered: the first acknowledgement leaves it waiting.
  exec("UPDATE loyalty_txns SET points = 6 WHERE id = 58");
  expect_ack("ly_txn:58:1");
  EXPECT_EQ(keys_of(push("M1"))[0], "ly_txn:58:2");
  expect_ack("ly_txn:58:2");
  // An older acknowledgement arriving after a newer one must not lower synced_rev from 2 to 1, or
  // the row would be offered once more.
  expect_ack("ly_txn:58:1");
  EXPECT_EQ(text("SELECT rev || '/' || synced_rev FROM loyalty_txns WHERE id = 58"), "2/2");
  for (const auto& k : keys_of(push("M1"))) EXPECT_FALSE(k.starts_with("ly_txn") || k.starts_with("ly_del")) << k;
}

TEST_F(LoyaltySync, AFailedIdLeavesNoIdGiven) {
  cust(5, "customer_D2_5");
  exec("INSERT INTO loyalty_txns (customer_id, points, at) VALUES (5, 1, 1), (5, 2, 2);"
       "INSERT INTO coupons (code, kind) VALUES ('A', 'flat')");
  {
    // Makes an update of loyalty_txns fail while cloud ids are being given. The whole push must
    // then fail, and neither the ledger rows nor the coupon may keep an id.
    test::WriteFault fault(conn(), "loyalty_txns", "UPDATE", 1);
    auto docs = loyalty_sync_push(conn(), "D2", kInst, 50);
    ASSERT_FALSE(docs);
    EXPECT_NE(docs.error().message().find("test fault"), std::string::npos) << docs.error().message();
  }
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_txns WHERE cloud_id IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM coupons WHERE cloud_id IS NOT NULL"), 0);
}

TEST_F(LoyaltySync, APushRunEndsEveryWait) {
  set("loyalty.json", R"({"enabled":true})");
  const int64_t asha = customer("Asha");
  exec("INSERT INTO loyalty_members (customer_id, status) VALUES (" + std::to_string(asha) + ", 'in')");
  const int64_t rice = item("Rice", 10'000, 50);
  // A real sale of 3 × 10000 = 30000 paise to a member, saved through the command, so that the
  // program writes the ledger row itself.
  json d = draft(json::array({line(rice, "Rice", 10'000, 3, 30'000)}));
  d["customerId"] = asha;
  ASSERT_TRUE(save(d).ok);
  exec("INSERT INTO coupons (code, kind) VALUES ('A', 'flat')");

  std::set<std::string> kinds;
  for (const json& doc : push_all()) {
    const std::string key = doc["key"];
    // Keeps the kind, the part of the key before the first colon, so that ids and revisions don't
    // matter. No coupon is used and nothing is deleted, so ly_use and ly_del are not expected.
    if (key.starts_with("ly_")) kinds.insert(key.substr(0, key.find(':')));
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"ly_cfg", "ly_cpn", "ly_mem", "ly_pts", "ly_txn"}));
  // Checks the result of the acknowledgements: each ledger row has an id and no newer revision
  // waiting, and the points queue is empty.
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_txns WHERE rev > synced_rev OR cloud_id IS NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_members WHERE rev > synced_rev"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM coupons WHERE rev > synced_rev"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_points_dirty"), 0);
  EXPECT_EQ(setting("loyalty.cfg_synced"), setting("loyalty.cfg_rev"));
}

}  // namespace
}  // namespace tv
