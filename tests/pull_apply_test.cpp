// The cloud download's readers, the own-upload test, `pull_apply` with its
// steps and `sync_cursors`, the kept documents, the contents errors and the
// account gate.
#include <gtest/gtest.h>

#include "boot/boot.h"
#include "cloud/pull_docs.h"
#include "db/outbox.h"
#include "ipc/cloud_read.h"
#include "pull_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::PullTest;
using test::error_message;
using test::ok_body;

// --- readers ------------------------------------------------

TEST(PullReaders, ReadEachShapeAsThePartSays) {
  const json all = test::pull_fixture("readers");
  const json& f = all["fields"];
  // Text comes back trimmed, and a number comes back as text that keeps its fraction, even the .0
  // of 12.0.
  EXPECT_EQ(json_str(f, "padded"), "x");
  EXPECT_EQ(json_str(f, "int"), "12345");
  EXPECT_EQ(json_str(f, "frac"), "12.5");
  EXPECT_EQ(json_str(f, "wholeFrac"), "12.0");
  for (const char* k : {"yes", "nothing", "list", "obj", "missing"}) EXPECT_EQ(json_str(f, k), "") << k;
  EXPECT_EQ(json_i64(f, "pos"), 123);
  EXPECT_EQ(json_i64(f, "neg"), -2);
  // The key digits reads as zero here and again through json_paise and json_f64 below: the number
  // readers don't parse it.
  EXPECT_EQ(json_i64(f, "digits"), 0);
  EXPECT_EQ(json_i64(f, "huge"), INT64_MAX);
  EXPECT_EQ(json_i64(f, "missing"), 0);
  // The largest unsigned 64-bit number doesn't fit int64_t, so it stops at INT64_MAX instead of
  // wrapping round to -1.
  EXPECT_EQ(json_i64(json::parse("{\"u\":18446744073709551615}"), "u"), INT64_MAX);
  EXPECT_EQ(*json_paise(f, "p1"), 13);
  EXPECT_EQ(*json_paise(f, "p2"), -13);
  EXPECT_EQ(*json_paise(f, "p3"), 100);
  EXPECT_EQ(*json_paise(f, "p4"), 50000);
  EXPECT_EQ(*json_paise(f, "p5"), 1200);
  EXPECT_EQ(*json_paise(f, "digits"), 0);
  // Money beyond ₹1,000 crore, the commands' amount range, is refused, not clamped.
  const json edge = {{"top", 1e10}, {"over", 1.0000000001e10}, {"low", -1e300}, {"huge", 1e300}};
  // The limit is in paise: 1e10 rupees times 100 is exactly 1'000'000'000'000 and passes, while
  // the value under over is one rupee more and fails.
  EXPECT_EQ(kMaxCloudPaise, 1'000'000'000'000);
  EXPECT_EQ(*json_paise(edge, "top"), kMaxCloudPaise);
  for (const char* k : {"over", "low", "huge"}) {
    auto r = json_paise(edge, k);
    ASSERT_FALSE(r) << k;
    // The error names the key that was read. The pull tests below look for this same wording in
    // the lines of skipped documents.
    EXPECT_EQ(r.error().message(), std::string(k) + " is out of range");
  }
  EXPECT_DOUBLE_EQ(json_f64(f, "frac"), 12.5);
  EXPECT_DOUBLE_EQ(json_f64(f, "digits"), 0);
  EXPECT_TRUE(json_bool(f, "yes"));
  // Only a real boolean counts as true. A key of another shape, or one that is absent, answers
  // false and not an error.
  EXPECT_FALSE(json_bool(f, "one"));
  EXPECT_FALSE(json_bool(f, "trueText"));
  EXPECT_FALSE(json_bool(f, "missing"));
  // A list where an object was expected has no keys, so the readers answer their defaults and
  // don't throw.
  const json not_object = json::array({1, 2});
  EXPECT_EQ(json_str(not_object, "0"), "");
  EXPECT_EQ(json_i64(not_object, "0"), 0);
}

TEST(PullReaders, ReferencesTakeTheCloudIdElseThePrefixedNumber) {
  const json all = test::pull_fixture("readers");
  // The reader is given the key of the cloud id, the key of the plain number and the prefix that
  // turns this number into a cloud id, so 7 becomes customer_7.
  auto ref = [&](const char* name) { return json_cloud_ref(all[name], "customerCloudId", "customerId", "customer_"); };
  EXPECT_EQ(ref("refKept"), "customer_C2_5");
  EXPECT_EQ(ref("refBlank"), "customer_7");
  EXPECT_EQ(ref("refFrac"), "customer_7");
  // With no usable cloud id and no positive whole number the reference is empty, so no id such as
  // customer_0 is made up.
  EXPECT_EQ(ref("refZero"), "");
  EXPECT_EQ(ref("refNeg"), "");
  EXPECT_EQ(ref("refText"), "");
  // The answer has no prefix, so 42 was taken as the cloud id itself and not built from the plain
  // number.
  EXPECT_EQ(ref("refNumber"), "42");
}

TEST_F(PullTest, OwnUploadsByInstallIdAndTheIdThisPcGives) {
  auto own = [&](const std::string& collection, const std::string& id, const json& data) {
    // The lookup can fail by itself, so the outer result is checked first; a failed lookup then
    // counts as not own.
    auto r = is_own_upload(conn(), build_synced_records(), collection, CloudDoc{id, data});
    EXPECT_TRUE(r) << r.error().message();
    return r && *r;
  };
  // For customers the install id alone isn't enough. The document's id must also have the form
  // this PC gives, here with the device part C2; no device part, or D3, makes it another's.
  const json mine = {{"uploadDevice", "inst-here"}};
  EXPECT_TRUE(own("customers", "customer_C2_17", mine));
  EXPECT_FALSE(own("customers", "customer_17", mine));
  EXPECT_FALSE(own("customers", "customer_D3_17", mine));
  EXPECT_FALSE(own("customers", "customer_C2_17", {{"uploadDevice", "other"}}));
  // An entry is told by its device field alone, so its id can be anything.
  EXPECT_TRUE(own("transactions", "whatever", {{"device", "inst-here"}}));
  // The main PC's ids carry no device part: the row that holds the id says.
  set("device_code", "M1");
  // Row 15 holds bill_15, the number the id names, so that bill is this PC's. Row 9 holds bill_16,
  // a mismatch that shows the id was given elsewhere, and bill_99 is held by no row.
  exec("INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode) VALUES "
       "(15, 'bill_15', 1, 0, 0, 'CASH'), (9, 'bill_16', 1, 0, 0, 'CASH')");
  EXPECT_TRUE(own("bills", "bill_15", mine));
  EXPECT_FALSE(own("bills", "bill_16", mine));
  EXPECT_FALSE(own("bills", "bill_99", mine));
  set("install_id", "");
  // A blank install id must not match a blank device field, or entries that name no device would
  // be skipped as this PC's own.
  EXPECT_FALSE(own("transactions", "whatever", {{"device", ""}}));
}

// The phone merges a field into a document this PC wrote last and leaves its
// upload device: the document is no longer this PC's own, and its content
// reaches this PC, the main one and a second one alike.
TEST_F(PullTest, APhoneMergeIntoThisPcsDocumentIsNotItsOwnUpload) {
  struct Case {
    const char* code;
    const char* collection;
  };
  // Raised before each page, so each document is newer than the last and the third count shows
  // which page was answered.
  int64_t synced_at = 1700000000000;
  for (const Case c : {Case{"M1", "customers"}, Case{"C2", "customers"}, Case{"M1", "items"}, Case{"C2", "items"}}) {
    set("device_code", c.code);
    // The turns reuse row id 5 and, for each kind, the same values, so rows left from the turn
    // before would clash with the inserts below.
    exec("DELETE FROM customers; DELETE FROM items");
    const bool customers = std::string(c.collection) == "customers";
    const std::string prefix = customers ? "customer_" : "item_";
    // The main PC's id has no device part: M1 gives customer_5 where C2 gives customer_C2_5.
    const std::string id = prefix + (std::string(c.code) == "M1" ? "" : std::string(c.code) + "_") + "5";
    json full;
    if (customers) {
      exec("INSERT INTO customers (id, cloud_id, name, phone, address, is_synced) VALUES (5, '" + id +
           "', 'Ravi', '9812345670', 'Lane 2', 1)");
      // The document says just what the local row says. This agreement is what lets the first page
      // be skipped, so a change to the row above needs the same change here.
      full = {{"name", "Ravi"}, {"phone", "9812345670"}, {"address", "Lane 2"}, {"isDeleted", false}};
    } else {
      exec("INSERT INTO items (id, cloud_id, name, unit, price_paise, mrp_paise, gst_rate, min_stock_alert, stock, "
           "track_stock, is_synced) VALUES (5, '" + id + "', 'Sugar', 'Pcs', 4500, 5000, 0, 2, 10, 1, 1)");
      // Money is in rupees here and in paise in the row: 45 stands for price_paise 4500 and 50 for
      // mrp_paise 5000.
      full = {{"name", "Sugar"}, {"variant", ""}, {"category", ""}, {"barcode", ""}, {"unit", "Pcs"},
              {"lastPrice", 45}, {"mrp", 50}, {"purchasePrice", 0}, {"gstRate", 0}, {"minStockAlert", 2},
              {"isDeleted", false}, {"stockQuantity", 10}};
    }
    full["uploadDevice"] = "inst-here";
    full["syncedAt"] = ++synced_at;
    const std::string what = std::string(c.code) + " " + c.collection;
    // The three counts are the applied documents, the skipped ones and the newest syncedAt of the
    // page.
    EXPECT_EQ(counts(c.collection, json::array({{{"id", id}, {"data", full}}})),
              (std::vector<int64_t>{0, 1, synced_at}))
        << what << ": the last full writer's own document";
    json merged = full;
    // One field changes and uploadDevice stays inst-here, so apart from the newer time only the
    // content can tell this document from the one skipped above.
    merged[customers ? "phone" : "lastPrice"] = customers ? json("9812345671") : json(48);
    merged["syncedAt"] = ++synced_at;
    EXPECT_EQ(counts(c.collection, json::array({{{"id", id}, {"data", merged}}})),
              (std::vector<int64_t>{1, 0, synced_at}))
        << what << ": the phone's merge";
    EXPECT_EQ(text(customers ? "SELECT phone FROM customers" : "SELECT price_paise FROM items"),
              customers ? "9812345671" : "4800")
        << what;
    // The merge must not touch the running figures: the customer's balance stays 0 and the item's
    // stock stays 10.
    EXPECT_EQ(count(customers ? "SELECT udhaar_paise FROM customers" : "SELECT CAST(stock AS INTEGER) FROM items"),
              customers ? 0 : 10)
        << what << ": only the profile comes";
  }
}

TEST_F(PullTest, LocalIdsByCloudIdFindDeletedRowsToo) {
  const int64_t id = customer("customer_P1_7");
  // A row marked deleted still holds its cloud id, so the lookup must go on finding it.
  exec("UPDATE customers SET is_deleted = 1");
  auto found = local_id_by_cloud_id(conn(), CloudTable::Customers, "customer_P1_7");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, id);
  // A blank id and an unknown one are both successes without a value, not errors, so callers must
  // check twice: for failure, then for no row.
  auto none = local_id_by_cloud_id(conn(), CloudTable::Customers, "");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  auto missing = local_id_by_cloud_id(conn(), CloudTable::BillItems, "nope");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
}

// --- pull_apply -------------------------------------------------

TEST_F(PullTest, UnknownCollectionsWriteNothing) {
  const std::string before = test::fingerprint(conn());
  // The entry itself is a good one that other tests apply, so the refusal can only come from the
  // collection name.
  const json page = json::array({test::PullTest::doc("khata", "take500")});
  // Names are matched by case: Customers is refused although customers is a collection.
  EXPECT_EQ(error_message(pull("Customers", page)), "unknown collection Customers");
  EXPECT_EQ(error_message(pull("nope", page)), "unknown collection nope");
  // Equal fingerprints show that the refusal comes before anything is written.
  EXPECT_EQ(test::fingerprint(conn()), before);
}

TEST_F(PullTest, CursorsMoveToTheNewestWholeSyncedAtOnlyWhenAsked) {
  // An empty page has no newest time. It answers 0 and must not leave a cursor row behind.
  EXPECT_EQ(counts("deleted_txns", json::array()), (std::vector<int64_t>{0, 0, 0}));
  EXPECT_EQ(count("SELECT count(*) FROM sync_cursors"), 0);
  // The time has a fraction, which is cut and not rounded: 1700000000000.9 counts as
  // 1700000000000.
  const json gone = {{"id", "txn_none"}, {"data", {{"syncedAt", 1700000000000.9}}}};
  // With moveCursor false the newest time is still answered, but no cursor is stored for it.
  auto r = call("pull_apply", {{"kind", "deleted_txns"}, {"docs", json::array({gone})}, {"moveCursor", false}});
  EXPECT_EQ(ok_body(r)["newestSyncedAt"], 1700000000000);
  EXPECT_EQ(count("SELECT count(*) FROM sync_cursors"), 0);
  // No entry has this id, so the deletion is counted as skipped, and the cursor moves all the
  // same.
  EXPECT_EQ(counts("deleted_txns", json::array({gone})), (std::vector<int64_t>{0, 1, 1700000000000}));
  EXPECT_EQ(cursor("deleted_txns"), 1700000000000);
  // An older page leaves it.
  EXPECT_EQ(counts("deleted_txns", json::array({with(gone, {{"syncedAt", 5}})}))[2], 5);
  // The answer above is the page's own newest time, 5, while the stored cursor only goes forward.
  EXPECT_EQ(cursor("deleted_txns"), 1700000000000);
}

TEST_F(PullTest, OwnUploadsAreSkippedAndTheCursorStillMoves) {
  json page = json::array();
  // Three documents with the times 100, 200 and 300. If skipped ones didn't count for the cursor,
  // it would stay at 0 and this page would come again.
  for (int i = 1; i <= 3; ++i)
    page.push_back({{"id", "customer_C2_" + std::to_string(i)},
                    {"data", {{"name", "Me"}, {"uploadDevice", "inst-here"}, {"syncedAt", 100 * i}}}});
  EXPECT_EQ(counts("customers", page), (std::vector<int64_t>{0, 3, 300}));
  // This PC has no such rows, and a document known as its own upload doesn't bring them back.
  EXPECT_EQ(count("SELECT count(*) FROM customers"), 0);
  EXPECT_EQ(cursor("customers"), 300);
}

TEST_F(PullTest, AnItemEditedHereWaitsUntilItIsUploaded) {
  // is_synced 0 marks a local edit that is still to be uploaded. Applying the cloud's copy now
  // would overwrite it.
  exec("INSERT INTO items (cloud_id, name, barcode, unit, gst_rate, min_stock_alert, is_synced) VALUES "
       "('item_P1_55', 'Atta', '8901', 'kg', 5, 2, 0)");
  const json page = json::array({doc("items", "edited")});
  EXPECT_EQ(counts("items", page), (std::vector<int64_t>{0, 1, 1700000000000}));
  EXPECT_EQ(text("SELECT name FROM items"), "Atta");
  // Once the row counts as uploaded, the very same page applies, although the cursor has already
  // passed its time.
  exec("UPDATE items SET is_synced = 1");
  EXPECT_EQ(counts("items", page), (std::vector<int64_t>{1, 0, 1700000000000}));
  // Name and price come from the document, while the barcode and unit stored above stay as they
  // were.
  EXPECT_EQ(text("SELECT name || '|' || barcode || '|' || unit || '|' || price_paise FROM items"),
            "Atta new|8901|kg|6000");
  // The tax rate and the stock alert are replaced too: 5 becomes -1 and 2 becomes 5.
  EXPECT_EQ(real("SELECT gst_rate FROM items"), -1);
  EXPECT_EQ(real("SELECT min_stock_alert FROM items"), 5);
}

TEST_F(PullTest, ANewItemStartsAtItsOpeningStockAndIsNoQuickItem) {
  EXPECT_EQ(counts("items", json::array({doc("items", "opening")}))[0], 1);
  // The opening figure becomes the stock of a row that is new here. The new row also tracks stock
  // and has pin_rank 0, as the next two checks show.
  EXPECT_EQ(real("SELECT stock FROM items WHERE cloud_id = 'item_P1_54'"), 12);
  EXPECT_EQ(count("SELECT pin_rank FROM items WHERE cloud_id = 'item_P1_54'"), 0);
  EXPECT_EQ(count("SELECT track_stock FROM items WHERE cloud_id = 'item_P1_54'"), 1);
}

TEST_F(PullTest, ACustomerKeepsItsPhoneWhenAnotherHoldsTheNewOne) {
  customer("customer_P1_5", "9876500005");
  customer("customer_P1_6", "9876500006");
  // The new phone is already held by customer_P1_6. The clash costs only that field: the name is
  // still taken and the old phone stays.
  const json d = {{"id", "customer_P1_5"}, {"data", {{"name", "New"}, {"phone", "9876500006"}}}};
  EXPECT_EQ(counts("customers", json::array({d}))[0], 1);
  EXPECT_EQ(text("SELECT name || '|' || phone FROM customers WHERE cloud_id = 'customer_P1_5'"), "New|9876500005");
  // A blank phone is a real change and clears the stored one, as NULL and not as empty text.
  EXPECT_EQ(counts("customers", json::array({with(d, {{"phone", ""}})}))[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM customers WHERE cloud_id = 'customer_P1_5' AND phone IS NULL"), 1);
}

TEST_F(PullTest, ANewCustomerComesWithItsOpeningBalances) {
  EXPECT_EQ(counts("customers", json::array({doc("khata", "customerNew")}))[0], 1);
  // Balances are stored in paise, so these are 1,500.00 owed and 500.00 paid, and the new row
  // already counts as synced.
  EXPECT_EQ(text("SELECT udhaar_paise || '|' || paid_paise || '|' || is_synced FROM customers"), "150000|50000|1");
}

TEST_F(PullTest, AStockEventMovesStockOnce) {
  const int64_t id = item("item_P1_1", 10);
  const json page = json::array({doc("stock", "event")});
  EXPECT_EQ(counts("stock_events", page)[0], 1);
  // The same event again is known and skipped. Without this a page that is sent twice would take
  // the stock down twice.
  EXPECT_EQ(counts("stock_events", page), (std::vector<int64_t>{0, 1, 1700000003000}));
  // 10 - 1.2346 is 8.7654, and the stock is kept to three decimals as 8.765; the movement's own
  // change below keeps four.
  EXPECT_EQ(real("SELECT stock FROM items WHERE id = " + std::to_string(id)), 8.765);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 1);
  EXPECT_EQ(real("SELECT change FROM stock_movements"), -1.2346);
  EXPECT_EQ(text("SELECT reason || '|' || note || '|' || balance_after FROM stock_movements"), "REMOTE|event ev_1|8.765");
  // Only the item's new stock figure is queued for upload. Queuing the movement would send the
  // event back to where it came from.
  EXPECT_EQ(text("SELECT group_concat(entity || ':' || entity_id) FROM sync_outbox"), "item_stock:" + std::to_string(id))
      << "the stock figure goes up again once, the movement never";
}

TEST_F(PullTest, KhataEntriesMoveTheBalanceByTheirChange) {
  ASSERT_EQ(counts("customers", json::array({doc("khata", "customerNew")}))[0], 1);
  auto balance = [&] { return text("SELECT udhaar_paise || '|' || paid_paise FROM customers"); };
  // 500.00 on credit adds 50000 paise to the opening 150000.
  EXPECT_EQ(counts("transactions", json::array({doc("khata", "take500")}))[0], 1);
  EXPECT_EQ(balance(), "200000|50000");
  // An entry that is already here counts as applied again, but only the difference to its stored
  // amount moves the balance, and that is zero.
  EXPECT_EQ(counts("transactions", json::array({doc("khata", "take500")}))[0], 1);
  EXPECT_EQ(balance(), "200000|50000");  // unchanged entry, no move
  EXPECT_EQ(counts("transactions", json::array({doc("khata", "take300")}))[0], 1);
  EXPECT_EQ(balance(), "180000|50000");  // -50000 then +30000
  EXPECT_EQ(text("SELECT device_id FROM udhaar_transactions WHERE cloud_id = 'txn_P1_1'"), "phone-1");
  // A GIVE of 200.00 works on both figures: udhaar falls by 20000 to 160000 and paid rises by
  // 20000 to 70000.
  EXPECT_EQ(counts("transactions", json::array({doc("khata", "give200")}))[0], 1);
  EXPECT_EQ(balance(), "160000|70000");
  // Deleted elsewhere: its effect comes off, even when not uploaded here.
  exec("UPDATE udhaar_transactions SET is_synced = 0 WHERE cloud_id = 'txn_P1_2'");
  const json gone = {{"id", "txn_P1_2"}, {"data", {{"syncedAt", 1}}}};
  EXPECT_EQ(counts("deleted_txns", json::array({gone}))[0], 1);
  // Both halves of the GIVE are undone, so the balance is what it was before that entry.
  EXPECT_EQ(balance(), "180000|50000");
  EXPECT_EQ(count("SELECT count(*) FROM udhaar_transactions WHERE cloud_id = 'txn_P1_2'"), 0);
  // The entry is gone, so the repeated deletion is skipped and can't take its effect off a second
  // time.
  EXPECT_EQ(counts("deleted_txns", json::array({gone})), (std::vector<int64_t>{0, 1, 1}));
}

// A payment taken on the phone app moves the balance by the khata's own
// rule: the customer's queued reminders are cancelled as at the counter,
// and the pulled row stays synced.
TEST_F(PullTest, APulledPaymentCancelsTheQueuedRemindersAsACounterPaymentDoes) {
  customer("customer_P1_1");
  // Read as text because it is joined into the SQL of the message below, which must belong to this
  // customer.
  const std::string id = text("SELECT id FROM customers");
  exec("INSERT INTO wa_messages (channel, to_phone, customer_id, kind, body, status, created_at) VALUES "
       "('linked', '919876543210', " + id + ", 'reminder', 'Your pending balance', 'queued', 1)");
  auto entry = [](const std::string& cloud_id, const char* type) {
    return json{{"id", cloud_id},
                {"data", {{"customerCloudId", "customer_P1_1"}, {"amount", 50}, {"type", type},
                          {"timestamp", 1700000000000}, {"syncedAt", 1000}}}};
  };
  // One string holds the reminder's status and reason, then the balance and the synced mark, so
  // each check sees the message and the customer together.
  auto state = [&] {
    return text("SELECT status || '/' || last_error FROM wa_messages") + " " +
           text("SELECT udhaar_paise || '|' || is_synced FROM customers");
  };
  // 50.00 on credit makes the balance 5000, and the queued reminder stays.
  ASSERT_EQ(counts("transactions", json::array({entry("txn_T", "TAKE")}))[0], 1);
  EXPECT_EQ(state(), "queued/ 5000|1") << "more udhaar leaves the reminder true";
  ASSERT_EQ(counts("transactions", json::array({entry("txn_G", "GIVE")}))[0], 1);
  // The GIVE of the same 50.00 brings the balance to 0 and cancels the reminder with its reason.
  // The customer stays synced through both moves.
  EXPECT_EQ(state(), "cancelled/the customer paid after this reminder was queued 0|1");
}

TEST_F(PullTest, MoneyOutOfRangeSkipsTheDocumentAndThePageGoesOn) {
  customer("customer_P1_1");
  auto entry = [](const std::string& id, double rupees) {
    return json{{"id", id},
                {"data", {{"customerCloudId", "customer_P1_1"}, {"amount", rupees}, {"type", "TAKE"},
                          {"timestamp", 1700000000000}, {"syncedAt", 1000}}}};
  };
  // The bad amount stands between two good ones, so the page must go on after it and not merely
  // keep what came before.
  const json page = json::array({entry("txn_A", 50), entry("txn_B", 1e300), entry("txn_C", 20)});
  EXPECT_EQ(counts("transactions", page), (std::vector<int64_t>{2, 1, 1000}));
  // 50.00 and 20.00 make 7000 paise; nothing of txn_B reaches the balance.
  EXPECT_EQ(count("SELECT udhaar_paise FROM customers"), 7000);
  EXPECT_EQ(count("SELECT count(*) FROM udhaar_transactions WHERE cloud_id = 'txn_B'"), 0);
  EXPECT_NE(problems().find("cloud transactions/txn_B skipped: amount is out of range"), std::string::npos)
      << problems();
  // The khata book must add up to the same figure, so the refused amount hasn't spoilt the total
  // either.
  EXPECT_EQ(ok_body(call("khata_book", {{"filter", {{"query", ""}, {"filter", ""}, {"sort", "amount"}}}}))["duePaise"], 7000);
}

// Every number of a pulled document meets the range its command record has:
// beyond it the document is a contents error, skipped with a line, and the
// page goes on.
TEST_F(PullTest, NumbersOutOfTheirRangeSkipTheDocumentAndThePageGoesOn) {
  // The customer and the supplier that the cases refer to exist, so a document can fail only for
  // its number and not for a missing partner.
  customer("customer_A1_5");
  exec("INSERT INTO suppliers (cloud_id, name) VALUES ('supplier_A1_1', 'Gupta')");
  // Gives each document its own time and another install's id, so none is skipped as this PC's own
  // upload before its numbers are read.
  auto at = [](json d, int64_t synced_at) {
    d["data"]["syncedAt"] = synced_at;
    d["data"]["uploadDevice"] = "inst-A";
    return d;
  };
  // Two bill lines, each with one bad number, so price and quantity are both shown to be checked.
  const json line = {{"itemName", "Tea"}, {"quantity", 1}, {"price", 1e300}, {"subtotal", 10}};
  const json line2 = {{"itemName", "Tea"}, {"quantity", 1e300}, {"price", 5}, {"subtotal", 10}};
  struct Case {
    std::string collection;
    json bad;
    std::string key;
  };
  // Each case has one number out of range and the key its problem line must name. 9007199254740993
  // is 2^53 + 1, the first whole number a double can't hold, and the creditDays value is the
  // largest int64_t: fitting the integer type isn't enough.
  const std::vector<Case> cases = {
      {"loyalty_txns",
       {{"id", "lt_A1_1"}, {"data", {{"customerCloudId", "customer_A1_5"}, {"points", 9007199254740993}, {"at", 1}}}},
       "points"},
      {"items", with(doc("items", "opening"), {{"stockOpening", 1e300}}), "stockOpening"},
      {"items", with(doc("items", "opening"), {{"stockOpening", 2}, {"minStockAlert", -1e300}}), "minStockAlert"},
      {"items", with(doc("items", "opening"), {{"stockOpening", 2}, {"discountValue", -1}}), "discountValue"},
      {"bills", with(doc("bills", "discount"), {{"lines", json::array({line})}}), "price"},
      {"bills", with(doc("bills", "discount"), {{"lines", json::array({line2})}}), "quantity"},
      {"customers", with(doc("khata", "customerNew"), {{"billCount", 1e300}}), "billCount"},
      {"suppliers", {{"id", "supplier_A1_2"}, {"data", {{"name", "Shah"}, {"creditDays", 9223372036854775807}}}},
       "creditDays"},
      {"purchases",
       {{"id", "purchase_A1_1"},
        {"data", {{"supplierCloudId", "supplier_A1_1"}, {"billNumber", "B1"}, {"totalAmount", 5},
                  {"lines", json::array({{{"itemName", "Tea"}, {"quantity", 1e300}, {"rate", 5}}})}}}},
       "quantity"},
  };
  int64_t n = 0;
  for (const auto& c : cases) {
    ++n;
    const json page = json::array({at(c.bad, 1000 + n)});
    const json b = ok_body(pull(c.collection, page));
    // A missing count reads as -1, which fails the check instead of passing for a 0.
    EXPECT_EQ(b.value("applied", -1), 0) << c.collection << " " << c.key;
    EXPECT_EQ(b.value("skipped", -1), 1) << c.collection << " " << c.key;
    // The line gives the collection, the document's id and the key, so one bad number in a page
    // can be traced.
    EXPECT_NE(problems().find("cloud " + c.collection + "/" + c.bad["id"].get<std::string>() + " skipped: " + c.key +
                              " is out of range"),
              std::string::npos)
        << c.collection << " " << c.key << ": " << problems();
  }
  // Nothing of a refused document may remain. The one customer and the one supplier found below
  // are those stored at the start.
  EXPECT_EQ(count("SELECT count(*) FROM loyalty_txns"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM bills"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM customers"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM purchases"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM suppliers"), 1);
}

// A document that cannot name a row is skipped with its line; the good
// documents beside it apply and the cursor moves past it.
TEST_F(PullTest, ADocumentWithoutAnIdIsSkippedAndThePageGoesOn) {
  auto bill = [](const std::string& id, int64_t synced_at) {
    return json{{"id", id}, {"data", {{"timestamp", 1700000000000}, {"totalAmount", 10}, {"syncedAt", synced_at}}}};
  };
  // The ids are good, empty, blank with a space and a tab, and good again, so the page has to go
  // on past both bad ones.
  const json page = json::array({bill("bill_P1_1", 1700000001000), bill("", 1700000002000),
                                 bill(" \t", 1700000003000), bill("bill_P1_2", 1700000004000)});
  EXPECT_EQ(counts("bills", page), (std::vector<int64_t>{2, 2, 1700000004000}));
  // The inner query sorts by row id, so the list also shows that the good bills were stored in
  // page order.
  EXPECT_EQ(text("SELECT group_concat(cloud_id) FROM (SELECT cloud_id FROM bills ORDER BY id)"), "bill_P1_1,bill_P1_2");
  EXPECT_EQ(cursor("bills"), 1700000004000);
  // The empty id leaves nothing between the slash and the word skipped.
  EXPECT_NE(problems().find("cloud bills/ skipped: the document has no id"), std::string::npos) << problems();
  // A customer or an entry without an id is never stored under a blank cloud id.
  const json blank = {{"id", " "}, {"data", {{"name", "Nobody"}, {"syncedAt", 1700000005000}}}};
  // Skipped, yet its time still counts as the newest of the page, so it can't hold up the
  // download.
  EXPECT_EQ(counts("customers", json::array({blank})), (std::vector<int64_t>{0, 1, 1700000005000}));
  EXPECT_EQ(count("SELECT count(*) FROM customers"), 0);
}

// A khata entry's amount is positive and to the paisa: a negative or
// fractional one would move the balance the wrong way or by a fraction.
TEST_F(PullTest, AKhataEntryWithANegativeOrFractionalAmountIsSkipped) {
  customer("customer_P1_1");
  auto entry = [](const std::string& id, const char* type, double rupees) {
    return json{{"id", id},
                {"data", {{"customerCloudId", "customer_P1_1"}, {"amount", rupees}, {"type", type},
                          {"timestamp", 1700000000000}, {"syncedAt", 1700000001000}}}};
  };
  // Each case pairs an entry with the reason its problem line must give.
  struct Case {
    json doc;
    const char* why;  // "" for an entry that applies
  };
  // 0.125 rupees is 12.5 paise and is refused rather than rounded. -0.001 is also less than a
  // paisa, but its sign is reported first, so it never passes as a zero.
  const std::vector<Case> cases = {
      {entry("txn_debit_neg", "DEBIT", -100), "amount is negative"},
      {entry("txn_credit_neg", "CREDIT", -1000), "amount is negative"},
      {entry("txn_half_paisa", "TAKE", 0.125), "amount has a part of a paisa"},
      {entry("txn_tiny_neg", "GIVE", -0.001), "amount is negative"},
      {entry("txn_debit", "DEBIT", 100), ""},
      {entry("txn_paise", "TAKE", 12.34), ""},
      {entry("txn_credit", "CREDIT", 0.01), ""},
  };
  json page = json::array();
  for (const auto& c : cases) page.push_back(c.doc);
  EXPECT_EQ(counts("transactions", page), (std::vector<int64_t>{3, 4, 1700000001000}));
  // DEBIT 100 and TAKE 12.34 add 10000 and 1234 paise; CREDIT 0.01 takes 1 off and counts as paid.
  // That leaves 11233 owed and 1 paid.
  EXPECT_EQ(text("SELECT udhaar_paise || '|' || paid_paise FROM customers"), std::to_string(10000 + 1234 - 1) + "|1");
  for (const auto& c : cases) {
    const std::string id = c.doc["id"];
    const std::string line = "cloud transactions/" + id + " skipped: " + c.why;
    // An empty reason starts with the closing zero character, so *c.why is false for just the
    // entries that apply.
    EXPECT_EQ(count("SELECT count(*) FROM udhaar_transactions WHERE cloud_id = '" + id + "'"), *c.why ? 0 : 1) << id;
    if (*c.why) {
      EXPECT_NE(problems().find(line), std::string::npos) << line << ": " << problems();
    }
  }
}

// Bills and entries carry dates of the shop's range: from 2000 to a day after
// the cloud stored them.
TEST_F(PullTest, DatesOutsideTheShopsRangeAreSkipped) {
  customer("customer_P1_1");
  // This is the syncedAt of each document, and the upper limit is counted from it, so the result
  // doesn't depend on the day the test runs.
  constexpr int64_t kStored = 1700000000000;
  constexpr int64_t kDay = 86400000;
  struct Case {
    // Kept as json because the cases mix whole numbers with doubles, and both must go through the
    // same reader.
    json timestamp;
    bool applies;
  };
  // Both ends belong to the range: with this syncedAt it runs from 946684800000 to 1700086400000.
  // The last case shows that a whole time sent as a double is accepted.
  const std::vector<Case> cases = {
      {253402300800000, false},           // the year 10000
      {9223372036854775807LL, false},     // 2^63 - 1
      {-9.2e18, false},                   //
      {0, false},                         //
      {-1, false},                        //
      {946684799999, false},              // a millisecond before 2000
      {946684800000, true},               // 2000-01-01
      {kStored + kDay, true},             // a day after the cloud stored it
      {kStored + kDay + 1, false},        //
      {static_cast<double>(kStored), true},
  };
  json bills = json::array(), entries = json::array();
  int64_t applied = 0;
  // Each date goes into a bill and into an entry with the same number, so both collections are
  // held to one range.
  for (size_t n = 0; n < cases.size(); ++n) {
    const std::string k = std::to_string(n);
    bills.push_back({{"id", "bill_T_" + k}, {"data", {{"timestamp", cases[n].timestamp}, {"totalAmount", 10},
                                                      {"syncedAt", kStored}}}});
    entries.push_back({{"id", "txn_T_" + k}, {"data", {{"customerCloudId", "customer_P1_1"}, {"amount", 1},
                                                       {"type", "TAKE"}, {"timestamp", cases[n].timestamp},
                                                       {"syncedAt", kStored}}}});
    // A bool adds 0 or 1. Three of the ten dates apply, so seven are to be skipped in each
    // collection.
    applied += cases[n].applies;
  }
  const int64_t skipped = static_cast<int64_t>(cases.size()) - applied;
  EXPECT_EQ(counts("bills", bills), (std::vector<int64_t>{applied, skipped, kStored}));
  EXPECT_EQ(counts("transactions", entries), (std::vector<int64_t>{applied, skipped, kStored}));
  for (size_t n = 0; n < cases.size(); ++n) {
    const std::string k = std::to_string(n);
    for (const char* table : {"bills", "udhaar_transactions"}) {
      const std::string id = std::string(table[0] == 'b' ? "bill_T_" : "txn_T_") + k;
      // Checked id by id, since right totals alone could hide one wrong refusal that makes up for
      // one wrong acceptance.
      EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE cloud_id = '" + id + "'"),
                cases[n].applies ? 1 : 0)
          << id;
      if (!cases[n].applies) {
        EXPECT_NE(problems().find("/" + id + " skipped: timestamp is out of range"), std::string::npos) << id;
      }
    }
  }
  // The entries that applied are 1.00 each on credit, so three of them make 300 paise.
  EXPECT_EQ(count("SELECT udhaar_paise FROM customers"), applied * 100);
}

TEST_F(PullTest, AFailingWriteKeepsTheDocumentsBeforeItAndLeavesTheCursor) {
  customer("customer_P1_1");
  json page = json::array();
  for (int i = 0; i < 10; ++i)
    page.push_back({{"id", "txn_F_" + std::to_string(i)},
                    {"data", {{"customerCloudId", "customer_P1_1"}, {"amount", 10}, {"type", "TAKE"},
                              {"timestamp", 1700000000000}, {"syncedAt", 1000 + i}}}});
  {
    // The fault lets four inserts into the entries through and then fails. It lives only in this
    // block, so the checks below run without it.
    test::WriteFault fault(conn(), "udhaar_transactions", "INSERT", 4);
    // A failure of the database ends the page with an error, unlike bad contents, which only skip
    // their document.
    EXPECT_EQ(error_message(pull("transactions", page)), "database: test fault");
  }
  EXPECT_EQ(count("SELECT count(*) FROM udhaar_transactions"), 4);
  // Four entries of 10.00 make 4000, so entries and balance agree: the failed one left neither a
  // row nor a move.
  EXPECT_EQ(count("SELECT udhaar_paise FROM customers"), 4000);
  // Without a moved cursor the page can be asked for again. The four entries already stored then
  // cause no second move, as they are unchanged.
  EXPECT_EQ(count("SELECT count(*) FROM sync_cursors"), 0);
  // No skip line either: the document that met the fault isn't at fault and must not be reported
  // as dropped.
  EXPECT_EQ(problems(), "");
}

TEST_F(PullTest, FreshCursorsAnswerTheSeventeenCollectionsInOrder) {
  set("account_uid", "");  // only reads: open without an account too
  // Called without arguments, it answers pairs of collection and time, with 0 for a collection
  // that was never pulled.
  const json b = ok_body(call("sync_cursors"));
  const json want = json::parse(
      R"([["customers",0],["items",0],["bills",0],["stock_events",0],["transactions",0],["deleted_txns",0],)"
      R"(["suppliers",0],["purchases",0],["supplier_payments",0],["bill_returns",0],["credit_notes",0],)"
      R"(["loyalty_config",0],["loyalty_members",0],["loyalty_coupons",0],["loyalty_txns",0],)"
      R"(["loyalty_coupon_uses",0],["loyalty_deleted",0]])");
  // JSON lists compare by position, so a changed order fails here just as a missing name does.
  EXPECT_EQ(b, want);
}

// --- the mends ------------------------------------------------------------------

TEST_F(PullTest, AnEntryWithoutItsCustomerIsKeptUntilTheCustomerComes) {
  ASSERT_EQ(counts("customers", json::array({doc("khata", "customerNew")}))[0], 1);
  // The first entry's customer isn't here yet, the second's is. They carry the times 1700000005000
  // and 1700000009000.
  const json page = json::array({doc("khata", "orphan"), doc("khata", "later")});
  EXPECT_EQ(counts("transactions", page), (std::vector<int64_t>{1, 1, 1700000009000}));
  // The stored row moves to the newest time, but the cursor that is answered stays at the kept
  // entry's time, so the next download starts there and brings it again.
  EXPECT_EQ(count("SELECT synced_at_ms FROM sync_cursors WHERE collection = 'transactions'"), 1700000009000);
  EXPECT_EQ(cursor("transactions"), 1700000005000);
  ASSERT_EQ(counts("customers", json::array({doc("khata", "customerOrphan")}))[0], 1);
  // The same page now applies in full. The later entry was stored before and counts as applied
  // without a change.
  EXPECT_EQ(counts("transactions", page), (std::vector<int64_t>{2, 0, 1700000009000}));
  // With nothing kept any more, the answered cursor is free to show the stored time.
  EXPECT_EQ(cursor("transactions"), 1700000009000);
  EXPECT_EQ(count("SELECT udhaar_paise FROM customers WHERE cloud_id = 'customer_P1_9'"), 10000);
  EXPECT_EQ(count("SELECT count(*) FROM pull_kept"), 0);
}

TEST_F(PullTest, AKeptEntryIsDroppedAfterSevenDaysWithALine) {
  const json orphan = doc("khata", "orphan");
  EXPECT_EQ(counts("transactions", json::array({orphan}))[1], 1);
  EXPECT_EQ(cursor("transactions"), 1700000005000);
  // Ages the kept entry by eight days in the table itself, one more than the limit, instead of
  // moving the clock.
  exec("UPDATE pull_kept SET kept_at = kept_at - 8 * 86400000");
  // Its customer is still missing, so it is skipped once more, but this time it isn't kept again.
  EXPECT_EQ(counts("transactions", json::array({orphan}))[1], 1);
  EXPECT_EQ(count("SELECT count(*) FROM pull_kept"), 0);
  EXPECT_NE(problems().find("cloud transactions/txn_P1_9 dropped"), std::string::npos) << problems();
  // The dropped entry was also the newest one, so the cursor is the same number as before, now
  // from the stored row.
  EXPECT_EQ(cursor("transactions"), 1700000005000);
  // One that is not sent again leaves with the page after the 7 days too.
  EXPECT_EQ(counts("transactions", json::array({with(orphan, {{"syncedAt", 1700000006000}})}))[1], 1);
  EXPECT_EQ(count("SELECT count(*) FROM pull_kept"), 1);  // kept afresh at its new time
  exec("UPDATE pull_kept SET kept_at = kept_at - 8 * 86400000");
  // Even an empty page clears out what is too old. Otherwise an entry that is never sent again
  // would hold the cursor back for good.
  EXPECT_EQ(counts("transactions", json::array())[0], 0);
  EXPECT_EQ(count("SELECT count(*) FROM pull_kept"), 0);
  EXPECT_EQ(cursor("transactions"), 1700000006000);
}

TEST_F(PullTest, ContentsErrorsTellConstraintsByTheirCode) {
  // The errors share the text x, so only sqlite_code can tell them apart.
  AppError unique = AppError::db("x");
  unique.sqlite_code = SQLITE_CONSTRAINT_UNIQUE;
  AppError trigger = AppError::db("x");
  trigger.sqlite_code = SQLITE_CONSTRAINT_TRIGGER;
  AppError full = AppError::db("x");
  full.sqlite_code = SQLITE_FULL;
  // A contents error is one the document itself causes, such as a duplicate value or a refused
  // input; it skips that document and the page goes on.
  EXPECT_TRUE(is_contents_error(unique));
  EXPECT_TRUE(is_contents_error(AppError::invalid("bad")));
  // A trigger's refusal and a full disk aren't put down to the document. They must stop the page,
  // or good documents would be skipped and lost.
  EXPECT_FALSE(is_contents_error(trigger));
  EXPECT_FALSE(is_contents_error(full));
  // The text names a UNIQUE constraint but no code is set, so the wording alone decides nothing.
  EXPECT_FALSE(is_contents_error(AppError::db("UNIQUE constraint failed")));
}

TEST_F(PullTest, WithoutALinkedRestoredAccountNothingIsPulled) {
  // The customer is here and the entry is good, so the account gate is the only thing that can
  // refuse this page.
  customer("customer_P1_1");
  const json page = json::array({doc("khata", "take500")});
  // The shop's profile and settings come by a command of their own, which must be held by the same
  // gate with the same words.
  const json shop = {{"profile", {{"shopName", "X"}}}, {"settings", {{"billEditLockMinutes", 60}}}};
  set("account_uid", "");
  std::string before = test::fingerprint(conn());
  EXPECT_EQ(error_message(pull("transactions", page)), "this computer is not linked to a shop account");
  EXPECT_EQ(error_message(call("pull_shop", shop)), "this computer is not linked to a shop account");
  EXPECT_EQ(test::fingerprint(conn()), before);
  set("account_uid", "uid-1");
  set("restore_state", "running");
  // Taken afresh, because the settings changed just above would make the first fingerprint differ.
  before = test::fingerprint(conn());
  EXPECT_EQ(error_message(pull("transactions", page)), "the shop's first download isn't finished on this computer");
  EXPECT_EQ(error_message(call("pull_shop", shop)), "the shop's first download isn't finished on this computer");
  EXPECT_EQ(test::fingerprint(conn()), before);
  set("restore_state", "done");
  set("restore_uid", "uid-2");
  // The download is finished, but for uid-2, while the linked account is uid-1. A restore of
  // another account doesn't open the gate.
  EXPECT_EQ(error_message(pull("transactions", page)), "the shop's first download isn't finished on this computer");
}

}  // namespace
}  // namespace tv
