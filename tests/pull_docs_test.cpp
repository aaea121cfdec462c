// The appliers of the cloud download: bill documents with their stock,
// chain and versions, items, customers and khata
// entries, returns and credit notes, the shop.
#include <gtest/gtest.h>

#include "billing/chain.h"
#include "catalog/products.h"
#include "cloud/pull_appliers.h"
#include "pull_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::PullTest;
using test::error_message;
using test::ok_body;

// Feeds cloud documents into a test shop's database and reads the resulting rows back with SQL.
// bill() sends a page of one through the pull_apply command and gets back the applied count, the
// skipped count and the newest sync time; apply() instead calls one applier inside a transaction
// that it commits itself. State builds up within a test, so the order of the documents matters:
// the same document sent twice, or an edited copy after the first, shows what an applier keeps,
// replaces or leaves alone. The later checks send a profile and settings through pull_shop and
// look at its true or false answer.
class PullDocsTest : public PullTest {
 protected:
  // Applies one document with the applier in a transaction of the test's.
  bool apply(Result<bool> (*fn)(Tx&, const CloudDoc&), const json& d) {
    auto tx = Tx::begin(conn());
    EXPECT_TRUE(tx);
    auto r = fn(*tx, CloudDoc{d["id"].get<std::string>(), d["data"]});
    EXPECT_TRUE(r) << r.error().message();
    EXPECT_TRUE(tx->commit());
    // False stands for a document the applier declined. An error also ends as false, but it has
    // already failed the test above, so EXPECT_FALSE on this helper cannot pass quietly on an
    // error.
    return r && *r;
  }
  std::vector<int64_t> bill(const json& d) { return counts("bills", json::array({d})); }
  std::string row(const std::string& sql) { return text(sql); }
};

// --- bills ---------------------------------------------------------------------

TEST_F(PullDocsTest, ABillWithoutATimeIsNotApplied) {
  // The page reports its newest sync time even though its only document was skipped.
  EXPECT_EQ(bill(doc("bills", "noTime")), (std::vector<int64_t>{0, 1, 1700000000100}));
  EXPECT_EQ(count("SELECT count(*) FROM bills"), 0);
}

TEST_F(PullDocsTest, LineTotalsGiveTheSubtotalAndTheItemDiscount) {
  EXPECT_EQ(bill(doc("bills", "discount"))[0], 1);
  // Joining the columns with || checks them in one comparison. A NULL in any of them makes the
  // whole text NULL, so a match also proves that none is NULL.
  EXPECT_EQ(row("SELECT timestamp || '|' || subtotal_paise || '|' || item_discount_paise || '|' || payment_mode || "
                "'|' || status FROM bills"),
            "1700000000000|2700|300|CASH|completed");
  EXPECT_EQ(bill(doc("bills", "noDiscount"))[0], 1);
  // The first bill is still in the table, so this one is picked by its cloud id. Its missing
  // discount is stored as 0, not NULL.
  EXPECT_EQ(row("SELECT subtotal_paise || '|' || item_discount_paise FROM bills WHERE cloud_id = 'bill_P1_3'"), "3100|0");
}

TEST_F(PullDocsTest, GstPartsAndPricing) {
  // With EXCL the whole tax of 1800 paise is also the added tax.
  EXPECT_EQ(bill(doc("bills", "gstExcl"))[0], 1);
  EXPECT_EQ(row("SELECT tax_paise || '|' || added_tax_paise || '|' || gst_pricing || '|' || payment_mode FROM bills"),
            "1800|1800|EXCL|UPI");
  EXPECT_EQ(bill(doc("bills", "gstLower"))[0], 1);
  // The pricing word keeps the case it came in, and the bill with the lower-case word has 0 added
  // tax.
  EXPECT_EQ(row("SELECT added_tax_paise || '|' || gst_pricing FROM bills WHERE cloud_id = 'bill_P1_5'"), "0|excl");
}

TEST_F(PullDocsTest, PaymentsAreWrittenCompactWithSortedKeys) {
  EXPECT_EQ(bill(doc("bills", "payments"))[0], 1);
  // Only the CREDIT_NOTE part counts as credit: 5000 of the 7000 paise paid, without the 2000 in
  // cash.
  EXPECT_EQ(count("SELECT credit_paise FROM bills"), 5000);
  // The text is compared byte for byte, so a space or another key order would fail. The keys are
  // sorted within an entry, but the entries are not: CREDIT_NOTE stays before CASH.
  EXPECT_EQ(row("SELECT payments_json FROM bills"),
            R"([{"amountPaise":5000,"mode":"CREDIT_NOTE"},{"amountPaise":2000,"mode":"CASH"}])");
  // An empty payments list on a later copy is applied as a change of the bill, yet it does not
  // clear the credit of 5000 stored before.
  EXPECT_EQ(bill(with(doc("bills", "payments"), {{"payments", json::array()}}))[0], 1);
  EXPECT_EQ(count("SELECT credit_paise FROM bills"), 5000);
}

TEST_F(PullDocsTest, LinesGetTheirCloudIdsAndThePcQuantities) {
  EXPECT_EQ(bill(doc("bills", "lineIds"))[0], 1);
  // The second pass must find the lines of the first again; if it added them anew, the count below
  // would be 6 instead of 3.
  EXPECT_EQ(bill(doc("bills", "lineIds"))[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM bill_items"), 3);
  EXPECT_EQ(row("SELECT qty || '|' || price_paise || '|' || rate_paise FROM bill_items WHERE cloud_id = 'B_l2'"),
            "1.25|4000|0");
}

TEST_F(PullDocsTest, WeighedPhoneLinesCountTheirWeight) {
  // The item starts at 10 kg. The first bill takes 1.2 and leaves 8.8, the second takes 1.05 and
  // leaves 7.75. EXPECT_DOUBLE_EQ allows for the last binary digits of such fractions.
  const int64_t dal = item("item_P1_2", 10, "kg", 4000);
  EXPECT_EQ(bill(doc("stock", "weighed"))[0], 1);
  EXPECT_DOUBLE_EQ(real("SELECT stock FROM items WHERE id = " + std::to_string(dal)), 8.8);
  EXPECT_EQ(bill(doc("stock", "weighedNoRate"))[0], 1);
  EXPECT_DOUBLE_EQ(real("SELECT stock FROM items WHERE id = " + std::to_string(dal)), 7.75);
  // The quantity worked out from the stored lines must equal what was taken from stock, 1.2 for
  // this bill; otherwise a later difference would start from a wrong figure.
  auto q = bill_stock_quantities(conn(), count("SELECT id FROM bills WHERE cloud_id = 'bill_P1_21'"));
  ASSERT_TRUE(q);
  EXPECT_DOUBLE_EQ(q->at(dal), 1.2);
}

TEST_F(PullDocsTest, StockMovesByTheDifferenceADocumentMakes) {
  const int64_t rice = item("item_P1_1", 10);
  const std::string stock = "SELECT stock FROM items WHERE id = " + std::to_string(rice);
  const json sale = doc("stock", "sale2");
  EXPECT_EQ(bill(sale)[0], 1);
  EXPECT_EQ(real(stock), 8);
  // change and balance_after are REAL columns, so SQLite writes them with a decimal point even
  // when whole.
  EXPECT_EQ(row("SELECT reason || '|' || change || '|' || balance_after || '|' || note FROM stock_movements"),
            "REMOTE|-2.0|8.0|bill bill_P1_20");
  // The same sale again is counted as applied, but its difference is 0, so no second movement is
  // written.
  EXPECT_EQ(bill(sale)[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 1);
  // Deleting the bill gives its 2 back, 8 to 10; the plain document after it revives the bill and
  // takes them again.
  EXPECT_EQ(bill(with(sale, {{"isDeleted", true}}))[0], 1);
  EXPECT_EQ(real(stock), 10);
  EXPECT_EQ(bill(sale)[0], 1);
  EXPECT_EQ(real(stock), 8);
  // The edited sale has 3 instead of 2, so only the further 1 leaves the stock: 8 to 7, with a
  // movement of -1 and not -3.
  EXPECT_EQ(bill(doc("stock", "sale3"))[0], 1);
  EXPECT_EQ(real(stock), 7);
  EXPECT_EQ(real("SELECT change FROM stock_movements ORDER BY id DESC LIMIT 1"), -1);
  // Four stock changes leave a single outbox entry for the item. A second one, or one for a
  // movement, would show up in the joined text.
  EXPECT_EQ(row("SELECT group_concat(entity || ':' || entity_id) FROM sync_outbox"), "item_stock:" + std::to_string(rice))
      << "the stock figure goes up again once, the movements never";
}

TEST_F(PullDocsTest, ASmallChangeMovesNothingAndABigOneKeepsItsDigits) {
  const int64_t rice = item("item_P1_1", 10);
  auto tx = Tx::begin(conn());
  ASSERT_TRUE(tx);
  // A change of 0.0004 is too small to count: it leaves the stock at 10 and writes no movement.
  ASSERT_TRUE(apply_remote_stock_change(*tx, rice, 0.0004, std::nullopt, "n"));
  ASSERT_TRUE(apply_remote_stock_change(*tx, rice, -1.2346, std::nullopt, "n"));
  // An unknown item gives an error but does not spoil the transaction, which still commits the
  // change made before it.
  EXPECT_FALSE(apply_remote_stock_change(*tx, 999, 1, std::nullopt, "n"));
  ASSERT_TRUE(tx->commit());
  // 10 - 1.2346 is 8.7654, and the stock is kept to three decimals as 8.765. The movement keeps
  // the unrounded -1.2346.
  EXPECT_EQ(real("SELECT stock FROM items"), 8.765);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 1);
  EXPECT_EQ(real("SELECT change FROM stock_movements"), -1.2346);
}

TEST_F(PullDocsTest, AnUnresolvedLineTakesTheItemOfTheEarlierLine) {
  const int64_t rice = item("item_P1_1", 10);
  EXPECT_EQ(bill(doc("stock", "sale2"))[0], 1);
  // The item is known here by another cloud id than the phone's.
  exec("UPDATE items SET cloud_id = 'item_local' WHERE id = " + std::to_string(rice));
  // The document still names item_P1_1, which no item here carries now. The line takes over the
  // product_id stored with the earlier copy, so the difference is still 3 - 2 and the stock goes
  // from 8 to 7.
  EXPECT_EQ(bill(doc("stock", "sale3"))[0], 1);
  EXPECT_EQ(count("SELECT product_id FROM bill_items"), rice);
  EXPECT_EQ(real("SELECT stock FROM items"), 7);
}

TEST_F(PullDocsTest, ANewBillIsChainedAndAChangedOneGetsAPhoneVersion) {
  item("item_P1_1", 10);
  EXPECT_EQ(bill(doc("bills", "discount"))[0], 1);
  EXPECT_EQ(bill(doc("stock", "sale2"))[0], 1);
  auto broken = verify_bill_chain(conn());
  ASSERT_TRUE(broken);
  // The outer result tells whether the check could run at all; the empty optional inside it means
  // that no break was found.
  EXPECT_EQ(*broken, std::nullopt);
  EXPECT_NE(row("SELECT hash FROM bills WHERE cloud_id = 'bill_P1_20'"), "");
  // An unchanged document must not add a version, or each repeated download would lengthen the
  // history.
  EXPECT_EQ(bill(doc("stock", "sale2"))[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM bill_versions"), 0);
  EXPECT_EQ(bill(doc("stock", "sale3"))[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM bill_versions WHERE kind = 'phone'"), 1);
  // The chain has to hold after the edit too, not only after bills are added.
  broken = verify_bill_chain(conn());
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
}

TEST_F(PullDocsTest, AnUnsyncedLocalBillIsNotTouched) {
  const int64_t rice = item("item_P1_1", 10);
  EXPECT_EQ(bill(doc("stock", "sale2"))[0], 1);
  exec("UPDATE bills SET is_synced = 0");
  // The local edit waiting for upload wins: total and stock stay as they were. The page still
  // reports the skipped document's time.
  EXPECT_EQ(bill(doc("stock", "sale3")), (std::vector<int64_t>{0, 1, 1700000002000}));
  EXPECT_EQ(count("SELECT total_paise FROM bills"), 2000);
  EXPECT_EQ(real("SELECT stock FROM items WHERE id = " + std::to_string(rice)), 8);
}

TEST_F(PullDocsTest, ADocumentWithoutLinesKeepsTheLinesHere) {
  item("item_P1_1", 10);
  json three = doc("stock", "sale2");
  three["data"]["lines"].push_back({{"cloudId", "x1"}, {"productCloudId", "item_P1_1"}, {"itemName", "Rice"},
                                    {"price", 10}, {"quantity", 1}, {"subtotal", 10}});
  // This line names no product, so it moves no stock. Its price of 5 against a subtotal of 4 puts
  // a line discount into the totals that are compared later.
  three["data"]["lines"].push_back({{"cloudId", "x2"}, {"itemName", "Bag"}, {"price", 5}, {"quantity", 1},
                                    {"subtotal", 4}});
  EXPECT_EQ(bill(three)[0], 1);
  // 2 from the original line and 1 from x1 leave 7 of 10.
  EXPECT_EQ(real("SELECT stock FROM items"), 7);
  const std::string totals = row("SELECT subtotal_paise || '|' || item_discount_paise FROM bills");
  json bare = three;
  // The key is removed, not set to an empty list. Lines, totals and stock must then stay, while
  // other fields such as the note are still updated.
  bare["data"].erase("lines");
  bare["data"]["note"] = "changed on the phone";
  EXPECT_EQ(bill(bare)[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM bill_items"), 3);
  EXPECT_EQ(row("SELECT subtotal_paise || '|' || item_discount_paise FROM bills"), totals);
  EXPECT_EQ(row("SELECT note FROM bills"), "changed on the phone");
  EXPECT_EQ(real("SELECT stock FROM items"), 7);
  // A bill new here without lines is stored without lines.
  json fresh = bare;
  fresh["id"] = "bill_P1_99";
  EXPECT_EQ(bill(fresh)[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM bill_items l JOIN bills b ON b.id = l.bill_id WHERE b.cloud_id = 'bill_P1_99'"), 0);
}

TEST_F(PullDocsTest, APcsPaymentModeComesBackAsItWas) {
  EXPECT_EQ(bill(doc("bills", "cardBill"))[0], 1);
  EXPECT_EQ(bill(doc("bills", "phoneChangedMode"))[0], 1);
  EXPECT_EQ(bill(doc("bills", "phoneBill"))[0], 1);
  // The inner query fixes the order, so the modes appear as the bills were stored. Three values
  // also show that the three documents made three bills.
  EXPECT_EQ(row("SELECT group_concat(payment_mode, '|') FROM (SELECT payment_mode FROM bills ORDER BY id)"),
            "CARD|CASH|UPI");
}

TEST_F(PullDocsTest, TheMainPcsOwnBillComesBackAsItsOwn) {
  set("device_code", "M1");
  // The row leaves out status, so "completed" below comes from the column's default.
  exec("INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode, is_synced) VALUES "
       "(15, 'bill_15', 1, 100, 100, 'CARD', 1)");
  // uploadDevice equals the install id set by the fixture, which marks the bill as this PC's own.
  // Its UPI and PAID differ from the row here so that a wrong overwrite would show.
  const json mine = {{"id", "bill_15"}, {"data", {{"timestamp", 1}, {"paymentMode", "UPI"}, {"status", "PAID"},
                                                  {"uploadDevice", "inst-here"}}}};
  // The last figure is 0 because the document carries no syncedAt.
  EXPECT_EQ(bill(mine), (std::vector<int64_t>{0, 1, 0}));
  EXPECT_EQ(row("SELECT payment_mode || '|' || status FROM bills"), "CARD|completed");
  EXPECT_EQ(count("SELECT count(*) FROM bill_versions"), 0);
}

// --- items -----------------------------------------------------------------------

TEST_F(PullDocsTest, ItemsReadTheirUnitStockPriceAndBarcode) {
  EXPECT_TRUE(apply(apply_cloud_item, doc("items", "kg")));
  // The unit keeps its capital letter, and the item is still marked as sold loose.
  EXPECT_EQ(row("SELECT unit || '|' || loose FROM items WHERE cloud_id = 'item_P1_50'"), "Kg|1");
  EXPECT_TRUE(apply(apply_cloud_item, doc("items", "spacedKg")));
  EXPECT_EQ(row("SELECT unit || '|' || loose FROM items WHERE cloud_id = 'item_P1_51'"), "kg|1");
  EXPECT_TRUE(apply(apply_cloud_item, doc("items", "stocked")));
  EXPECT_EQ(row("SELECT stock || '|' || track_stock || '|' || price_paise || '|' || pin_rank || '|' || unit || '|' || "
                "gst_rate || '|' || min_stock_alert || '|' || discount_type || '|' || is_available_online "
                "FROM items WHERE cloud_id = 'item_P1_52'"),
            "12.5|1|5000|2|Pcs|-1.0|5.0|PERCENTAGE|1");
  exec("INSERT INTO items (name, barcode) VALUES ('Held', '890001')");
  EXPECT_TRUE(apply(apply_cloud_item, doc("items", "textPrice")));
  // A price that cannot be read becomes 0. The barcode is left empty because a live item holds it;
  // it is an empty text and not NULL, which would have blanked the whole result.
  EXPECT_EQ(row("SELECT price_paise || '|' || barcode FROM items WHERE cloud_id = 'item_P1_53'"), "0|");
  // A deleted item no longer holds its barcode, so the same document can claim it on the next
  // pass.
  exec("UPDATE items SET is_deleted = 1 WHERE name = 'Held'");
  EXPECT_TRUE(apply(apply_cloud_item, doc("items", "textPrice")));
  EXPECT_EQ(row("SELECT barcode FROM items WHERE cloud_id = 'item_P1_53'"), "890001");
  // A name of nothing but spaces counts as no name, and the item is declined.
  EXPECT_FALSE(apply(apply_cloud_item, {{"id", "item_x"}, {"data", {{"name", "  "}}}}));
}

TEST(PullUnits, FractionalUnits) {
  for (const char* u : {"KGS", "Litre", "MTR", "g"}) EXPECT_TRUE(unit_is_fractional(u)) << u;
  // The check ignores case but does not trim: " kg" fails here, so spaces must be removed before
  // it is asked.
  for (const char* u : {"kilo", "pcs", "", " kg"}) EXPECT_FALSE(unit_is_fractional(u)) << u;
}

// --- customers and entries ---------------------------------------------------------

TEST_F(PullDocsTest, CustomersAndEntriesReadTheirFields) {
  // Values chosen for their edges: 2.125 is 212.5 paise and rounds up to 213, a numeric 1 is not
  // taken as a true isDeleted, and 3.9 bills are cut to 3.
  const json page = json::array(
      {{{"id", "customer_P1_1"}, {"data", {{"name", "A"}, {"phone", "9876500001"}, {"totalUdhaar", 2.125},
                                          {"isDeleted", 1}, {"billCount", 3.9}}}},
       {{"id", "customer_P1_2"}, {"data", {{"name", "B"}, {"phone", " 9876500001 "}}}}});
  EXPECT_EQ(counts("customers", page)[0], 2);
  EXPECT_EQ(row("SELECT phone || '|' || udhaar_paise || '|' || is_deleted || '|' || bill_count FROM customers "
                "WHERE cloud_id = 'customer_P1_1'"),
            "9876500001|213|0|3");
  // Without its spaces the second phone equals the first customer's. The customer is still stored,
  // but with a NULL phone.
  EXPECT_EQ(count("SELECT count(*) FROM customers WHERE cloud_id = 'customer_P1_2' AND phone IS NULL"), 1);
  const int64_t c42 = customer("customer_42");
  EXPECT_TRUE(apply(apply_cloud_transaction, doc("khata", "byNumber")));
  // The entry names its customer by a bare number, which is matched to the cloud id customer_42.
  EXPECT_EQ(count("SELECT customer_id FROM udhaar_transactions WHERE cloud_id = 'txn_P1_3'"), c42);
  // A customer number of 0 points at nobody, so the entry is declined.
  EXPECT_FALSE(apply(apply_cloud_transaction, with(doc("khata", "byNumber"), {{"customerId", 0}})));
}

TEST_F(PullDocsTest, ASecondCopyOfAnEntryKeepsItsFirstDevice) {
  customer("customer_P1_1");
  EXPECT_TRUE(apply(apply_cloud_transaction, doc("khata", "take500")));
  EXPECT_TRUE(apply(apply_cloud_transaction, doc("khata", "take300")));
  // The second copy brings its amount, 300 rupees as 30000 paise, but the device of the first copy
  // stays.
  EXPECT_EQ(row("SELECT device_id || '|' || amount_paise FROM udhaar_transactions"), "phone-1|30000");
  EXPECT_EQ(count("SELECT udhaar_paise FROM customers"), 0);  // the applier moves no balance
}

// --- returns and credit notes ------------------------------------------------------

class PullReturnsTest : public PullDocsTest {
 protected:
  // Returns point back at lines of a sale, so the sale is stored before each of these tests. It
  // takes 2 of the 10 items; a failure here keeps the test body from running.
  void SetUp() override {
    item("item_P1_1", 10);
    ASSERT_EQ(bill(doc("returns", "sale"))[0], 1);
  }
};

TEST_F(PullReturnsTest, AReturnIsWrittenOnceWithNegativeAmounts) {
  EXPECT_EQ(counts("bill_returns", json::array({doc("returns", "return")}))[0], 1);
  // A return already stored is skipped when it comes again, unlike a sale, which is applied anew.
  EXPECT_EQ(counts("bill_returns", json::array({doc("returns", "return")})), (std::vector<int64_t>{0, 1, 0}));
  EXPECT_EQ(count("SELECT count(*) FROM bills WHERE kind = 'return'"), 1);
  EXPECT_EQ(row("SELECT total_paise || '|' || tax_paise || '|' || payment_mode || '|' || subtotal_paise || '|' || "
                "amount_paid_paise FROM bills WHERE kind = 'return'"),
            "-15000|-714|CASH|-15000|-15000");
  // The first two lines have ids of their own; the third ends in l2, its position counted from 0.
  EXPECT_EQ(row("SELECT group_concat(cloud_id, '|') FROM (SELECT l.cloud_id FROM bill_items l JOIN bills b ON "
                "b.id = l.bill_id WHERE b.kind = 'return' ORDER BY l.id)"),
            "ret_P1_1_a|ret_P1_1_b|ret_P1_1_l2");
  // The quantity turns negative and the price stays positive. The comparison inside the query
  // gives 1 when the line is tied to the first line of the sale.
  EXPECT_EQ(row("SELECT qty || '|' || price_paise || '|' || (returned_item_id = (SELECT id FROM bill_items WHERE "
                "cloud_id = 'bill_P1_30_l0')) FROM bill_items WHERE cloud_id = 'ret_P1_1_a'"),
            "-1.0|5000|1");
  // A line whose sold line is not found is still stored, with an empty link.
  EXPECT_EQ(count("SELECT count(*) FROM bill_items WHERE cloud_id = 'ret_P1_1_b' AND returned_item_id IS NULL"), 1);
  auto broken = verify_bill_chain(conn());
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken, std::nullopt);
  EXPECT_EQ(real("SELECT stock FROM items"), 8);  // a return moves no stock itself
}

TEST_F(PullReturnsTest, CreditNotesTakeTheirUseWhileSyncedAndTieTheSales) {
  ASSERT_EQ(counts("bill_returns", json::array({doc("returns", "return")}))[0], 1);
  EXPECT_EQ(counts("credit_notes", json::array({doc("returns", "note")}))[0], 1);
  EXPECT_EQ(counts("credit_notes", json::array({doc("returns", "noteUsed")}))[0], 1);
  EXPECT_EQ(count("SELECT used_paise FROM credit_notes"), 10000);
  // With a use not yet uploaded, the cloud's 140, or 14000 paise, must not replace the local 3000,
  // though the document still counts as applied.
  exec("UPDATE credit_notes SET is_synced = 0, used_paise = 3000");
  EXPECT_EQ(counts("credit_notes", json::array({with(doc("returns", "noteUsed"), {{"used", 140}})}))[0], 1);
  EXPECT_EQ(count("SELECT used_paise FROM credit_notes"), 3000);
  // The bill arrives before the note that paid it; the link is made once the note is stored, as
  // checked below.
  ASSERT_EQ(bill(doc("returns", "paidWithNote"))[0], 1);
  const json page = json::array({doc("returns", "noteSameNumber"), doc("returns", "noteOther")});
  // The first note breaks a UNIQUE rule and is skipped with an entry in the problem log. The
  // second one on the same page is still applied.
  EXPECT_EQ(counts("credit_notes", page), (std::vector<int64_t>{1, 1, 0}));
  EXPECT_NE(problems().find("cloud credit_notes/cn_P1_2 skipped: database: UNIQUE constraint failed"),
            std::string::npos)
      << problems();
  EXPECT_EQ(count("SELECT count(*) FROM credit_notes"), 2);
  EXPECT_EQ(count("SELECT credit_note_id FROM bills WHERE cloud_id = 'bill_P1_31'"),
            count("SELECT id FROM credit_notes WHERE cloud_id = 'cn_P1_3'"));
  // A note without its return here waits for it.
  EXPECT_EQ(counts("credit_notes", json::array({with(doc("returns", "noteOther"),
                                                     {{"returnBillCloudId", "ret_none"}, {"syncedAt", 7}})})),
            (std::vector<int64_t>{0, 1, 7}));
  // The page reports time 7 although the note was not applied, so this kept row is what remembers
  // that it is still waiting.
  EXPECT_EQ(count("SELECT count(*) FROM pull_kept WHERE collection = 'credit_notes'"), 1);
}

// --- the shop --------------------------------------------------------------------

TEST_F(PullDocsTest, PullShopKeepsLocalChangesAndTellsWhatChanged) {
  EXPECT_EQ(ok_body(call("pull_shop", {{"profile", nullptr}, {"settings", nullptr}})), false);
  exec("INSERT INTO owner (id, shop_name, phone, is_synced) VALUES (1, 'Mine', '9000000000', 0)");
  // The owner row has unsent changes, so name and phone stay. Only the cloud's phone is noted in
  // the settings, here with its spaces.
  EXPECT_EQ(ok_body(call("pull_shop", {{"profile", {{"phone", " 98 "}, {"shopName", "Theirs"}}}})), false);
  EXPECT_EQ(setting("cloud_owner_phone"), " 98 ");
  EXPECT_EQ(row("SELECT shop_name || '|' || phone FROM owner"), "Mine|9000000000");
  exec("UPDATE owner SET is_synced = 1");
  const json profile = {{"phone", " 98 "}, {"shopName", "Theirs"}, {"gstDefaultRate", "5"}, {"ownerName", "A"}};
  // Now that the row is synced, the profile is taken with the phone trimmed. The rate came as the
  // text "5" and is not read, so it stays 0.0.
  EXPECT_EQ(ok_body(call("pull_shop", {{"profile", profile}})), true);
  EXPECT_EQ(setting("cloud_owner_phone"), "98");
  EXPECT_EQ(row("SELECT shop_name || '|' || phone || '|' || round_off || '|' || gst_default_rate || '|' || is_synced "
                "FROM owner"),
            "Theirs|98|0|0.0|1");
  json renamed = profile;
  renamed["ownerName"] = "B";
  // The new owner name is written, yet the answer is false: true does not stand for just any
  // changed field.
  EXPECT_EQ(ok_body(call("pull_shop", {{"profile", renamed}})), false);
  EXPECT_EQ(row("SELECT owner_name FROM owner"), "B");
}

TEST_F(PullDocsTest, PullShopKeepsTheShopPhoneInTheFormTheShopTyped) {
  exec("INSERT INTO owner (id, shop_name, phone, is_synced) VALUES (1, 'Mine', '9414012345', 1)");
  // All three are the stored number with +91, 91 or 0 in front. The owner row keeps the short
  // form, while the setting keeps the cloud's spelling.
  for (const char* cloud : {"+919414012345", "919414012345", "09414012345"}) {
    call("pull_shop", {{"profile", {{"shopName", "Mine"}, {"phone", cloud}}}});
    EXPECT_EQ(row("SELECT phone FROM owner"), "9414012345") << cloud;
    EXPECT_EQ(setting("cloud_owner_phone"), cloud);
  }
  // A number from abroad stays as it came.
  call("pull_shop", {{"profile", {{"shopName", "Mine"}, {"phone", "+447700900123"}}}});
  EXPECT_EQ(row("SELECT phone FROM owner"), "+447700900123");
}

TEST_F(PullDocsTest, PullShopBringsTheUpiIdAndTheDailyTarget) {
  exec("INSERT INTO owner (id, shop_name, is_synced) VALUES (1, 'Mine', 1)");
  call("pull_shop", {{"profile", {{"shopName", "Theirs"}, {"upiId", " Shop@OKHDFC "}, {"dailyTargetPaise", 500000}}}});
  const json info = ok_body(call("shop_info", json::object()));
  // The id is trimmed and put in lower case before it is stored.
  EXPECT_EQ(info["upiId"], "shop@okhdfc");
  EXPECT_EQ(info["dailyTargetPaise"], 500000);
  // A wrong id, a target out of range, and a document from before it carried them.
  call("pull_shop", {{"profile", {{"shopName", "Theirs"}, {"upiId", "not an id"}, {"dailyTargetPaise", -5}}}});
  call("pull_shop", {{"profile", {{"shopName", "Theirs"}}}});
  // Neither the malformed id nor the missing one removes the good id, while the target ends at 0.
  EXPECT_EQ(setting("upi_id"), "shop@okhdfc");
  EXPECT_EQ(setting("daily_target"), "0");
}

TEST_F(PullDocsTest, PullShopTakesOnlyAnAllowedWholeLock) {
  set("bill_edit_lock_min", "60");
  // 30 is not an allowed lock and becomes 0. The answer is true because the stored value was 60.
  EXPECT_EQ(ok_body(call("pull_shop", {{"settings", {{"billEditLockMinutes", 30}}}})), true);
  EXPECT_EQ(setting("bill_edit_lock_min"), "0");
  EXPECT_EQ(ok_body(call("pull_shop", {{"settings", {{"billEditLockMinutes", 0}}}})), false);
  // A decimal number and a text are not accepted even when they spell an allowed value; the lock
  // stays at 0, so nothing has changed.
  EXPECT_EQ(ok_body(call("pull_shop", {{"settings", {{"billEditLockMinutes", 1440.0}}}})), false);
  EXPECT_EQ(ok_body(call("pull_shop", {{"settings", {{"billEditLockMinutes", "1440"}}}})), false);
  EXPECT_EQ(setting("bill_edit_lock_min"), "0");
  EXPECT_EQ(ok_body(call("pull_shop", {{"settings", {{"billEditLockMinutes", 1440}}}})), true);
  EXPECT_EQ(setting("bill_edit_lock_min"), "1440");
  set("shop_settings_dirty", "1");
  // While local settings wait for upload, the cloud's lock is ignored and 1440 stays.
  EXPECT_EQ(ok_body(call("pull_shop", {{"settings", {{"billEditLockMinutes", 60}}}})), false);
  EXPECT_EQ(setting("bill_edit_lock_min"), "1440");
}

}  // namespace
}  // namespace tv
