// The loyalty download: ledger rows, members, coupons, coupon uses, delete
// markers and the programme settings stored through pull_apply, with the
// local change that waits winning, the points queue left as it was, and a
// round trip from one PC's upload to another's download.
#include <gtest/gtest.h>

#include <map>

#include "boot/boot.h"
#include "cloud/pull.h"
#include "db/settings.h"
#include "pull_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::ok_body;

// A document another PC uploaded.
json ly(const std::string& id, json data, int64_t synced_at = 1000) {
  // The data comes in by value, so these marks land on a copy and a test can reuse its own
  // document.
  data["syncedAt"] = synced_at;
  data["uploadDevice"] = "inst-A";
  return {{"id", id}, {"data", std::move(data)}};
}

// Customer and bill are named by cloud id, since local ids differ between PCs. The spend is in
// rupees, so 12.5 is stored as 1250 paise.
json ledger(const std::string& customer, int64_t points, const std::string& bill = "") {
  return {{"customerCloudId", customer}, {"billCloudId", bill}, {"points", points}, {"at", 5000},
          {"note", "earned"},            {"spend", 12.5},       {"reason", "r"},    {"byUser", "Asha"}};
}

// Shorthand shared by the tests below. Where a test expects {1, 0, 1000}, that is one document
// stored, none skipped, and the syncedAt of the page.
class LoyaltyPull : public test::PullTest {
 protected:
  std::vector<int64_t> one(const std::string& kind, const json& doc) { return counts(kind, json::array({doc})); }
  // Reads the whole queue as one sorted line of customer and count, so that any change to it shows
  // in a comparison; an empty queue gives an empty string.
  std::string queue() { return text("SELECT COALESCE(group_concat(customer_id || ':' || n, ' '), '') FROM "
                                    "(SELECT * FROM loyalty_points_dirty ORDER BY customer_id)"); }
  // Counts the documents remembered because a record they name is not here yet. A document skipped
  // for another reason must not be counted.
  int64_t kept(const std::string& collection) {
    return count("SELECT count(*) FROM pull_kept WHERE collection = '" + collection + "'");
  }
  // Gives "rev/synced_rev". Equal numbers mean that nothing waits for upload; a higher first one
  // means a change made here is still waiting.
  std::string revs(const std::string& table, const std::string& where) {
    return text("SELECT rev || '/' || synced_rev FROM " + table + " WHERE " + where);
  }
  // Tombstones record deletes made on this PC, for upload.
  int64_t tombstones() { return count("SELECT count(*) FROM loyalty_tombstones"); }
};

TEST_F(LoyaltyPull, LedgerRowsWaitForTheirCustomerAndLoseToAChangeNotUploaded) {
  // The bill named here is not created in this test, which shows that a missing bill doesn't hold
  // the row back as a missing customer does.
  const json row = ly("lt_A1_1", ledger("customer_A1_5", 40, "bill_A1_9"));
  EXPECT_EQ(one("loyalty_txns", row), (std::vector<int64_t>{0, 1, 1000}));
  EXPECT_EQ(kept("loyalty_txns"), 1) << "its customer is not here yet";

  const int64_t asha = customer("customer_A1_5");
  // The very same document now goes in, and its entry among the kept ones is cleared.
  EXPECT_EQ(one("loyalty_txns", row), (std::vector<int64_t>{1, 0, 1000}));
  EXPECT_EQ(kept("loyalty_txns"), 0);
  // The bill is unknown here, so bill_id stays null, but its cloud id is stored. Revisions of 1/1
  // mark the row as already uploaded.
  EXPECT_EQ(text("SELECT customer_id || ' ' || COALESCE(bill_id, 'null') || ' ' || bill_cloud_id || ' ' || points || "
                 "' ' || at || ' ' || note || ' ' || spend_paise || ' ' || reason || ' ' || by_user || ' ' || rev || "
                 "'/' || synced_rev FROM loyalty_txns WHERE cloud_id = 'lt_A1_1'"),
            std::to_string(asha) + " null bill_A1_9 40 5000 earned 1250 r Asha 1/1");

  // Sets the row to a later revision with nothing waiting, so the download may replace it.
  exec("UPDATE loyalty_txns SET rev = 3, synced_rev = 3");
  EXPECT_EQ(one("loyalty_txns", with(row, {{"points", 45}})), (std::vector<int64_t>{1, 0, 1000}));
  // Storing raises both numbers together. Were only the first raised, this PC would upload the row
  // it has just received.
  EXPECT_EQ(revs("loyalty_txns", "cloud_id = 'lt_A1_1'"), "4/4");
  EXPECT_EQ(count("SELECT points FROM loyalty_txns"), 45);

  exec("UPDATE loyalty_txns SET points = 46");  // changed here: 5/4
  // Skipped because the local row is at 5/4. The value 46 has to survive until it is uploaded.
  EXPECT_EQ(one("loyalty_txns", with(row, {{"points", 1}})), (std::vector<int64_t>{0, 1, 1000}));
  EXPECT_EQ(count("SELECT points FROM loyalty_txns"), 46);
  EXPECT_EQ(kept("loyalty_txns"), 0) << "a waiting change is no missing record";
}

TEST_F(LoyaltyPull, RupeesRoundHalfAwayFromZero) {
  customer("customer_A1_5");
  json a = ledger("customer_A1_5", 1), b = ledger("customer_A1_5", -1);
  // 0.125 rupees is 12.5 paise and is exact in binary, so this is a true half and no rounding
  // accident.
  a["spend"] = 0.125;
  b["spend"] = -0.125;
  EXPECT_EQ(counts("loyalty_txns", json::array({ly("lt_A1_1", a), ly("lt_A1_2", b)}))[0], 2);
  // 12.5 becomes 13 and -12.5 becomes -13. Rounding halves upwards would give -12 for the second.
  EXPECT_EQ(text("SELECT group_concat(spend_paise, ' ') FROM (SELECT spend_paise FROM loyalty_txns ORDER BY cloud_id)"),
            "13 -13");
}

TEST_F(LoyaltyPull, ThePointsQueueEndsAsItWasAfterEveryDocument) {
  const int64_t c5 = customer("customer_A1_5");
  customer("customer_A1_6");
  // Sets up a ledger row with a change waiting, a member with none, a coupon, and a queue holding
  // the pulled customer at 2 and an unrelated id at 7. Both counts must come through unchanged.
  exec("INSERT INTO loyalty_members (customer_id, status, synced_rev) VALUES (" + std::to_string(c5) + ", 'in', 1);"
       "INSERT INTO loyalty_txns (customer_id, points, at, cloud_id, rev, synced_rev) VALUES (" + std::to_string(c5) +
       ", 5, 1, 'lt_C2_1', 2, 1);"
       "INSERT INTO coupons (code, kind, cloud_id) VALUES ('OLD', 'flat', 'cpn_A1_3');"
       "DELETE FROM loyalty_points_dirty; INSERT INTO loyalty_points_dirty VALUES (" + std::to_string(c5) + ", 2), (99, 7)");
  const std::string before = queue();
  // The order matters: the coupon comes before the use that names it, and the delete marker comes
  // after the ledger row it removes.
  const struct {
    std::string kind;
    json doc;
  } docs[] = {
      {"loyalty_txns", ly("lt_A1_1", ledger("customer_A1_6", 3))},
      {"loyalty_txns", ly("lt_C2_1", ledger("customer_A1_5", 9))},  // waits here: skipped
      {"loyalty_members", ly("customer_A1_6", {{"status", "in"}})},
      {"loyalty_members", ly("customer_A1_5", {{"status", "out"}})},
      {"loyalty_coupons", ly("cpn_A1_4", {{"code", "NEW"}, {"kind", "flat"}})},
      {"loyalty_coupon_uses", ly("cu_A1_1", {{"couponCloudId", "cpn_A1_4"}, {"customerCloudId", "customer_A1_6"}})},
      {"loyalty_deleted", ly("loyalty_txns__lt_A1_1", {{"collection", "loyalty_txns"}, {"cloudId", "lt_A1_1"}})},
      {"loyalty_config", ly("main", {{"settings", {{"enabled", true}}}, {"editedAt", 4102444800000}})},
  };
  // The queue is compared after each document, so a failure names the kind that disturbed it.
  // Pulled points are already in the cloud, and queueing them would send them back.
  for (const auto& d : docs) {
    ASSERT_TRUE(pull(d.kind, json::array({d.doc})).ok) << d.kind << " " << d.doc["id"];
    EXPECT_EQ(queue(), before) << d.kind << " " << d.doc["id"];
  }
  // Only lt_C2_1, which was there from the start, is left.
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_txns"), 1) << "the pulled row came and went";
  // Proves that the member document was really applied; a skipped one would have left the queue
  // unchanged as well.
  EXPECT_EQ(text("SELECT status FROM loyalty_members WHERE customer_id = " + std::to_string(c5)), "out");
}

TEST_F(LoyaltyPull, Members) {
  const int64_t c5 = customer("customer_A1_5");
  const int64_t c6 = customer("customer_A1_6");
  // With customerCloudId empty, the document's own id names the customer. "OUT" in capitals is not
  // taken for "out", and the member is stored as in.
  EXPECT_EQ(one("loyalty_members", ly("customer_A1_5", {{"customerCloudId", ""}, {"status", "OUT"}, {"joinedAt", 7},
                                                        {"changedAt", 8}, {"birthday", "03-15"}, {"tierId", 2}})),
            (std::vector<int64_t>{1, 0, 1000}));
  EXPECT_EQ(text("SELECT status || ' ' || joined_at || ' ' || changed_at || ' ' || birthday || ' ' || tier_id || ' ' || "
                 "rev || '/' || synced_rev FROM loyalty_members WHERE customer_id = " + std::to_string(c5)),
            "in 7 8 03-15 2 1/1");
  // Here the id "x" fits no customer, and the field inside the document decides.
  EXPECT_EQ(one("loyalty_members", ly("x", {{"customerCloudId", "customer_A1_6"}, {"status", "out"}}))[0], 1);
  EXPECT_EQ(text("SELECT status FROM loyalty_members WHERE customer_id = " + std::to_string(c6)), "out");
  EXPECT_EQ(one("loyalty_members", ly("customer_A1_6", {{"status", "in"}}))[0], 1);
  // The second download of the same member moves both revisions on together, from 1/1 to 2/2.
  EXPECT_EQ(revs("loyalty_members", "customer_id = " + std::to_string(c6)), "2/2");

  // A local edit of a different field is enough: the whole row waits, and the download may not
  // touch the status either.
  exec("UPDATE loyalty_members SET birthday = '01-01' WHERE customer_id = " + std::to_string(c6));
  EXPECT_EQ(one("loyalty_members", ly("customer_A1_6", {{"status", "out"}})), (std::vector<int64_t>{0, 1, 1000}));
  EXPECT_EQ(text("SELECT status FROM loyalty_members WHERE customer_id = " + std::to_string(c6)), "in");

  // Customer 7 is not on this PC, so the member is skipped and kept for later.
  EXPECT_EQ(one("loyalty_members", ly("customer_A1_7", {{"status", "in"}}))[1], 1);
  EXPECT_EQ(kept("loyalty_members"), 1);
}

TEST_F(LoyaltyPull, CouponsStoredFromTheirDocuments) {
  const int64_t c5 = customer("customer_A1_5");
  // A coupon of this PC with the same code in small letters. Codes are compared without regard to
  // case, so the one downloaded has to give way.
  exec("INSERT INTO coupons (code, kind) VALUES ('diwali', 'flat')");
  const json diwali = ly("cpn_M2_7", {{"code", "DIWALI"}, {"kind", "Flat"}, {"percent", 12.5}, {"flat", 50.5},
                                      {"maxDiscount", 100}, {"minBill", 999.99}, {"validDays", 0},
                                      {"customerCloudId", "customer_A1_5"}, {"source", "reward"}, {"createdAt", 9}});
  // The second round must recognise the coupon by its cloud id and arrive at the same lengthened
  // code, and not add a copy or a second suffix.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(one("loyalty_coupons", diwali)[0], 1) << round;
    // The suffix is the number at the end of cpn_M2_7, so the code is the same each time the
    // document arrives.
    EXPECT_EQ(text("SELECT group_concat(code, ' ') FROM (SELECT code FROM coupons ORDER BY id)"), "diwali DIWALI-7");
  }
  // "Flat" with a capital is stored as percent. Rupees become paise, so 50.5 gives 5050 and 999.99
  // gives 99999; validDays of 0 is raised to 1; two rounds make 2/2.
  EXPECT_EQ(text("SELECT kind || ' ' || percent || ' ' || flat_paise || ' ' || max_discount_paise || ' ' || "
                 "min_bill_paise || ' ' || valid_days || ' ' || active || ' ' || members_only || ' ' || customer_id || "
                 "' ' || parent_id || ' ' || source || ' ' || created_at || ' ' || rev || '/' || synced_rev "
                 "FROM coupons WHERE cloud_id = 'cpn_M2_7'"),
            "percent 12.5 5050 10000 99999 1 1 0 " + std::to_string(c5) + " 0 reward 9 2/2");

  // Issued from it, without `validDays` or `active`: valid a day, active.
  EXPECT_EQ(one("loyalty_coupons", ly("cpn_M2_8", {{"code", "R-1"}, {"kind", "flat"}, {"parentCloudId", "cpn_M2_7"},
                                                  {"active", false}})), (std::vector<int64_t>{1, 0, 1000}));
  EXPECT_EQ(one("loyalty_coupons", ly("cpn_M2_9", {{"code", "R-2"}, {"kind", "flat"}})), (std::vector<int64_t>{1, 0, 1000}));
  // Each part reads kind, days valid, active and parent id run together. The first is flat, 1, 0
  // and the local id of its parent; the second is flat, 1, 1 and 0 for no parent.
  EXPECT_EQ(text("SELECT group_concat(kind || valid_days || active || parent_id, ' ') FROM "
                 "(SELECT * FROM coupons WHERE cloud_id IN ('cpn_M2_8', 'cpn_M2_9') ORDER BY id)"),
            "flat10" + std::to_string(count("SELECT id FROM coupons WHERE cloud_id = 'cpn_M2_7'")) + " flat110");

  EXPECT_EQ(one("loyalty_coupons", ly("cpn_M2_10", {{"code", "  "}, {"kind", "flat"}}))[1], 1) << "no code";
  // The edit leaves a change waiting, so the title typed here stays and theirs is skipped.
  exec("UPDATE coupons SET title = 'edited here' WHERE cloud_id = 'cpn_M2_9'");
  EXPECT_EQ(one("loyalty_coupons", ly("cpn_M2_9", {{"code", "R-2"}, {"title", "theirs"}}))[1], 1);
  EXPECT_EQ(text("SELECT title FROM coupons WHERE cloud_id = 'cpn_M2_9'"), "edited here");
  // Neither the coupon without a code nor the one with a local change lacks another record, so
  // neither is kept for a later try.
  EXPECT_EQ(kept("loyalty_coupons"), 0);
}

TEST_F(LoyaltyPull, ACouponForACustomerNotHereWaitsForThem) {
  // A coupon for one customer, who is not on this PC yet.
  const json personal = ly("cpn_M2_7", {{"code", "ASHA-50"}, {"kind", "flat"}, {"customerCloudId", "customer_A1_5"}});
  EXPECT_EQ(one("loyalty_coupons", personal), (std::vector<int64_t>{0, 1, 1000}));
  EXPECT_EQ(count("SELECT count(*) FROM coupons"), 0) << "stored without its customer it would be anyone's";
  EXPECT_EQ(kept("loyalty_coupons"), 1);
  // Once the customer exists, the same document is stored with its owner attached.
  customer("customer_A1_5");
  EXPECT_EQ(one("loyalty_coupons", personal)[0], 1);
  EXPECT_EQ(count("SELECT customer_id IS NOT NULL FROM coupons"), 1);
}

TEST_F(LoyaltyPull, ALengthenedCodeThatIsTakenTooIsSkippedAndLogged) {
  // Both the plain code and the one lengthened with 7 are in use, so no free code is left for the
  // document.
  exec("INSERT INTO coupons (code, kind) VALUES ('diwali', 'flat'), ('DIWALI-7', 'flat')");
  // The second coupon has no clash and must still be stored: one bad document doesn't stop the
  // page.
  const json page = json::array({ly("cpn_M2_7", {{"code", "DIWALI"}, {"kind", "flat"}}),
                                 ly("cpn_M2_8", {{"code", "HOLI"}, {"kind", "flat"}})});
  EXPECT_EQ(counts("loyalty_coupons", page), (std::vector<int64_t>{1, 1, 1000}));
  EXPECT_NE(problems().find("cloud loyalty_coupons/cpn_M2_7 skipped"), std::string::npos) << problems();
  // The two local coupons and HOLI.
  EXPECT_EQ(count("SELECT count(*) FROM coupons"), 3);
}

TEST_F(LoyaltyPull, CouponUses) {
  const int64_t c5 = customer("customer_A1_5");
  exec("INSERT INTO coupons (code, kind, cloud_id) VALUES ('A', 'flat', 'cpn_A1_3')");
  // Only this bill exists here. The first use below names another one and must be stored without a
  // local bill.
  exec("INSERT INTO bills (cloud_id, timestamp, subtotal_paise, total_paise, payment_mode) "
       "VALUES ('bill_A1_9', 1, 100, 100, 'CASH')");
  // The first use has no customer and an unknown bill, the second has all its records here and is
  // reversed, and the third names a coupon this PC doesn't have.
  const json page = json::array({
      ly("cu_A1_1", {{"couponCloudId", "cpn_A1_3"}, {"customerCloudId", nullptr}, {"billCloudId", "bill_A1_77"},
                     {"discount", 25.5}, {"at", 6}}),
      ly("cu_A1_2", {{"couponCloudId", "cpn_A1_3"}, {"customerCloudId", "customer_A1_5"}, {"billCloudId", "bill_A1_9"},
                     {"discount", 1}, {"at", 7}, {"reversed", true}}),
      ly("cu_A1_3", {{"couponCloudId", "cpn_A1_99"}, {"billCloudId", "bill_A1_9"}}),
  });
  EXPECT_EQ(counts("loyalty_coupon_uses", page), (std::vector<int64_t>{2, 1, 1000}));
  // A coupon use needs its coupon, so the third waits for it. A missing bill holds nothing back.
  EXPECT_EQ(kept("loyalty_coupon_uses"), 1) << "its coupon is not here";
  // An unknown bill is stored as bill_id 0 with its cloud id beside it, unlike in the ledger,
  // where bill_id is null.
  EXPECT_EQ(text("SELECT group_concat(line, ' | ') FROM (SELECT COALESCE(customer_id, 'null') || ' ' || bill_id || ' ' "
                 "|| bill_cloud_id || ' ' || discount_paise || ' ' || at || ' ' || reversed || ' ' || rev || '/' || "
                 "synced_rev AS line FROM coupon_uses ORDER BY cloud_id)"),
            "null 0 bill_A1_77 2550 6 0 1/1 | " + std::to_string(c5) + " " +
                std::to_string(count("SELECT id FROM bills")) + " bill_A1_9 100 7 1 1/1");
}

TEST_F(LoyaltyPull, DeleteMarkers) {
  const int64_t c5 = customer("customer_A1_5");
  // The ledger row stands at 2/1, a change waiting for upload. A delete is stronger than that and
  // removes the row anyway.
  exec("INSERT INTO loyalty_txns (customer_id, points, at, cloud_id, rev, synced_rev) VALUES (" + std::to_string(c5) +
       ", 5, 1, 'lt_A1_1', 2, 1);"
       "INSERT INTO coupons (code, kind, cloud_id) VALUES ('A', 'flat', 'cpn_A1_3');"
       "INSERT INTO coupon_uses (coupon_id, bill_id, discount_paise, at, cloud_id) VALUES (1, 1, 1, 1, 'cu_A1_1');"
       "INSERT INTO loyalty_members (customer_id) VALUES (" + std::to_string(c5) + ")");
  // Builds the document under the id "collection__cloudId" and repeats both parts in its data.
  const auto marker = [](const std::string& collection, const std::string& cloud_id) {
    return ly(collection + "__" + cloud_id, {{"collection", collection}, {"cloudId", cloud_id}});
  };
  // The first three name rows that exist. The others name an unknown row, a collection whose rows
  // are not removed by markers, and no row at all.
  const json page = json::array({marker("loyalty_txns", "lt_A1_1"), marker("loyalty_coupons", "cpn_A1_3"),
                                 marker("loyalty_coupon_uses", "cu_A1_1"), marker("loyalty_txns", "lt_A1_404"),
                                 marker("loyalty_members", "customer_A1_5"), marker("loyalty_txns", "")});
  // Three removed and three skipped; the odd markers don't stop the rest of the page.
  EXPECT_EQ(counts("loyalty_deleted", page), (std::vector<int64_t>{3, 3, 1000}));
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM loyalty_txns) + (SELECT count(*) FROM coupons) + "
                  "(SELECT count(*) FROM coupon_uses)"), 0) << "even a change waiting here goes";
  // A tombstone here would make this PC upload the same delete once more.
  EXPECT_EQ(tombstones(), 0) << "the marker is the other PC's";
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_members"), 1);
  // A marker whose row is not here has nothing to wait for, so it is not kept.
  EXPECT_EQ(kept("loyalty_deleted"), 0);
}

class LoyaltyProgrammePull : public LoyaltyPull {
 protected:
  // Later than the time the triggers stamp on a change here.
  static constexpr int64_t kLater = 4102444800000;
  // Builds the single document "main". The extra keys are laid over the defaults, so a test can
  // add tiers and offers or replace the settings.
  static json programme(int64_t edited_at, json extra = json::object()) {
    json d = {{"settings", {{"enabled", true}, {"pointValuePaise", 50}}}, {"editedAt", edited_at}};
    for (auto& [k, v] : extra.items()) d[k] = v;
    return ly("main", d);
  }
  // One line with all the tiers in id order, so a replaced, missing or extra tier shows in a
  // single comparison.
  std::string tiers() {
    return text("SELECT group_concat(t, ' ') FROM (SELECT id || ':' || name || ':' || min_spend_paise || ':' || "
                "multiplier || ':' || perks || ':' || color AS t FROM loyalty_tiers ORDER BY id)");
  }
};

TEST_F(LoyaltyProgrammePull, OnAPcThatNeverSavedItsOwnTheDocumentApplies) {
  set("loyalty.cfg_rev", "9");  // whatever the revisions say
  // An offer from before, which must be gone once the document's own list is stored.
  exec("INSERT INTO loyalty_offers (name, kind, value) VALUES ('Old', 'bonus', 5)");
  const json doc = programme(kLater, {{"tiers", json::array({{{"id", 7}, {"name", "Bronze"}, {"minSpend", 0.125},
                                                                     {"multiplier", 0.5}, {"perks", "tea"},
                                                                     {"color", "brown"}},
                                                                    {{"id", 9}, {"name", "Gold"}, {"minSpend", 15000},
                                                                     {"multiplier", 1.25}}})},
                                             {"offers", json::array({{{"id", 4}, {"name", "Double"}, {"kind", "Multiplier"},
                                                                      {"value", 2}, {"minBill", 100}, {"days", 65},
                                                                      {"startsAt", 1}, {"endsAt", 2}, {"minTierId", 9},
                                                                      {"createdAt", 3}}})}});
  EXPECT_EQ(one("loyalty_config", doc), (std::vector<int64_t>{1, 0, 1000}));
  // The three standard tiers are replaced, ids included. 0.125 rupees rounds to 13 paise, a
  // multiplier of 0.5 is raised to 1, and missing perks and colour are stored empty.
  EXPECT_EQ(tiers(), "7:Bronze:13:1.0:tea:brown 9:Gold:1500000:1.25::");
  // The kind keeps its capital as sent, and an offer without "active" is stored as active. The
  // creation time comes from the document.
  EXPECT_EQ(text("SELECT id || ':' || name || ':' || kind || ':' || value || ':' || min_bill_paise || ':' || days || ':' "
                 "|| starts_at || ':' || ends_at || ':' || min_tier_id || ':' || active || ':' || created_at FROM "
                 "loyalty_offers"),
            "4:Double:Multiplier:2.0:10000:65:1:2:9:1:3");
  // Equal revisions mean that nothing waits, so the downloaded programme is not uploaded again
  // from here.
  EXPECT_EQ(setting("loyalty.cfg_synced"), setting("loyalty.cfg_rev"));
  // The document's editedAt is stored as the time of these settings; later documents are measured
  // against it.
  EXPECT_EQ(setting("loyalty.cfg_at"), std::to_string(kLater));
  EXPECT_EQ(setting("loyalty.enabled"), "1");
  EXPECT_NE(setting("loyalty.json").value_or("").find("\"pointValuePaise\":50"), std::string::npos);

  // Equal `editedAt`: skipped. Empty tiers keep them; empty offers clear them.
  EXPECT_EQ(one("loyalty_config", programme(kLater, {{"offers", json::array()}}))[1], 1);
  // The skipped document carried an empty list of offers, and none of it may take effect.
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_offers"), 1);
  // One millisecond later is enough to count as newer.
  EXPECT_EQ(one("loyalty_config", programme(kLater + 1, {{"tiers", json::array()}, {"offers", json::array()}}))[0], 1);
  EXPECT_EQ(tiers(), "7:Bronze:13:1.0:tea:brown 9:Gold:1500000:1.25::");
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_offers"), 0);
  // Newer still, but without settings the document is skipped as a whole.
  EXPECT_EQ(one("loyalty_config", programme(kLater + 2, {{"settings", nullptr}, {"offers", json::array()}}))[1], 1);
}

TEST_F(LoyaltyProgrammePull, SettingsSavedHereAndNotUploadedWin) {
  // Saving through the command raises the revision and leaves it ahead of the uploaded one.
  ASSERT_TRUE(call("save_loyalty_settings", {{"settings", {{"enabled", true}, {"pointValuePaise", 25}}}}).ok);
  // The document is dated far later than the local save and still loses, because a change that
  // waits here comes before any comparison of times.
  EXPECT_EQ(one("loyalty_config", programme(kLater))[1], 1);
  EXPECT_NE(setting("loyalty.json").value_or("").find("\"pointValuePaise\":25"), std::string::npos);
  set("loyalty.cfg_synced", *setting("loyalty.cfg_rev"));  // uploaded now
  // The same document goes in as soon as nothing waits here.
  EXPECT_EQ(one("loyalty_config", programme(kLater))[0], 1);
  EXPECT_NE(setting("loyalty.json").value_or("").find("\"pointValuePaise\":50"), std::string::npos);
}

TEST_F(LoyaltyProgrammePull, SettingsThatDoNotFitAreSkippedAndLoggedWithoutStoppingThePage) {
  json bad_numbers = programme(kLater), bad_type = programme(kLater + 1), good = programme(kLater + 2);
  // Right type but outside the allowed numbers, whereas the next one has the wrong type. The two
  // fail with different messages, and both must be logged.
  bad_numbers["data"]["settings"]["pointValuePaise"] = 0;
  bad_type["data"]["settings"]["enabled"] = "yes";
  // This tier list would be valid on its own terms of order, but it belongs to refused settings
  // and must not be stored without them.
  bad_numbers["data"]["tiers"] = json::array({{{"id", 1}, {"name", "Only"}}});
  EXPECT_EQ(counts("loyalty_config", json::array({bad_numbers, bad_type})), (std::vector<int64_t>{0, 2, 1000}));
  EXPECT_NE(problems().find("cloud loyalty_config/main skipped: check the loyalty numbers"), std::string::npos)
      << problems();
  EXPECT_NE(problems().find("skipped: loyalty settings: "), std::string::npos) << problems();
  // The standard tiers stand untouched: the settings are refused before any part of their document
  // takes effect.
  EXPECT_EQ(tiers(), "1:Silver:0:1.0::silver 2:Gold:1500000:1.25::gold 3:Platinum:4000000:1.5::platinum");
  EXPECT_FALSE(setting("loyalty.json"));
  // The good document follows a bad one in the same page and is applied.
  EXPECT_EQ(counts("loyalty_config", json::array({bad_numbers, good})), (std::vector<int64_t>{1, 1, 1000}));
}

TEST_F(LoyaltyPull, AFailedWriteKeepsNothingOfTheDocument) {
  const int64_t c5 = customer("customer_A1_5");
  // The queue needs a row for this customer, so that there is something to put back and the fault
  // has a write to strike.
  exec("INSERT INTO loyalty_points_dirty VALUES (" + std::to_string(c5) + ", 4)");
  const std::string before = test::fingerprint(conn());
  {
    // The queue is put back last (the trigger's upsert is an update): its
    // failure must take the row with it.
    test::WriteFault fault(conn(), "loyalty_points_dirty", "INSERT");
    // A failed write is an error of the whole call, unlike a document that doesn't fit, which is
    // skipped and logged.
    EXPECT_NE(error_message(pull("loyalty_txns", json::array({ly("lt_A1_1", ledger("customer_A1_5", 3))}))).find("test fault"),
              std::string::npos);
  }
  // Compared once the fault is out of scope. The ledger row and the queue must both be as they
  // were before the call.
  EXPECT_EQ(test::fingerprint(conn()), before);
}

// --- round trip -------------------------------------------------------------

// Another PC of the same shop, with its own database and commands.
struct OtherPc {
  // Members are destroyed in reverse order, so the harness goes first and the database it works on
  // last.
  test::TestDb t;
  States states;
  std::unique_ptr<test::Harness> h;
  OtherPc() {
    // All the states have to be in place before the harness is made from them in the last step.
    states.put(t.db);
    states.put(std::make_shared<CounterSession>());
    auto root = std::make_shared<RootDir>();
    root->path = t.dir / "root";
    fs::create_directories(root->path);
    states.put(root);
    put_hand_ins(states);
    h = std::make_unique<test::Harness>(states);
  }
  // A failed ASSERT only leaves this function, but it marks the test as failed and prints the SQL.
  void exec(const std::string& sql) { ASSERT_TRUE(exec_batch(t.conn(), sql.c_str())) << sql; }
};

TEST_F(LoyaltyPull, RoundTripFromOnePcsUploadToAnothersDownload) {
  OtherPc a;
  // The uid here is the one handed to push_prepare below, and the restore is marked as done. The
  // device code is the M1 seen in the customers' cloud ids.
  for (auto [k, v] : std::map<std::string, std::string>{{"account_uid", "uid-1"}, {"restore_state", "done"},
                                                        {"restore_uid", "uid-1"}, {"install_id", "inst-A"},
                                                        {"device_code", "M1"}})
    ASSERT_TRUE(setting_set(a.t.conn(), k, v));
  // Both PCs get the same customers under the same local and cloud ids, already marked as synced.
  // That lets the comparisons at the end use customer_id directly.
  const std::string shop_customers =
      "INSERT INTO customers (id, cloud_id, name, is_synced) VALUES (1, 'customer_M1_1', 'Asha', 1), "
      "(2, 'customer_M1_2', 'Ravi', 1);";
  a.exec(shop_customers);
  // No expiry: reading a balance would write expiry rows on either PC.
  ASSERT_TRUE(a.h->call("save_loyalty_settings",
                        {{"settings", {{"enabled", true}, {"pointValuePaise", 50}, {"expiryMonths", 0}}}}).ok);
  // One or more rows of each kind, with a changed Gold threshold so that the tiers differ from the
  // standard ones on the other PC. Coupon 2 is issued from coupon 1 and used once, which tests the
  // links between documents. The ledger row inserted last gets id 5 and is deleted later.
  a.exec("UPDATE loyalty_tiers SET min_spend_paise = 200000 WHERE name = 'Gold';"
         "INSERT INTO loyalty_offers (name, kind, value, days) VALUES ('Sunday', 'multiplier', 2, 1);"
         "INSERT INTO loyalty_members (customer_id, status, joined_at, tier_id) VALUES (1, 'in', 10, 0), (2, 'in', 11, 3);"
         "INSERT INTO loyalty_txns (customer_id, points, at, note, spend_paise) VALUES "
         "(1, 120, 100, 'earned', 12000), (1, -20, 200, 'redeemed', 0), (2, 300, 300, 'earned', 30000), "
         "(2, -300, 400, 'expired', 0);"
         "INSERT INTO coupons (id, code, kind, flat_paise, reward_points, source) VALUES (1, 'TEA', 'flat', 2000, 50, 'reward');"
         "INSERT INTO coupons (id, code, kind, percent, parent_id, customer_id, source) VALUES "
         "(2, 'TEA-X1', 'percent', 10, 1, 1, 'reward');"
         "INSERT INTO coupon_uses (coupon_id, customer_id, bill_id, discount_paise, at) VALUES (2, 1, 0, 300, 250);"
         "INSERT INTO loyalty_txns (customer_id, points, at) VALUES (2, 1, 1);");
  // Everything A uploads, by collection, as B would read it.
  const auto upload = [&] {
    std::map<std::string, json> pages;
    // Asks for batches until one comes back empty. The limit of ten rounds keeps the test from
    // hanging if a document were offered again and again.
    for (int round = 0; round < 10; ++round) {
      const json batch = ok_body(a.h->call("push_prepare", {{"uid", "uid-1"}, {"limit", 50}}));
      if (batch["docs"].empty()) break;
      for (const json& d : batch["docs"]) {
        // Reports the document as uploaded, so that the next batch holds only what is left.
        EXPECT_TRUE(a.h->call("push_done", {{"key", d["key"]}}).ok);
        const std::string key = d["key"];
        if (!key.starts_with("ly_") || key.starts_with("ly_pts")) continue;  // points lines merge onto customers
        json data = d["data"];
        // Gives the documents a syncedAt, which the download reads from each one.
        data["syncedAt"] = 2000;
        pages[d["collection"]].push_back({{"id", d["docId"]}, {"data", data}});
      }
    }
    return pages;
  };
  const auto download = [&](std::map<std::string, json> pages) {
    const SyncedRecords records = build_synced_records();
    // Follows the program's own download order, because a coupon use needs its coupon and a coupon
    // its customer before it can be stored.
    for (const SyncedRecord* r : records.pull_order()) {
      const std::string_view c = r->collection;
      if (!pages.count(std::string(c))) continue;
      const json& page = pages[std::string(c)];
      // All the documents of a page must be stored; a single one skipped or left waiting fails
      // here.
      EXPECT_EQ(counts(std::string(c), page)[0], static_cast<int64_t>(page.size())) << c;
    }
  };
  exec(shop_customers);
  // Starts this PC with an empty points queue.
  exec("DELETE FROM loyalty_points_dirty");
  const std::map<std::string, json> first = upload();
  // Ledger rows, members, coupons, coupon uses and the programme; there is no delete marker yet.
  EXPECT_EQ(first.size(), 5u);
  download(first);
  // Deleted after its upload, so the other PC already has the row and can only learn of the delete
  // through a marker.
  a.exec("DELETE FROM loyalty_txns WHERE id = 5");
  const std::map<std::string, json> second = upload();
  // Only the marker goes up. Anything more would mean that the first upload was not fully
  // acknowledged.
  EXPECT_EQ(second.size(), 1u);
  download(second);
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_txns"), 4);

  // Runs one query on both databases and compares the joined lines. Each query sorts by something
  // equal on both PCs, so a difference means different data.
  const auto same = [&](const std::string& sql) {
    const auto read = [&](sqlite3* c) {
      auto st = Stmt::prepare(c, "SELECT group_concat(v, ' | ') FROM (" + sql + ")");
      EXPECT_TRUE(st && st->step());
      return st ? st->col_text(0) : std::string();
    };
    EXPECT_EQ(read(conn()), read(a.t.conn())) << sql;
  };
  // Sums per customer come first: they are the balances the two PCs must agree on.
  same("SELECT customer_id || ':' || sum(points) AS v FROM loyalty_txns GROUP BY customer_id ORDER BY customer_id");
  same("SELECT cloud_id || ':' || note || ':' || spend_paise AS v FROM loyalty_txns ORDER BY cloud_id");
  same("SELECT customer_id || ':' || status || ':' || joined_at || ':' || tier_id AS v FROM loyalty_members "
       "ORDER BY customer_id");
  same("SELECT id || ':' || name || ':' || min_spend_paise || ':' || multiplier AS v FROM loyalty_tiers ORDER BY id");
  same("SELECT id || ':' || name || ':' || kind || ':' || value || ':' || days AS v FROM loyalty_offers ORDER BY id");
  // The parent is compared by its cloud id, since the local ids of coupons may differ between the
  // PCs.
  same("SELECT k.cloud_id || ':' || k.code || ':' || k.kind || ':' || k.flat_paise || ':' || k.percent || ':' || "
       "k.reward_points || ':' || COALESCE(k.customer_id, '') || ':' || COALESCE(p.cloud_id, '') AS v FROM coupons k "
       "LEFT JOIN coupons p ON p.id = k.parent_id ORDER BY k.cloud_id");
  same("SELECT cloud_id || ':' || customer_id || ':' || discount_paise AS v FROM coupon_uses ORDER BY cloud_id");
  EXPECT_EQ(setting("loyalty.json"), *setting_get(a.t.conn(), "loyalty.json"));

  const json batch = ok_body(call("push_prepare", {{"uid", "uid-1"}, {"limit", 50}}));
  // Nothing that was downloaded may be offered for upload from here, or the two PCs would keep
  // sending each other the same rows.
  for (const json& d : batch["docs"]) EXPECT_FALSE(d["key"].get<std::string>().starts_with("ly_")) << d["key"];

  for (int64_t id : {1, 2})
    EXPECT_EQ(ok_body(call("customer_points", {{"customerId", id}})),
              ok_body(a.h->call("customer_points", {{"customerId", id}}))) << id;
  // 120 - 20 = 100. The loop only shows that both PCs agree; this shows that they agree on the
  // right number.
  EXPECT_EQ(ok_body(call("customer_points", {{"customerId", 1}}))["balance"], 100);
}

}  // namespace
}  // namespace tv
