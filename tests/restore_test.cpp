// The first download of a shop onto this PC (`restore_needed`, `restore_begin`,
// `restore_apply`, `restore_finish`), its account gate, the documents it
// skips, logs or keeps, and `pull_missing` with the loyalty references.
#include <gtest/gtest.h>

#include "loyalty/doc_refs.h"
#include "pull_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::ok_body;

// The three refusals of the account gate. The tests compare the whole text, so a change of wording
// has to be made here too.
constexpr const char* kNotLinked = "this computer is not linked to a shop account";
constexpr const char* kRestored = "this shop is already restored on this computer";
constexpr const char* kOther = "this computer is linked to another shop account";

// A PC linked to uid-1 whose first download has not run.
class RestoreTest : public test::PullTest {
 protected:
  // With both settings gone no restore counts as done, whatever the base fixture set up. Tests
  // that restore twice run the same delete between their runs, because restore_begin refuses once
  // the restore is done for the linked account.
  RestoreTest() {
    exec("DELETE FROM settings WHERE key IN ('restore_state', 'restore_uid')");
  }
  Reply apply(const std::string& kind, const json& docs) {
    return call("restore_apply", {{"kind", kind}, {"docs", docs}});
  }
  // [saved, skipped, newestSyncedAt] of a page that must apply.
  std::vector<int64_t> saved(const std::string& kind, const json& docs) {
    const json b = ok_body(apply(kind, docs));
    if (!b.is_object()) return {};
    // A field left out of the answer reads as -1, so it cannot pass for a count or a time of zero.
    return {b.value("saved", int64_t(-1)), b.value("skipped", int64_t(-1)), b.value("newestSyncedAt", int64_t(-1))};
  }
  bool needed(const std::string& uid) { return ok_body(call("restore_needed", {{"uid", uid}})).get<bool>(); }
  Reply finish(const std::string& uid, const json& cursors = json::array()) {
    return call("restore_finish", {{"uid", uid}, {"cursors", cursors}});
  }
  json missing(const std::string& kind, const json& docs) {
    return ok_body(call("pull_missing", {{"kind", kind}, {"docs", docs}}));
  }
  // Amounts in the documents are in rupees while the tables hold paise, so the 10 here adds 1000
  // to a balance.
  static json entry(const std::string& id, const std::string& customer, int64_t synced) {
    return {{"id", id},
            {"data", {{"customerCloudId", customer}, {"amount", 10}, {"type", "TAKE"}, {"timestamp", 1700000000000},
                      {"syncedAt", synced}}}};
  }
};

// --- the sequence ----------------------------------------------------------------

TEST_F(RestoreTest, ANewDatabaseNeedsTheRestoreAndBeginDeletesNothing) {
  EXPECT_TRUE(needed("uid-1"));
  customer("customer_X_1");
  item("item_X_1", 3);
  ok_body(call("restore_begin"));
  EXPECT_EQ(setting("restore_state"), "running");
  // demo_seeded is not set here, so begin treats the rows as the shop's own and keeps them.
  EXPECT_EQ(count("SELECT count(*) FROM customers"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM items"), 1);
  // Begin only marks the restore as running, which still counts as needed; finish is what ends it.
  EXPECT_TRUE(needed("uid-1"));
}

TEST_F(RestoreTest, SampleDataIsClearedOnceFromTheFourteenTables) {
  // At least one row goes into each of the fourteen tables, so a table missed by the clearing
  // fails by its name below.
  const int64_t item_id = item("item_X_1", 3);
  const int64_t who = customer("customer_X_1");
  exec("INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, payment_mode) VALUES "
       "(1, 'bill_X_1', 1, " + std::to_string(who) + ", 100, 100, 'CASH')");
  exec("INSERT INTO bill_items (bill_id, product_id, item_name, price_paise, qty, total_paise) VALUES (1, " +
       std::to_string(item_id) + ", 'Rice', 100, 1, 100)");
  exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) VALUES (" + std::to_string(who) +
       ", 100, 'TAKE', 1)");
  exec("INSERT INTO stock_movements (item_id, change, balance_after, reason, timestamp) VALUES (" +
       std::to_string(item_id) + ", 1, 3, 'ADJUST', 1)");
  exec("INSERT INTO held_bills (created_at, cart_json) VALUES (1, '[]')");
  exec("INSERT INTO owner (id, shop_name) VALUES (1, 'Sample Shop')");
  exec("INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES ('item', 1, 1)");
  exec("INSERT INTO audit_log (timestamp, action) VALUES (1, 'sample')");
  exec("INSERT INTO suppliers (id, name) VALUES (1, 'Sample Supplier')");
  exec("INSERT INTO purchases (id, supplier_id, bill_date) VALUES (1, 1, 1)");
  exec("INSERT INTO purchase_lines (purchase_id, item_name, qty, rate_paise, line_total_paise) VALUES "
       "(1, 'Rice', 1, 100, 100)");
  exec("INSERT INTO supplier_payments (supplier_id, amount_paise, payment_date) VALUES (1, 100, 1)");
  // Not one of the fourteen tables: this row has to outlive the clearing.
  exec("INSERT INTO sync_cursors (collection, synced_at_ms) VALUES ('bills', 5)");
  set("demo_seeded", "1");

  ok_body(call("restore_begin"));
  for (const char* table : {"bill_items", "bills", "udhaar_transactions", "stock_movements", "held_bills", "customers",
                            "items", "owner", "sync_outbox", "audit_log", "purchase_lines", "purchases",
                            "supplier_payments", "suppliers"})
    EXPECT_EQ(count("SELECT count(*) FROM " + std::string(table)), 0) << table;
  // Asks through the search as well as the table, so an answer still built from the cleared items
  // would show.
  EXPECT_EQ(ok_body(call("search_products", {{"query", "Item"}})), json::array());
  EXPECT_EQ(count("SELECT count(*) FROM sync_cursors"), 1);  // every other table keeps its rows
  EXPECT_EQ(setting("demo_seeded"), "0");
  EXPECT_EQ(setting("restore_state"), "running");

  // A customer added once the sample is gone. The first begin set demo_seeded to 0, so the second
  // must leave this row; clearing again would delete the shop's own data.
  customer("customer_X_2");
  ok_body(call("restore_begin"));
  EXPECT_EQ(count("SELECT count(*) FROM customers"), 1);
}

TEST_F(RestoreTest, FinishMarksItDoneForThatUidExactly) {
  ok_body(call("restore_begin"));
  ok_body(finish("uid-1"));
  EXPECT_FALSE(needed("uid-1"));
  // The uid is compared exactly, so another case is another account and its restore is still
  // needed.
  EXPECT_TRUE(needed("UID-1"));
  EXPECT_TRUE(needed("uid-2"));
  EXPECT_EQ(setting("restore_uid"), "uid-1");
  EXPECT_GT(std::stoll(setting("restore_at").value_or("0")), 0);
}

TEST_F(RestoreTest, KindsOutsideTheRestoreAreUnknownAndWriteNothing) {
  const std::string before = test::fingerprint(conn());
  // The loyalty collections come down with the pulls after the restore.
  for (const char* kind : {"deleted_txns", "Customers", "", "loyalty_members"})
    EXPECT_EQ(error_message(apply(kind, json::array({entry("t", "c", 1)}))), "unknown collection " + std::string(kind));
  EXPECT_EQ(test::fingerprint(conn()), before);
}

TEST_F(RestoreTest, AnOwnerPageAppliesOnlyItsProfile) {
  const std::string before = test::fingerprint(conn());
  const json others = json::array({{{"id", "a"}, {"data", {{"shopName", "A"}}}}, {{"id", "b"}, {"data", {}}}});
  // Neither document is the profile, so nothing is written, yet the page answers 1 saved. The
  // owner pages here answer 1 with two or three documents and 0 with none.
  EXPECT_EQ(saved("owner", others), (std::vector<int64_t>{1, 0, 0}));
  EXPECT_EQ(test::fingerprint(conn()), before);
  EXPECT_EQ(saved("owner", json::array()), (std::vector<int64_t>{0, 0, 0}));
  const json page = json::array({{{"id", "x"}, {"data", {{"shopName", "X"}}}},
                                 {{"id", "profile"}, {"data", {{"shopName", "Meena Stores"}, {"phone", "98"}}}},
                                 {{"id", "profile"}, {"data", {{"shopName", "Second"}}}}});
  // Of two documents with the id profile the first is applied and the second ignored.
  EXPECT_EQ(saved("owner", page), (std::vector<int64_t>{1, 0, 0}));
  EXPECT_EQ(text("SELECT shop_name FROM owner WHERE id = 1"), "Meena Stores");
}

TEST_F(RestoreTest, AnEntryWithoutItsCustomerIsSkippedKeptAndStartsThePull) {
  customer("customer_P1_1");
  // txn_2 is the oldest of the three and names a customer that is not here, which sets its time
  // apart from the page's newest, 5000.
  const json page = json::array({entry("txn_1", "customer_P1_1", 3000), entry("txn_2", "customer_P1_9", 2000),
                                 entry("txn_3", "customer_P1_1", 5000)});
  EXPECT_EQ(saved("transactions", page), (std::vector<int64_t>{2, 1, 5000}));
  // The customer's balance comes with its own document, not from the entries.
  EXPECT_EQ(count("SELECT udhaar_paise FROM customers WHERE cloud_id = 'customer_P1_1'"), 0);
  // The skipped entry is remembered with its own time, so the pull after the restore can ask for
  // it again.
  EXPECT_EQ(count("SELECT count(*) FROM pull_kept WHERE collection = 'transactions' AND cloud_id = 'txn_2'"), 1);
  ok_body(finish("uid-1", json::array({json::array({"transactions", 5000})})));
  EXPECT_EQ(count("SELECT synced_at_ms FROM sync_cursors WHERE collection = 'transactions'"), 5000);
  // The stored cursor is 5000, but the pull starts at the kept entry's 2000; starting from 5000 it
  // would pass over txn_2 even after its customer had arrived.
  EXPECT_EQ(cursor("transactions"), 2000);
}

// Entries written after the customers were read are in the entries' pages
// but not in the customer's totals: with its opening, the balance is the
// opening and every restored entry, once also when the restore runs again.
TEST_F(RestoreTest, ABalanceWithItsOpeningIsWorkedOutFromTheRestoredEntries) {
  // Three forms of customer: one with an opening, one with only totals and the time they were
  // synced, and one with totals alone.
  const json customers = json::array(
      {{{"id", "customer_P1_1"},
        {"data", {{"name", "Asha"}, {"totalUdhaar", 100}, {"totalPaid", 30}, {"opening", 100}, {"openingPaid", 30},
                  {"syncedAt", 1000}}}},
       {{"id", "customer_P1_2"}, {"data", {{"name", "Phone made"}, {"totalUdhaar", 70}, {"syncedAt", 1000}}}},
       {{"id", "customer_P1_3"}, {"data", {{"name", "Old"}, {"totalUdhaar", 40}}}}});
  json sale = entry("txn_1", "customer_P1_1", 2000), payment = entry("txn_2", "customer_P1_1", 3000);
  sale["data"]["amount"] = 165;
  payment["data"]["amount"] = 20;
  payment["data"]["type"] = "GIVE";
  // The phone's customer's totals count txn_4, synced before his document,
  // and not txn_3, written after it was read.
  const json entries = json::array({sale, payment, entry("txn_3", "customer_P1_2", 3000),
                                    entry("txn_4", "customer_P1_2", 1000), entry("txn_5", "customer_P1_3", 3000)});
  // The second round runs over the rows of the first and expects the same figures, so a balance
  // that added its entries twice would fail.
  for (int run = 0; run < 2; ++run) {
    ok_body(call("restore_begin"));
    EXPECT_EQ(saved("customers", customers), (std::vector<int64_t>{3, 0, 1000}));
    EXPECT_EQ(saved("transactions", entries), (std::vector<int64_t>{5, 0, 3000}));
    ok_body(finish("uid-1"));
    // 100 opening + 165 sale - 20 payment = 245, stored as 24500 paise; paid is 30 + 20 = 50,
    // stored as 5000.
    EXPECT_EQ(count("SELECT udhaar_paise FROM customers WHERE cloud_id = 'customer_P1_1'"), 24500) << run;
    EXPECT_EQ(count("SELECT paid_paise FROM customers WHERE cloud_id = 'customer_P1_1'"), 5000) << run;
    // The 70 already counts txn_4, whose time 1000 is not after the document's 1000; txn_3 at 3000
    // is later and adds 10, giving 80.
    EXPECT_EQ(count("SELECT udhaar_paise FROM customers WHERE cloud_id = 'customer_P1_2'"), 8000) << run;
    // A document with neither opening nor time: its totals stand.
    EXPECT_EQ(count("SELECT udhaar_paise FROM customers WHERE cloud_id = 'customer_P1_3'"), 4000) << run;
    // Takes the finished state away, since begin is refused once the restore is done.
    exec("DELETE FROM settings WHERE key IN ('restore_state', 'restore_uid')");
  }
}

// Rice's copy is quiet: its document's stock is its opening, its event and
// its sale. Dal's document was read before an udhaar sale and an event were
// written; both come in the later pages, and again with the next pull.
TEST_F(RestoreTest, AnItemsStockIsItsOpeningWithTheRestoredEventsAndSales) {
  customer("customer_P1_1");
  auto item_doc = [](const std::string& id, double stock, const json& opening) {
    json d = {{"name", id}, {"stockQuantity", stock}, {"trackStock", true}, {"syncedAt", 1000}};
    // A null opening leaves the field out, so a document without an opening stays distinct from
    // one whose opening is 0.
    if (!opening.is_null()) d["stockOpening"] = opening;
    return json{{"id", id}, {"data", d}};
  };
  auto bill = [](const std::string& id, const std::string& item, double qty, bool deleted = false) {
    return json{{"id", id},
                {"data", {{"timestamp", 1700000000000}, {"totalAmount", 10 * qty}, {"paymentMode", "UDHAAR"},
                          {"customerCloudId", "customer_P1_1"}, {"isDeleted", deleted}, {"syncedAt", 2000},
                          {"lines", json::array({{{"productCloudId", item}, {"itemName", item}, {"price", 10},
                                                  {"quantity", qty}, {"subtotal", 10 * qty}}})}}}};
  };
  auto event = [](const std::string& id, const std::string& item, double change) {
    return json{{"id", id}, {"data", {{"itemCloudId", item}, {"change", change}, {"reason", "RESTOCK"},
                                      {"timestamp", 1700000000000}, {"syncedAt", 3000}}}};
  };
  // Rice: 10 + 2.5 - 5 (the deleted bill takes nothing); Dal: 20 + 4 - 1 and,
  // written meanwhile, -3 and -2. Oil's document has no opening: its stock,
  // which counted its event, stands.
  const json items = json::array({item_doc("item_P1_1", 7.5, 10), item_doc("item_P1_2", 23, 20),
                                  item_doc("item_P1_3", 6, nullptr)});
  const json bills = json::array({bill("bill_P1_1", "item_P1_1", 5), bill("bill_P1_2", "item_P1_1", 3, true),
                                  bill("bill_P1_3", "item_P1_2", 1), bill("bill_P1_4", "item_P1_2", 2),
                                  bill("bill_P1_5", "item_P1_3", 1)});
  const json events = json::array({event("ev_1", "item_P1_1", 2.5), event("ev_2", "item_P1_2", 4),
                                   event("ev_3", "item_P1_2", -3), event("ev_4", "item_P1_9", 1),
                                   event("ev_5", "item_P1_3", 1)});
  const std::string stock = "SELECT stock FROM items WHERE cloud_id = ";
  // What the item's uploads send as its opening.
  const std::string opening = "SELECT i.stock - COALESCE((SELECT SUM(change) FROM stock_movements m "
                              "WHERE m.item_id = i.id), 0) FROM items i WHERE cloud_id = ";
  for (int run = 0; run < 2; ++run) {
    ok_body(call("restore_begin"));
    EXPECT_EQ(saved("items", items)[0], 3);
    EXPECT_EQ(saved("bills", bills)[0], 5);
    // ev_4 names an item that no page brought, so it is the one skipped.
    EXPECT_EQ(saved("stock_events", events), (std::vector<int64_t>{4, 1, 3000}));
    ok_body(finish("uid-1", json::array({json::array({"stock_events", 3000}), json::array({"bills", 2000})})));
    EXPECT_DOUBLE_EQ(real(stock + "'item_P1_1'"), 7.5) << run;
    EXPECT_DOUBLE_EQ(real(stock + "'item_P1_2'"), 18) << run;
    EXPECT_DOUBLE_EQ(real(stock + "'item_P1_3'"), 6) << run;
    // Rice: 7.5 - (2.5 - 5) = 10; Dal: 18 - (4 - 3 - 1 - 2) = 20. The figures come out only if
    // each restored event and sale left its movement along with the stock, and left it once.
    EXPECT_DOUBLE_EQ(real(opening + "'item_P1_1'"), 10) << run;
    EXPECT_DOUBLE_EQ(real(opening + "'item_P1_2'"), 20) << run;
    // What came from the cloud must not be queued to go back up.
    EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity IN ('item_stock', 'stock_event')"), 0);
    exec("DELETE FROM settings WHERE key IN ('restore_state', 'restore_uid')");
  }
  set("restore_state", "done");
  set("restore_uid", "uid-1");
  // From here on the same pages arrive as an ordinary pull after a finished restore. The movement
  // count is compared as well, because the stock could look right if two repeated movements
  // cancelled out.
  const int64_t moves = count("SELECT count(*) FROM stock_movements");
  // No event is applied again: four are here already and ev_4 still has no item. The bills are
  // saved again, but take no stock a second time.
  EXPECT_EQ(counts("stock_events", events), (std::vector<int64_t>{0, 5, 3000}));
  EXPECT_EQ(counts("bills", bills)[0], 5);
  EXPECT_DOUBLE_EQ(real(stock + "'item_P1_1'"), 7.5);
  EXPECT_DOUBLE_EQ(real(stock + "'item_P1_2'"), 18);
  EXPECT_DOUBLE_EQ(real(stock + "'item_P1_3'"), 6);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), moves);
}

TEST_F(RestoreTest, AFailingWriteKeepsNoneOfThePage) {
  json page = json::array();
  // Several documents, so that rows written before the failing one would be left behind if the
  // page were not written as a whole.
  for (int i = 0; i < 4; ++i)
    page.push_back({{"id", "customer_P1_" + std::to_string(i)}, {"data", {{"name", "C"}, {"syncedAt", 10 + i}}}});
  ok_body(call("restore_begin"));
  expect_nothing_kept("restore_apply", {{"kind", "customers"}, {"docs", page}}, "customers", "INSERT", 2);
}

TEST_F(RestoreTest, FinishReChainsAndCursorsNeverMoveBack) {
  ok_body(call("restore_begin"));
  const json sale = doc("returns", "sale");
  // The second document is the same sale with its timestamp set to 0, and only one of the two
  // counts as saved.
  EXPECT_EQ(saved("bills", json::array({sale, with(doc("returns", "sale"), {{"timestamp", 0}})}))[0], 1);
  EXPECT_EQ(saved("bill_returns", json::array({doc("returns", "return")}))[0], 1);
  // Spoils the chain on purpose: verify_bills can answer null below only if finish worked the
  // hashes out anew.
  exec("UPDATE bills SET hash = 'x', prev_hash = 'y'");
  exec("INSERT INTO sync_cursors (collection, synced_at_ms) VALUES ('bills', 9000)");
  // bills already stands at 9000, so the 4000 sent is ignored; items has no cursor yet and takes
  // 7000. A cursor moved back would make the next pull fetch again what is already here.
  ok_body(finish("uid-1", json::array({json::array({"bills", 4000}), json::array({"items", 7000})})));
  EXPECT_TRUE(ok_body(call("verify_bills")).is_null());
  EXPECT_EQ(cursor("bills"), 9000);
  EXPECT_EQ(cursor("items"), 7000);
  // No cursors at all still re-chains and marks it done.
  set("restore_state", "running");
  exec("UPDATE bills SET hash = 'x'");
  ok_body(finish("uid-1"));
  EXPECT_TRUE(ok_body(call("verify_bills")).is_null());
  EXPECT_EQ(setting("restore_state"), "done");
}

// --- the account gate ---------------------------------------------------------------

TEST_F(RestoreTest, ARestoreNeedsTheLinkedAccountAndRunsOnlyUntilDone) {
  const json customers = json::array({{{"id", "customer_P1_1"}, {"data", {{"name", "C"}}}}});
  const json suppliers = json::array({{{"id", "sup_P1_1"}, {"data", {{"name", "S"}}}}});
  struct Case {
    const char* account;
    const char* state;
    const char* restored;
    const char* finish_uid;
    const char* begin_and_apply;  // the refusal of begin and of a customers page
    const char* suppliers_page;   // "" when it applies
    const char* finished;
  };
  // The first case has no account, so every call is refused for that. The second is linked and
  // done: begin and a customers page are refused, a suppliers page is not, and finishing for uid-2
  // fails as another account.
  const Case cases[] = {
      {"", nullptr, nullptr, "uid-1", kNotLinked, kNotLinked, kNotLinked},
      {"uid-1", "done", "uid-1", "uid-2", kRestored, "", kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    set("account_uid", c.account);
    // A null state leaves both settings missing, as the fixture's constructor made them.
    if (c.state) set("restore_state", c.state), set("restore_uid", c.restored);
    const std::string before = test::fingerprint(conn());
    EXPECT_EQ(error_message(call("restore_begin")), c.begin_and_apply);
    EXPECT_EQ(error_message(apply("customers", customers)), c.begin_and_apply);
    EXPECT_EQ(error_message(finish(c.finish_uid)), c.finished);
    // The suppliers page is sent only when it is to be refused: where it applies it would write a
    // row, and the fingerprints below would differ.
    if (*c.suppliers_page) {
      EXPECT_EQ(error_message(apply("suppliers", suppliers)), c.suppliers_page);
    }
    EXPECT_EQ(test::fingerprint(conn()), before);
  }
}

TEST_F(RestoreTest, AfterTheRestoreSupplierPagesStillApplyAndKeepLocalChanges) {
  set("restore_state", "done");
  set("restore_uid", "uid-1");
  // is_synced 0 marks a local change that has not been uploaded; the page's version of that
  // supplier must not overwrite it.
  exec("INSERT INTO suppliers (cloud_id, name, phone, is_synced) VALUES ('sup_P1_2', 'Edited here', '111', 0)");
  const json page = json::array({{{"id", "sup_P1_1"}, {"data", {{"name", "Ravi Traders"}}}},
                                 {{"id", "sup_P1_2"}, {"data", {{"name", "From the phone"}, {"phone", "222"}}}}});
  // Neither document carries syncedAt, so the newest time stays 0.
  EXPECT_EQ(saved("suppliers", page)[2], 0);
  EXPECT_EQ(text("SELECT name FROM suppliers WHERE cloud_id = 'sup_P1_1'"), "Ravi Traders");
  EXPECT_EQ(text("SELECT name || '/' || phone FROM suppliers WHERE cloud_id = 'sup_P1_2'"), "Edited here/111");
}

TEST_F(RestoreTest, ARestoreLeftRunningRunsAgain) {
  ok_body(call("restore_begin"));
  const json page = json::array({{{"id", "customer_P1_1"}, {"data", {{"name", "C"}}}}});
  EXPECT_EQ(saved("customers", page)[0], 1);
  // A restore left running may begin again, and the page is saved again over its own row, which
  // keeps the count of customers at 1.
  ok_body(call("restore_begin"));
  EXPECT_EQ(saved("customers", page)[0], 1);
  EXPECT_EQ(count("SELECT count(*) FROM customers"), 1);
  // Done for another account: this one's restore runs.
  set("restore_state", "done");
  set("restore_uid", "uid-0");
  // Done is tied to the uid it was done for, uid-0 here, so the refusal does not apply to uid-1.
  ok_body(call("restore_begin"));
  EXPECT_EQ(setting("restore_state"), "running");
}

// --- documents skipped for their contents -----------------------------------------

TEST_F(RestoreTest, ACreditNoteWithATakenNumberIsSkippedAndLoggedAndThePageGoesOn) {
  // The sale and its return come first, because a credit note whose return is missing is kept
  // aside instead of being saved.
  EXPECT_EQ(saved("bills", json::array({doc("returns", "sale")}))[0], 1);
  EXPECT_EQ(saved("bill_returns", json::array({doc("returns", "return")}))[0], 1);
  // The note that gets skipped has the latest time, 300. The page answers 200, the newest of the
  // two it saved, so a skipped document does not push the time forward.
  const json notes = json::array({with(doc("returns", "note"), {{"syncedAt", 100}}),
                                  with(doc("returns", "noteSameNumber"), {{"syncedAt", 300}}),
                                  with(doc("returns", "noteOther"), {{"syncedAt", 200}})});
  EXPECT_EQ(saved("credit_notes", notes), (std::vector<int64_t>{2, 1, 200}));
  EXPECT_EQ(text("SELECT group_concat(cloud_id) FROM (SELECT cloud_id FROM credit_notes ORDER BY cloud_id)"),
            "cn_P1_1,cn_P1_3");
  EXPECT_NE(problems().find("cloud credit_notes/cn_P1_2 skipped"), std::string::npos) << problems();
  // A note skipped for its number is logged and not kept, unlike the one below that waits for its
  // return.
  EXPECT_EQ(count("SELECT count(*) FROM pull_kept"), 0);
  // One whose return is not here waits in the kept documents.
  const json orphan = {{"id", "cn_P1_9"}, {"data", {{"returnBillCloudId", "ret_P1_9"}, {"number", "CN-9"},
                                                    {"syncedAt", 150}}}};
  // Nothing was saved, so the newest time is 0 although the note carries 150; that time goes with
  // the kept document.
  EXPECT_EQ(saved("credit_notes", json::array({orphan})), (std::vector<int64_t>{0, 1, 0}));
  EXPECT_EQ(count("SELECT synced_at_ms FROM pull_kept WHERE cloud_id = 'cn_P1_9'"), 150);
}

// --- pull_missing ------------------------------------------------------------------

TEST_F(RestoreTest, MissingReferencesAreNamedOnceInOrderOfFirstMention) {
  json bills = json::array();
  // Ten bills name the same missing customer; the answer names it once.
  for (int i = 0; i < 10; ++i)
    bills.push_back({{"id", "bill_P1_" + std::to_string(i)}, {"data", {{"customerCloudId", "customer_P1_5"}}}});
  EXPECT_EQ(missing("bills", bills), json::parse(R"([["customers","customer_P1_5"]])"));

  customer("customer_P1_1");
  item("item_P1_gone", 0);
  // An item marked deleted still has its row, so a reference to it is not missing.
  exec("UPDATE items SET is_deleted = 1 WHERE cloud_id = 'item_P1_gone'");
  // Ids are trimmed before they are compared, so customer_P1_1 is found and the second item_P1_7
  // is a repeat. The 3 and the line without productCloudId name nothing, while the number 42
  // becomes the text "42".
  const json lines = {{"id", "bill_P1_20"},
                      {"data", {{"customerCloudId", " customer_P1_1 "},
                                {"lines", json::array({{{"productCloudId", "item_P1_7"}}, 3, {{"productCloudId", 42}},
                                                       {{"productCloudId", "  item_P1_7\t"}},
                                                       {{"productCloudId", "item_P1_gone"}}, {{"other", 1}}})}}}};
  EXPECT_EQ(missing("bills", json::array({lines})), json::parse(R"([["items","item_P1_7"],["items","42"]])"));
}

TEST_F(RestoreTest, MissingReferencesFollowTheTableOfEachKind) {
  struct Case {
    const char* kind;
    json data;
    const char* want;
  };
  // The order comes from the kind and not the document: a supplier payment names its supplier
  // before its purchase. A customerId number and an empty cloud id name nothing, purchase lines
  // count only as an array, a credit note's customer is left out, and kinds are matched by exact
  // case.
  const Case cases[] = {
      {"bills", {{"customerId", 7}, {"customerCloudId", ""}}, "[]"},
      {"purchases", {{"supplierCloudId", "sup_1"}, {"lines", {{"itemCloudId", "item_1"}}}}, R"([["suppliers","sup_1"]])"},
      {"purchases", {{"supplierCloudId", "sup_1"}, {"lines", json::array({{{"itemCloudId", "item_1"}}})}},
       R"([["suppliers","sup_1"],["items","item_1"]])"},
      {"supplier_payments", {{"purchaseCloudId", "pur_1"}, {"supplierCloudId", "sup_1"}},
       R"([["suppliers","sup_1"],["purchases","pur_1"]])"},
      {"transactions", {{"customerCloudId", "c_1"}}, R"([["customers","c_1"]])"},
      {"stock_events", {{"itemCloudId", "item_1"}}, R"([["items","item_1"]])"},
      {"bill_returns", {{"customerCloudId", "c_1"}, {"returnOfCloudId", "bill_1"}},
       R"([["bills","bill_1"],["customers","c_1"]])"},
      {"credit_notes", {{"returnBillCloudId", "ret_1"}, {"customerCloudId", "c_1"}}, R"([["bill_returns","ret_1"]])"},
      {"loyalty_coupon_uses", {{"couponCloudId", "cp_1"}, {"customerCloudId", "c_1"}},
       R"([["customers","c_1"],["loyalty_coupons","cp_1"]])"},
      {"loyalty_txns", {{"customerCloudId", "c_1"}}, R"([["customers","c_1"]])"},
      {"customers", {{"customerCloudId", "c_1"}}, "[]"},
      {"deleted_txns", {{"customerCloudId", "c_1"}}, "[]"},
      {"loyalty_config", {{"customerCloudId", "c_1"}}, "[]"},
      {"Bills", {{"customerCloudId", "c_1"}}, "[]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(missing(c.kind, json::array({{{"id", "d"}, {"data", c.data}}})), json::parse(c.want)) << c.kind;
  EXPECT_EQ(missing("bills", json::array()), json::array());
  // Once stored, they are no longer named: a return as a bill, a coupon as a coupon.
  exec("INSERT INTO bills (cloud_id, timestamp, subtotal_paise, total_paise, payment_mode, kind) VALUES "
       "('ret_1', 1, 0, 0, 'CASH', 'return')");
  exec("INSERT INTO coupons (code, kind, cloud_id) VALUES ('DIWALI', 'flat', 'cp_1')");
  customer("c_1");
  // The return is stored as a row of bills, and that row answers for a reference to bill_returns.
  EXPECT_EQ(missing("credit_notes", json::array({{{"id", "d"}, {"data", {{"returnBillCloudId", "ret_1"}}}}})),
            json::array());
  EXPECT_EQ(missing("loyalty_coupon_uses",
                    json::array({{{"id", "d"}, {"data", {{"couponCloudId", "cp_1"}, {"customerCloudId", "c_1"}}}}})),
            json::array());
}

TEST(LoyaltyDocRefs, NameTheCustomerThenTheCoupon) {
  const json data = {{"customerCloudId", " c_1 "}, {"couponCloudId", "cp_1"}};
  // These kinds give only the customer, even though the data also names a coupon.
  for (const char* kind : {"loyalty_txns", "loyalty_members", "loyalty_coupons"})
    EXPECT_EQ(loyalty_doc_refs(kind, data), (std::vector<LoyaltyDocRef>{{"customers", CloudTable::Customers, "c_1"}}))
        << kind;
  EXPECT_EQ(loyalty_doc_refs("loyalty_coupon_uses", data),
            (std::vector<LoyaltyDocRef>{{"customers", CloudTable::Customers, "c_1"},
                                        {"loyalty_coupons", CloudTable::Coupons, "cp_1"}}));
  // Kinds without references and data without ids both give an empty list, not an error.
  for (const char* kind : {"loyalty_config", "loyalty_deleted", "bills"}) EXPECT_TRUE(loyalty_doc_refs(kind, data).empty());
  EXPECT_TRUE(loyalty_doc_refs("loyalty_coupon_uses", json::object()).empty());
}

}  // namespace
}  // namespace tv
