/*
 * Runs the khata commands against a test database with the clock held still, and checks both the
 * answer and the rows left behind. A change is followed through the entry itself, the customer's
 * balance and paid total, the audit log, the sync outbox and, for removed entries, the tombstones.
 * A TAKE raises the balance and a GIVE lowers it while raising the paid total. Tests that insert
 * rows by SQL bypass the commands, so they set the customer's stored balance themselves where it
 * matters.
 */
#include <gtest/gtest.h>

#include "base/dates.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

constexpr int64_t kLedgerNow = 1'710'000'000'000;  // 9 Mar 2024

// Gives each test one customer, Asha, with a zero balance, and keeps her id for the helpers. The
// entry times the tests expect are exact because the clock stands at kLedgerNow.
class KhataLedger : public test::CommandTest {
 protected:
  void SetUp() override {
    platform::set_test_clock([] { return kLedgerNow; });
    set("device_code", "A2");
    set("install_id", "pc42");
    exec("INSERT INTO customers (name, phone) VALUES ('Asha', '9876543210')");
    // Read straight after the insert, while Asha is the customer with the highest id.
    id = count("SELECT MAX(id) FROM customers");
  }
  // An empty function takes the fixed time away again, so that it does not reach past this
  // fixture's tests.
  void TearDown() override { platform::set_test_clock({}); }

  // Builds the arguments without sending them, for tests that change a field first or expect a
  // refusal. Without a time the timestamp key is left out altogether, and the command then dates
  // the entry by the clock.
  json entry(const std::string& kind, int64_t amount, const std::string& note = "", const std::string& mode = "",
             std::optional<int64_t> at = std::nullopt) {
    json e{{"customerId", id}, {"kind", kind}, {"amountPaise", amount}, {"note", note}, {"mode", mode}};
    if (at) e["timestamp"] = *at;
    return {{"entry", e}};
  }
  Reply add(const std::string& kind, int64_t amount, const std::string& note = "", const std::string& mode = "",
            std::optional<int64_t> at = std::nullopt) {
    return call("add_ledger_entry", entry(kind, amount, note, mode, at));
  }
  // Newest means last recorded, not latest dated: a back-dated entry still has the highest id.
  int64_t newest_id() { return count("SELECT MAX(id) FROM udhaar_transactions"); }
  // Balance first, then the paid total, as in "30000 20000" after 50000 of credit and 20000 paid.
  std::string balances() { return text("SELECT udhaar_paise || ' ' || paid_paise FROM customers WHERE id = " + std::to_string(id)); }
  int64_t id = 0;
};

TEST_F(KhataLedger, PaymentWritesEntryBalanceAuditAndOneOutboxRow) {
  // A note of blanks counts as no note, so the standard text is stored with the payment mode after
  // it.
  auto l = test::ok_body(add("GIVE", 20000, "  ", "UPI"));
  const int64_t e = newest_id();
  EXPECT_EQ(text("SELECT note || '|' || cloud_id || '|' || timestamp || '|' || device_id || '|' || updated_at "
                 "FROM udhaar_transactions"),
            "Payment received (UPI)|txn_A2_" + std::to_string(e) + "|" + std::to_string(kLedgerNow) + "|pc42|" +
                std::to_string(kLedgerNow));
  // A payment with nothing owed is accepted and leaves an advance: 0 - 20000 is -20000, while the
  // paid total rises to 20000.
  EXPECT_EQ(balances(), "-20000 20000");
  EXPECT_EQ(count("SELECT last_visit FROM customers"), kLedgerNow);
  EXPECT_EQ(text("SELECT action || ' ' || entity || ' ' || entity_id || ' ' || detail_json || ' ' || device_id "
                 "FROM audit_log"),
            "udhaar.payment customer " + std::to_string(id) + " {\"amount\":20000} pc42");
  // The whole outbox is joined into one text, so a second row of any entity would fail this.
  EXPECT_EQ(text("SELECT group_concat(entity || ' ' || entity_id) FROM sync_outbox"), "txn " + std::to_string(e));
  EXPECT_EQ(l["customer"]["balancePaise"], -20000);
  EXPECT_EQ(l["entries"][0]["note"], "Payment received (UPI)");
  EXPECT_EQ(l["lastPaidAt"], kLedgerNow);

  expect_nothing_kept("add_ledger_entry", entry("TAKE", 500), "audit_log");
}

// A start that registered no writer of the bills' dues refuses the khata's
// changes: none of them is kept with its bills' dues left behind.
TEST_F(KhataLedger, WithoutTheBillDuesStateAChangeIsRefusedAndKeepsNothing) {
  States bare;
  bare.put(t.db);
  bare.put(session);
  // A second harness over the same database: the counts below read the very tables the refused
  // command would have written.
  test::Harness without{bare};
  const Reply r = without.call("add_ledger_entry", entry("TAKE", 500));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("bill_dues"), std::string::npos) << r.json;
  EXPECT_EQ(count("SELECT count(*) FROM udhaar_transactions"), 0);
  EXPECT_EQ(balances(), "0 0");
}

// The answer holds the newest page; a payment dated before all of it still
// comes back in it, with the page's balances, so the screen finds what it saved.
TEST_F(KhataLedger, AnOldDatedEntryIsInTheAnswerPastTheNewestPage) {
  // 150 credits of 100 paise, one millisecond apart, starting a day before the clock.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
       "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) SELECT " + std::to_string(id) +
       ", 100, 'TAKE', " + std::to_string(kLedgerNow - 86'400'000) + " + i FROM n");
  // The inserts bypassed the balance, so it is set to their sum, 150 x 100 = 15000; otherwise the
  // difference would appear as an opening balance.
  exec("UPDATE customers SET udhaar_paise = 15000 WHERE id = " + std::to_string(id));
  auto page = test::ok_body(add("GIVE", 500));
  // The ledger now has 151 entries, and the answer stops at the newest 100.
  EXPECT_EQ(page["entries"].size(), 100u);
  EXPECT_EQ(page["entries"][0]["id"], newest_id());
  auto old = test::ok_body(add("GIVE", 700, "", "", kLedgerNow - 10 * 86'400'000));
  const auto& entries = old["entries"];
  ASSERT_EQ(entries.size(), 152u) << "back to the old date: every entry since";
  EXPECT_EQ(entries.back()["id"], newest_id());
  // Entries come newest first, so the last one is the oldest, and its balance is the opening less
  // this payment of 700.
  EXPECT_EQ(entries.back()["balanceAfterPaise"], old["openingPaise"].get<int64_t>() - 700);
  // The back-dated payment lowers the balance after every later entry too, so the newest line
  // shows 13800.
  EXPECT_EQ(entries[0]["balanceAfterPaise"], 15000 - 500 - 700);
}

TEST_F(KhataLedger, APaymentCancelsTheCustomersQueuedReminders) {
  exec("INSERT INTO customers (name, phone) VALUES ('Ravi', '9876500000')");
  const std::string asha = std::to_string(id), ravi = std::to_string(id + 1);
  // Every message carries the same phone number, Ravi's included. His reminder staying queued
  // below shows that the customer id decides which ones are cancelled, not the number.
  auto queue = [&](const std::string& customer, const std::string& kind, const std::string& status) {
    exec("INSERT INTO wa_messages (channel, to_phone, customer_id, kind, body, status, created_at) VALUES "
         "('linked', '919876543210', " + customer + ", '" + kind + "', 'Your pending balance is 77', '" + status +
         "', 1)");
  };
  queue(asha, "reminder", "queued");
  queue(asha, "reminder", "sending");  // may already be out
  queue(asha, "reminder", "sent");
  queue(asha, "receipt", "queued");
  queue(ravi, "reminder", "queued");
  auto states = [&] {
    return text("SELECT group_concat(status || '/' || last_error, ', ') FROM (SELECT * FROM wa_messages ORDER BY id)");
  };
  // Each pair is the status and the error text, in the order queued; nothing follows the slash
  // while there is no error.
  const std::string untouched = "queued/, sending/, sent/, queued/, queued/";

  ASSERT_TRUE(add("TAKE", 500).ok);
  EXPECT_EQ(states(), untouched) << "more udhaar leaves the reminder true";
  ASSERT_TRUE(add("GIVE", 7700).ok);
  // Only the first row is changed: it alone is Asha's, a reminder and still queued. The others
  // each differ in one of these points.
  EXPECT_EQ(states(), "cancelled/the customer paid after this reminder was queued, sending/, sent/, queued/, queued/");
  // The reason is also given by the queue command, not just kept in the table.
  const json row = test::ok_body(call("wa_queue", {{"status", "cancelled"}, {"limit", 10}}));
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0]["lastError"], "the customer paid after this reminder was queued");
}

// The note is trimmed, and a payment gets its mode in brackets. A mode in another letter case
// ("cash") or an empty one adds nothing, and credit ignores the mode.
TEST_F(KhataLedger, NotesFollowKindAndMode) {
  struct Case { const char* kind; const char* note; const char* mode; const char* stored; };
  for (const auto& c : std::initializer_list<Case>{
           {"GIVE", "", "cash", "Payment received"},
           {"GIVE", " advance ", "UPI", "advance (UPI)"},
           {"GIVE", "", "OTHER", "Payment received (Other)"},
           {"GIVE", "part", "", "part"},
           {"TAKE", "  ", "UPI", "Udhaar given"},
           {"TAKE", " rice ", "CASH", "rice"},
       }) {
    // All six entries have the same time, so finding the new one first also shows that the higher
    // id leads among equal times.
    auto l = test::ok_body(add(c.kind, 100, c.note, c.mode));
    EXPECT_EQ(l["entries"][0]["note"], c.stored) << c.kind << " '" << c.note << "' " << c.mode;
  }
}

TEST_F(KhataLedger, RefusalsWriteNothing) {
  // The bill number on the entry is enough to make it a billed one; no bill 12 is inserted here.
  exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, bill_id) VALUES (" +
       std::to_string(id) + ", 700, 'TAKE', 1, 12)");
  const int64_t billed = newest_id();
  exec("INSERT INTO customers (name, is_deleted) VALUES ('Gone (Deleted)', 1)");
  const int64_t gone = count("SELECT MAX(id) FROM customers");
  const std::string before = test::fingerprint(conn());
  struct Case { json args; const char* command; const char* message; };
  // A customer marked deleted is answered like one that does not exist.
  json to_gone = entry("TAKE", 100);
  to_gone["entry"]["customerId"] = gone;
  // The bounds are tried one step outside: 0 and 1'000'000'001 paise, and 60'001 ms ahead of the
  // clock. Lower case "give" is refused as input, although stored rows are read in any letter
  // case.
  for (const auto& c : std::initializer_list<Case>{
           {entry("give", 100), "add_ledger_entry", "unknown entry type"},
           {entry("CREDIT", 100), "add_ledger_entry", "unknown entry type"},
           {entry("TAKE", 0), "add_ledger_entry", "enter an amount above zero"},
           {entry("GIVE", -5), "add_ledger_entry", "enter an amount above zero"},
           {entry("TAKE", 1'000'000'001), "add_ledger_entry", "enter an amount above zero"},
           {entry("TAKE", 100, "", "", kLedgerNow + 60'001), "add_ledger_entry", "pick a date up to today"},
           {entry("TAKE", 100, "", "", 0), "add_ledger_entry", "pick a date up to today"},
           {to_gone, "add_ledger_entry", "not found"},
           {{{"id", billed}, {"amountPaise", 100}, {"note", ""}, {"timestamp", kLedgerNow}}, "edit_ledger_entry",
            "this entry belongs to a bill; change the bill instead"},
           {{{"id", billed}}, "delete_ledger_entry", "this entry belongs to a bill; change the bill instead"},
           {{{"id", 9999}}, "delete_ledger_entry", "not found"},
       })
    EXPECT_EQ(test::error_message(call(c.command, c.args)), c.message) << c.args.dump();
  // Compared once after all the refusals, so a write by any one of them shows up here.
  EXPECT_EQ(test::fingerprint(conn()), before);

  EXPECT_TRUE(add("TAKE", 1'000'000'000, "", "", kLedgerNow + 60'000).ok) << "a minute ahead and one crore pass";
}

// An edit or a delete first undoes what the entry did to the balance and the paid total, by its
// sign, and an edit then applies the new amount.
TEST_F(KhataLedger, EditAndDeleteMoveTheBalanceByTheSignRule) {
  ASSERT_TRUE(add("TAKE", 50000).ok);
  ASSERT_TRUE(add("GIVE", 20000).ok);
  const int64_t give = newest_id();
  EXPECT_EQ(balances(), "30000 20000");
  auto l = test::ok_body(call("edit_ledger_entry", {{"id", give}, {"amountPaise", 25000}, {"note", "   "},
                                                    {"timestamp", kLedgerNow - kDayMs}}));
  // The payment grew from 20000 to 25000: the balance goes 30000 + 20000 - 25000 = 25000 and the
  // paid total becomes 25000.
  EXPECT_EQ(balances(), "25000 25000");
  EXPECT_EQ(l["entries"][1]["id"], give) << "dated a day back, it is no longer the newest line";
  EXPECT_EQ(l["entries"][1]["note"], "") << "blanks edit to an empty note";
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'udhaar.edit'"), R"({"from":20000,"to":25000})");
  // One row from adding the entry and another from editing it; the second change does not replace
  // the first.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'txn' AND entity_id = " + std::to_string(give)), 2);

  // Entries from the phone app: any letter case counts; an unknown kind moves nothing.
  exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, cloud_id, bill_id) VALUES (" +
       std::to_string(id) + ", 10000, 'credit', 5, 'txn_P1_9', 0), (" + std::to_string(id) +
       ", 777, 'ADJUST', 6, '', NULL)");
  // Two rows went in together, so the credit row is the id just below this one.
  const int64_t adjust = newest_id();
  // Its bill id of 0 counts as no bill, so the delete is allowed. The SQL insert never touched the
  // balance, hence undoing the 10000 moves it from 25000 to 35000, and the paid total from 25000
  // to 15000.
  ASSERT_TRUE(call("delete_ledger_entry", {{"id", adjust - 1}}).ok);
  EXPECT_EQ(balances(), "35000 15000");
  EXPECT_EQ(text("SELECT cloud_id || ' ' || at || ' ' || is_synced FROM txn_tombstones"),
            "txn_P1_9 " + std::to_string(kLedgerNow) + " 0");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'udhaar.delete'"), R"({"amount":10000,"kind":"CREDIT"})");
  // ADJUST has no sign, so deleting it leaves both figures alone.
  ASSERT_TRUE(call("delete_ledger_entry", {{"id", adjust}}).ok);
  EXPECT_EQ(balances(), "35000 15000");
  EXPECT_EQ(count("SELECT COUNT(*) FROM txn_tombstones"), 1) << "an empty cloud id leaves no tombstone";
  // Neither deleted entry has a row in the outbox; what tells of the first one's removal is its
  // tombstone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity_id >= " + std::to_string(adjust - 1)), 0);
  expect_nothing_kept("delete_ledger_entry", {{"id", give}}, "audit_log");
}

TEST_F(KhataLedger, ABackDatedPaymentIsTheEntryWithTheHighestId) {
  // Starts from a visit time that neither entry has, so the final check can only pass if recording
  // an entry set it.
  exec("UPDATE customers SET last_visit = 5");
  ASSERT_TRUE(add("TAKE", 90000, "", "", kLedgerNow - kDayMs).ok);
  // Dated six days before the credit but recorded after it, so the order by date and the order by
  // id disagree.
  auto l = test::ok_body(add("GIVE", 30000, "", "CASH", kLedgerNow - 7 * kDayMs));
  int64_t highest = 0;
  json named;
  // Searches by id because the position in the list follows the dates.
  for (const auto& e : l["entries"])
    if (e["id"].get<int64_t>() > highest) highest = e["id"], named = e;
  EXPECT_EQ(highest, newest_id());
  EXPECT_EQ(named["timestamp"], kLedgerNow - 7 * kDayMs);
  EXPECT_EQ(named["note"], "Payment received (Cash)");
  EXPECT_NE(l["entries"][0]["id"], highest) << "the newest-dated line is another entry";
  EXPECT_EQ(count("SELECT last_visit FROM customers"), kLedgerNow) << "the visit is the recording time";
}

TEST_F(KhataLedger, StatementOfTheMarchExample) {
  // Equal to what the four entries add up to, 50000 - 50000 + 100000 - 30000, which makes the
  // opening balance 0.
  exec("UPDATE customers SET udhaar_paise = 70000");
  const int64_t mar1 = 1'709'251'200'000;  // 1 Mar 2024 00:00 UTC
  for (auto [day, kind, amount] : {std::tuple{0, "TAKE", 50000}, {4, "GIVE", 50000}, {9, "TAKE", 100000},
                                   {19, "give", 30000}})
    exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) VALUES (" + std::to_string(id) +
         ", " + std::to_string(amount) + ", '" + kind + "', " + std::to_string(mar1 + day * kDayMs) + ")");
  auto l = test::ok_body(call("customer_ledger", {{"id", id}}));
  EXPECT_EQ(l["openingPaise"], 0);
  // The payment on day 4 brought the balance to zero, so the present due starts with the next
  // credit, on day 9.
  EXPECT_EQ(l["dueSince"], mar1 + 9 * kDayMs);
  EXPECT_EQ(l["lastPaidAt"], mar1 + 19 * kDayMs);
  // Two payments, on days 4 and 19, leave one gap of 15 days.
  EXPECT_EQ(l["paysEveryDays"], 15);
  std::vector<int64_t> after;
  for (const auto& e : l["entries"]) after.push_back(e["balanceAfterPaise"]);
  EXPECT_EQ(after, (std::vector<int64_t>{70000, 100000, 0, 50000})) << "newest first";
  // Stored as "give" and answered in capitals.
  EXPECT_EQ(l["entries"][0]["kind"], "GIVE");

  exec("UPDATE customers SET udhaar_paise = 90000");  // a balance from elsewhere shows as the opening
  auto opened = test::ok_body(call("customer_ledger", {{"id", id}}));
  // The opening is the stored balance less the entries: 90000 - 70000 = 20000. With it the day 4
  // payment leaves 20000 and not zero, so the due goes back to the first entry.
  EXPECT_EQ(opened["openingPaise"], 20000);
  EXPECT_EQ(opened["dueSince"], mar1) << "the balance never stood at zero";
  EXPECT_EQ(test::body(call("customer_ledger", {{"id", 999}}))["code"], "not_found");
}

TEST_F(KhataLedger, CleanUpFoldsOldEntriesIntoOneCarry) {
  exec("UPDATE customers SET udhaar_paise = 60000");
  for (auto [day, kind, amount] : {std::tuple{1, "TAKE", 50000}, {2, "GIVE", 20000}, {10, "TAKE", 30000}}) {
    ASSERT_TRUE(test::ok_body(call("add_ledger_entry", entry(kind, amount)))["customer"].is_object());
    // Moves the entry just added to days 1, 2 and 10 after the epoch, which puts two before the
    // day 5 cutoff and one after it.
    exec("UPDATE udhaar_transactions SET timestamp = " + std::to_string(day * kDayMs) + " WHERE id = " +
         std::to_string(newest_id()));
  }
  // The three adds moved the balance on from 60000 to 120000; it is put back to what the entries
  // add up to.
  exec("UPDATE customers SET udhaar_paise = 60000, paid_paise = 0");
  // The first number counts the entries before the cutoff, the second those among them that belong
  // to a bill.
  EXPECT_EQ(test::ok_body(call("ledger_count_before", {{"customerId", id}, {"cutoff", 5 * kDayMs}})), json::array({2, 0}));
  // The caller sends the count it was shown as expected, and the clean-up goes ahead only if that
  // still holds.
  auto args = [&](int64_t expected) {
    return json{{"customerId", id}, {"cutoff", 5 * kDayMs}, {"expected", expected}, {"carryNote", "Carried forward"}};
  };
  // A manager may read the count but not delete; the owner may do both.
  act_as(perms_preset_manager());
  const std::string before = test::fingerprint(conn());
  EXPECT_EQ(test::error_message(call("clean_ledger", args(2))), "not allowed for you: deleting old entries. Ask the owner");
  EXPECT_EQ(test::fingerprint(conn()), before);
  act_as(perms_preset_owner());
  EXPECT_EQ(test::error_message(call("clean_ledger", args(3))), "the entries changed meanwhile; look again");
  EXPECT_EQ(test::fingerprint(conn()), before);
  expect_nothing_kept("clean_ledger", args(2), "audit_log");

  const int64_t outbox_before = count("SELECT COUNT(*) FROM sync_outbox");
  auto l = test::ok_body(call("clean_ledger", args(2)));
  // The carry is 50000 - 20000 = 30000, still owed and so a TAKE. It is dated one millisecond
  // before the cutoff, which keeps it ahead of every entry that stays.
  EXPECT_EQ(text("SELECT group_concat(type || ' ' || amount_paise || ' ' || timestamp || ' ' || note, '; ') FROM "
                 "(SELECT * FROM udhaar_transactions ORDER BY timestamp, id)"),
            "TAKE 30000 " + std::to_string(5 * kDayMs - 1) + " Carried forward; TAKE 30000 " +
                std::to_string(10 * kDayMs) + " Udhaar given");
  EXPECT_EQ(l["customer"]["balancePaise"], 60000) << "the balance stays as stored";
  EXPECT_EQ(l["openingPaise"], 0);
  // Both folded entries were added by the command and so had cloud ids; each leaves a tombstone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM txn_tombstones"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'txn' AND entity_id NOT IN "
                  "(SELECT id FROM udhaar_transactions)"),
            0)
      << "the folded entries' queued rows are gone";
  // The two folded entries' rows go and the carry's own row comes.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), outbox_before - 2 + 1);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'udhaar.cleanup'"),
            R"({"carry":30000,"cutoff":432000000,"deleted":2})");

  // Nothing before the cutoff: the statement, and no audit row.
  const int64_t audits = count("SELECT COUNT(*) FROM audit_log");
  EXPECT_TRUE(call("clean_ledger", json{{"customerId", id}, {"cutoff", 1}, {"expected", 0}, {"carryNote", ""}}).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), audits);
}

TEST_F(KhataLedger, ANegativeCarryIsAGive) {
  // The entry dated at the cutoff stays; a payment typed "credit" counts.
  for (auto [day, kind, amount] : {std::tuple{1, "TAKE", 500}, {2, "credit", 800}, {5, "TAKE", 100}})
    exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) VALUES (" + std::to_string(id) +
         ", " + std::to_string(amount) + ", '" + kind + "', " + std::to_string(day * kDayMs) + ")");
  exec("UPDATE customers SET udhaar_paise = -200");
  exec("UPDATE udhaar_transactions SET bill_id = 12 WHERE amount_paise = 500");  // folded like any other
  EXPECT_EQ(test::ok_body(call("ledger_count_before", {{"customerId", id}, {"cutoff", 5 * kDayMs}})), json::array({2, 1}));
  auto l = test::ok_body(call("clean_ledger", {{"customerId", id}, {"cutoff", 5 * kDayMs}, {"expected", 2}, {"carryNote", "c/f"}}));
  // The amount is stored without a sign, so a carry of -300 becomes a GIVE of 300. The credit
  // covers all of bill 12, and no part is left to name it.
  EXPECT_EQ(text("SELECT type || ' ' || amount_paise FROM udhaar_transactions WHERE timestamp < " + std::to_string(5 * kDayMs)),
            "GIVE 300");
  EXPECT_EQ(l["customer"]["balancePaise"], -200);
}

// What each old bill still owes is carried by an entry naming the bill, in
// the old entries' order, so a recount finds the same dues; what no entry
// explains is the oldest part, and the parts add up to the carry.
TEST_F(KhataLedger, TheCarryKeepsWhatEachOldBillOwes) {
  // A negative amount here stands for a payment; the row itself gets the positive amount and the
  // type GIVE.
  for (auto [day, amount, bill] : {std::tuple{1, 50000, "12"}, {2, 20000, "NULL"}, {3, 40000, "13"}, {4, -30000, "NULL"},
                                   {10, 10000, "NULL"}})
    exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, bill_id) VALUES (" +
         std::to_string(id) + ", " + std::to_string(std::abs(amount)) + ", '" + (amount > 0 ? "TAKE" : "GIVE") +
         "', " + std::to_string(day * kDayMs) + ", " + bill + ")");
  exec("UPDATE customers SET udhaar_paise = 125000");  // 5,000 more than the entries say
  test::ok_body(call("clean_ledger", {{"customerId", id}, {"cutoff", 5 * kDayMs}, {"expected", 4}, {"carryNote", "c/f"}}));
  // The carry is 125000 less the 10000 that stays, 115000. The old entries explain 80000 of it,
  // leaving 35000 as the oldest part. The payment of 30000 is set against that part first and
  // leaves 5000, so both bills and the loose credit are carried in full: 5000 + 50000 + 20000 +
  // 40000 = 115000.
  EXPECT_EQ(text("SELECT group_concat(type || ' ' || amount_paise || ' ' || COALESCE(bill_id, '-') || ' ' || note, "
                 "'; ') FROM (SELECT * FROM udhaar_transactions WHERE timestamp = " + std::to_string(5 * kDayMs - 1) +
                 " ORDER BY id)"),
            "TAKE 5000 - c/f; TAKE 50000 12 c/f; TAKE 20000 - c/f; TAKE 40000 13 c/f");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'udhaar.cleanup'"),
            R"({"carry":115000,"cutoff":432000000,"deleted":4})");
  EXPECT_EQ(balances(), "125000 0");

  // Credit of no bill and a balance above the entries: still one carry.
  exec("INSERT INTO customers (name, phone, udhaar_paise) VALUES ('Ravi', '9876543211', 70000)");
  const int64_t ravi_id = count("SELECT MAX(id) FROM customers");
  const std::string ravi = std::to_string(ravi_id);
  exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) VALUES (" + ravi + ", 50000, "
       "'TAKE', " + std::to_string(kDayMs) + ")");
  // The 20000 that no entry explains and the 50000 of credit both name no bill, so they become a
  // single TAKE of 70000.
  test::ok_body(call("clean_ledger", {{"customerId", ravi_id}, {"cutoff", 5 * kDayMs}, {"expected", 1}, {"carryNote", "c/f"}}));
  EXPECT_EQ(text("SELECT group_concat(type || ' ' || amount_paise, '; ') FROM udhaar_transactions WHERE customer_id = " +
                 ravi),
            "TAKE 70000");
}

TEST_F(KhataLedger, ACashierIsRefusedTheKhata) {
  // Recorded before the role changes, so the edit and delete below name an entry that exists and
  // are refused for the role alone.
  ASSERT_TRUE(add("TAKE", 500).ok);
  act_as(perms_preset_cashier());
  const std::string before = test::fingerprint(conn());
  // Reading is refused with the same message as changing, so a cashier learns no balance from
  // these commands.
  for (const auto& [command, args] : std::initializer_list<std::pair<const char*, json>>{
           {"customer_ledger", {{"id", id}}},
           {"khata_book", {{"filter", {{"query", ""}, {"filter", ""}, {"sort", ""}}}}},
           {"mark_reminded", {{"customerId", id}}},
           {"ledger_count_before", {{"customerId", id}, {"cutoff", kLedgerNow}}},
           {"add_ledger_entry", entry("GIVE", 100)},
           {"edit_ledger_entry", {{"id", newest_id()}, {"amountPaise", 1}, {"note", ""}, {"timestamp", kLedgerNow}}},
           {"delete_ledger_entry", {{"id", newest_id()}}},
       })
    EXPECT_EQ(test::error_message(call(command, args)), "not allowed for you: udhaar. Ask the owner") << command;
  EXPECT_EQ(test::fingerprint(conn()), before);
}

}  // namespace
}  // namespace tv
