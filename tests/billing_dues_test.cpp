// What each bill still owes once its customer's khata moves: payments,
// returns and an advance are set against the oldest bills first.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "billing/dues.h"
#include "billing_fixture.h"
#include "khata/customers.h"
#include "platform/clock.h"

namespace tv {
namespace {

using test::json;

// The settlement the khata screen's ageing also computes, case by case.
TEST(DueSettlement, RepeatsTheKhataScreensAgeingForEveryCase) {
  // The cases are read from the source tree, so the test doesn't depend on the directory it is
  // started from.
  std::ifstream f(std::string(TAVRELON_SOURCE_DIR) + "/tests/data/dues-cases.json");
  const json all = json::parse(f);
  // An empty or cut-off case file would otherwise pass without checking anything, since the loop
  // below would have little or nothing to run.
  ASSERT_GE(all.at("cases").size(), 8u);
  for (const json& c : all.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    std::vector<DueLine> lines;
    // A null billId becomes an empty optional, which marks a khata entry that belongs to no bill.
    // Entries keep the order of the case file, because open_credits is given them as a sequence.
    for (const json& e : c.at("entries"))
      lines.push_back({.entry_id = e.at("id"), .kind = e.at("kind"), .amount_paise = e.at("amountPaise"),
                       .bill_id = e.at("billId").is_null() ? std::nullopt : std::optional<int64_t>(e.at("billId"))});
    const int64_t balance = c.at("balancePaise");
    json open = json::array();
    int64_t owed = 0;
    // Both the order of the open credits and their pending amounts are compared, since the JSON
    // arrays must match element by element.
    for (const OpenCredit& o : open_credits(balance, lines)) {
      open.push_back({{"id", o.entry_id}, {"pendingPaise", o.pending_paise}});
      owed += o.pending_paise;
    }
    EXPECT_EQ(open, c.at("open"));
    // A negative balance is an advance and counts as 0 here. What remains is the part of the
    // balance that no open entry accounts for: a balance of 500 with 300 pending leaves 200
    // unexplained.
    EXPECT_EQ(std::max<int64_t>(balance, 0) - owed, c.at("unexplainedPaise").get<int64_t>());
  }
}

// The helpers below act on one current customer, held in asha and cloud_id, so new_customer must
// run before any of them. Amounts are in paise, except in the cloud documents, which carry rupees.
class BillDues : public test::BillingDb {
 protected:
  void SetUp() override {
    BillingDb::SetUp();
    // The cloud download's gate: this PC is linked and restored.
    set("account_uid", "uid-1");
    set("restore_state", "done");
    set("restore_uid", "uid-1");
    set("device_code", "C2");
    // Each reading moves the clock on by one second, so moves stamped from it get different times
    // and their order by date is fixed. Reading the clock in a test is therefore a step of its
    // own.
    platform::set_test_clock([this] { return clock += 1'000; });
  }
  // The clock function holds a pointer to this fixture and must be taken out before the fixture is
  // gone.
  void TearDown() override { platform::set_test_clock({}); }
  // Each case has a customer of its own.
  void new_customer(size_t n) {
    // From here on the helpers write to and read from the new customer; the rows of the earlier
    // ones stay in the database but no longer count in due sums.
    asha = customer("Asha " + std::to_string(n));
    cloud_id = "customer_C2_c" + std::to_string(n);
    // The cloud id is written by hand so that documents built by entry_doc, which name the
    // customer by customerCloudId, find this row.
    exec("UPDATE customers SET cloud_id = '" + cloud_id + "' WHERE id = " + std::to_string(asha));
  }

  // A bill of `total` paise with `paid_now` of it paid at the counter and the
  // rest on udhaar.
  int64_t udhaar_bill(int64_t total, int64_t paid_now = 0, int64_t prev_due = 0) {
    // One line of quantity 2 at half the total, so that a return of quantity 1 gives back exactly
    // half the bill. The total must be even, or the two halves would not add up to it.
    json d = draft(json::array({line(0, "Kurta", total / 2, 2, total)}), "UDHAAR");
    d["customerId"] = asha;
    d["extra"]["paidNowPaise"] = paid_now;
    d["extra"]["prevDuePaise"] = prev_due;
    return test::ok_body(save(d))["id"].get<int64_t>();
  }
  // Paid in full at the counter, so the bill itself adds nothing to the khata; a prev_due above 0
  // is old due collected along with it.
  int64_t cash_bill(int64_t total, int64_t prev_due = 0) {
    json d = draft(json::array({line(0, "Dupatta", total, 1, total)}));
    d["customerId"] = asha;
    d["extra"]["prevDuePaise"] = prev_due;
    return test::ok_body(save(d))["id"].get<int64_t>();
  }
  int64_t khata(const std::string& kind, int64_t amount) {
    test::ok_body(call("add_ledger_entry", {{"entry", {{"customerId", asha}, {"kind", kind}, {"amountPaise", amount},
                                                       {"note", ""}, {"mode", "CASH"}}}}));
    // The entry just added has the highest id, which holds only because the query follows the call
    // with no other insert between them.
    return count("SELECT MAX(id) FROM udhaar_transactions");
  }
  // A document of another device as the download hands it in.
  json pulled(const std::string& kind, const std::string& id, json data) {
    // The document is taken by value, so stamping it here leaves the caller's copy as it was. The
    // member is read directly and does not move the clock on.
    data["syncedAt"] = clock;
    return test::ok_body(call("pull_apply", {{"kind", kind}, {"docs", json::array({{{"id", id}, {"data", data}}})}}));
  }
  // The amount is in rupees, as in the cloud copy: 500 here stands against 50000 paise in the
  // local tables.
  json entry_doc(const std::string& type, double rupees, const std::string& bill = "") {
    json d = {{"customerCloudId", cloud_id}, {"amount", rupees}, {"type", type}, {"timestamp", clock},
              {"deviceId", "inst-m9"}};
    // The key is left out, not sent empty, for an entry that belongs to no bill.
    if (!bill.empty()) d["billCloudId"] = bill;
    return d;
  }
  // Unlike khata, this passes the entry's own time, so an entry can be placed before others that
  // are already stored.
  int64_t khata_at(const std::string& kind, int64_t amount, int64_t timestamp) {
    test::ok_body(call("add_ledger_entry", {{"entry", {{"customerId", asha}, {"kind", kind}, {"amountPaise", amount},
                                                       {"note", ""}, {"timestamp", timestamp}}}}));
    return count("SELECT MAX(id) FROM udhaar_transactions");
  }
  // Every bill's due and the khata screen's answer, as the last move left them.
  std::pair<std::vector<int64_t>, json> seen() {
    std::vector<int64_t> dues;
    auto st = Stmt::prepare(conn(), "SELECT balance_paise FROM bills WHERE customer_id = ?1 ORDER BY id");
    EXPECT_TRUE(st);
    if (!st) return {};
    st->bind(1, asha);
    while (auto row = st->step()) {
      // The loop condition ends on a failed step and this line on the end of the rows.
      if (!*row) break;
      dues.push_back(st->col_int(0));
    }
    // The stored dues are collected before the khata screen's command runs, so they show what the
    // last move wrote and nothing the command might do.
    return {dues, test::ok_body(call("customer_ledger", {{"id", asha}}))};
  }
  // Each of the customer's bills' due by the khata's rule over all his
  // entries, read afresh.
  std::vector<int64_t> walked_dues() {
    std::vector<DueLine> lines;
    // Newest first, with the id deciding between entries of the same time, so that the walk has
    // one fixed order even when back-dated entries share a timestamp.
    auto st = Stmt::prepare(conn(), "SELECT id, type, amount_paise, bill_id FROM udhaar_transactions "
                                    "WHERE customer_id = ?1 ORDER BY timestamp DESC, id DESC");
    EXPECT_TRUE(st);
    if (!st) return {};
    st->bind(1, asha);
    while (auto row = st->step()) {
      if (!*row) break;
      lines.push_back({.entry_id = st->col_int(0), .kind = st->col_text(1), .amount_paise = st->col_int(2),
                       .bill_id = st->col_int_opt(3)});
    }
    // Pending amounts are added up by bill, as a bill can have more than one open entry. An open
    // entry without a bill is part of the balance but shows in no bill's due.
    std::map<int64_t, int64_t> owe;
    for (const OpenCredit& c : open_credits(owes(), lines))
      if (c.bill_id) owe[*c.bill_id] += c.pending_paise;
    std::vector<int64_t> dues;
    // The same order as in seen(), so the two lists can be compared position by position.
    auto bills = Stmt::prepare(conn(), "SELECT id FROM bills WHERE customer_id = ?1 ORDER BY id");
    EXPECT_TRUE(bills);
    if (!bills) return {};
    bills->bind(1, asha);
    while (auto row = bills->step()) {
      if (!*row) break;
      // A bill with no open entry is not in the map, and the lookup then gives 0, which is the due
      // expected of a cash or settled bill.
      dues.push_back(owe[bills->col_int(0)]);
    }
    return dues;
  }
  // The entries' running figures, oldest first.
  std::string figures(int64_t customer) {
    // Each entry becomes credit/net/payments/owed-since, and the entries are joined by spaces. In
    // SQL a NULL in any of the four makes the whole piece NULL, and group_concat skips it, so an
    // entry without figures shows up as a missing piece.
    return text("SELECT group_concat(f, ' ') FROM (SELECT run_credit || '/' || run_net || '/' || run_pays || '/' || "
                "owed_since AS f FROM udhaar_transactions WHERE customer_id = " + std::to_string(customer) +
                " ORDER BY timestamp, id)");
  }
  int64_t due(int64_t bill) { return count("SELECT balance_paise FROM bills WHERE id = " + std::to_string(bill)); }
  int64_t owes() { return count("SELECT udhaar_paise FROM customers WHERE id = " + std::to_string(asha)); }

  int64_t clock = 1'760'000'000'000;
  int64_t asha = 0;
  std::string cloud_id;
};

TEST_F(BillDues, EveryKhataMoveSpreadsTheBalanceOverTheOpenBills) {
  struct Case {
    const char* name;
    // Steps are functions because the table is built before any customer exists; they run only
    // after new_customer has set asha.
    std::function<std::vector<int64_t>()> steps;  // answers the bills to check
    std::vector<int64_t> dues;
    int64_t owes;
  };
  // In each row the first list is the expected due of the bills the steps return, in that order,
  // and the last number is the customer's whole balance, negative for an advance. The two differ
  // when part of the balance belongs to no bill.
  const std::vector<Case> cases = {
      {"pay part", [this] { auto b = udhaar_bill(209800, 100000); khata("GIVE", 50000); return std::vector{b}; },
       {59800}, 59800},
      {"pay all", [this] { auto b = udhaar_bill(209800, 100000); khata("GIVE", 109800); return std::vector{b}; },
       {0}, 0},
      {"pay more than owed: an advance",
       [this] { auto b = udhaar_bill(100000); khata("GIVE", 150000); return std::vector{b}; }, {0}, -50000},
      {"an advance lowers the next bill's due",
       [this] { khata("GIVE", 30000); return std::vector{udhaar_bill(100000)}; }, {70000}, 70000},
      {"delete a payment",
       [this] {
         auto b = udhaar_bill(100000);
         // The payment brings the due to 60000; deleting it must bring back the full 100000, not
         // leave the bill partly settled.
         const int64_t paid = khata("GIVE", 40000);
         test::ok_body(call("delete_ledger_entry", {{"id", paid}}));
         return std::vector{b};
       },
       {100000}, 100000},
      {"edit a payment",
       [this] {
         auto b = udhaar_bill(100000);
         // The edit replaces the amount and is not added to it: 100000 less 90000 leaves 10000,
         // where adding both payments would have made an advance.
         const int64_t paid = khata("GIVE", 40000);
         test::ok_body(call("edit_ledger_entry", {{"id", paid}, {"amountPaise", 90000}, {"note", ""}, {"timestamp", platform::now_ms()}}));
         return std::vector{b};
       },
       {10000}, 10000},
      {"old due taken on a later bill",
       [this] {
         // The bill starts at 109800 on udhaar, the payment leaves 59800, and the later cash bill
         // collects exactly that as old due. Both bills end at 0.
         auto b = udhaar_bill(209800, 100000);
         khata("GIVE", 50000);
         auto later = cash_bill(79900, 59800);
         return std::vector{b, later};
       },
       {0, 0}, 0},
      {"return to udhaar",
       [this] {
         // 150000 goes on udhaar. One of the two pieces comes back for 100000, which is set
         // against the khata and leaves 50000.
         auto b = udhaar_bill(200000, 50000);
         const int64_t line = count("SELECT MIN(id) FROM bill_items WHERE bill_id = " + std::to_string(b));
         test::ok_body(call("save_return", {{"input", {{"billId", b}, {"lines", {{{"itemId", line}, {"qty", 1}}}},
                                                           {"mode", "UDHAAR"}}}}));
         return std::vector{b};
       },
       {50000}, 50000},
      {"a cash bill changed to udhaar, against an advance",
       [this] {
         // The cash bill leaves the advance of 30000 alone. Only the change to udhaar puts 100000
         // in the khata, and the advance then lowers the due to 70000.
         khata("GIVE", 30000);
         auto b = cash_bill(100000);
         json d = draft(json::array({line(0, "Dupatta", 100000, 1, 100000)}), "UDHAAR");
         d["customerId"] = asha;
         test::ok_body(call("update_bill", {{"id", b}, {"draft", d}}));
         return std::vector{b};
       },
       {70000}, 70000},
      {"two bills: the oldest is paid first",
       [this] {
         // The initialisers run left to right, so a is the older bill. 120000 pays its 100000 in
         // full and 20000 of b, leaving 30000 of b's 50000.
         auto a = udhaar_bill(100000), b = udhaar_bill(50000);
         khata("GIVE", 120000);
         return std::vector{a, b};
       },
       {0, 30000}, 30000},
      {"credit given after the bills is owed first",
       [this] {
         // 90000 is paid against the bill, which stands before the loose credit. The bill keeps
         // 10000, and the untouched 20000 makes the balance 30000.
         auto a = udhaar_bill(100000);
         khata("TAKE", 20000);
         khata("GIVE", 90000);
         return std::vector{a};
       },
       {10000}, 30000},
      {"a payment pulled from the cloud copy",
       [this] {
         // The pulled payment is dated well before the bill, and its 250 rupees still lower the
         // due by 25000 paise: a payment counts wherever it stands in time.
         auto b = udhaar_bill(100000);
         const json doc = {{"id", "txn_M9_1"},
                           {"data", {{"customerCloudId", cloud_id}, {"amount", 250}, {"type", "GIVE"},
                                     {"timestamp", 1710000000000}, {"syncedAt", 1710000000000}}}};
         test::ok_body(call("pull_apply", {{"kind", "transactions"}, {"docs", json::array({doc})}}));
         return std::vector{b};
       },
       {75000}, 75000},
      {"a khata entry given and deleted on another PC",
       [this] {
         // The two documents share one id, so the deletion takes back exactly the 50000 that the
         // entry added.
         auto b = udhaar_bill(100000);
         pulled("transactions", "txn_M9_given", entry_doc("TAKE", 500));
         pulled("deleted_txns", "txn_M9_given", {{"device", "inst-m9"}});
         return std::vector{b};
       },
       {100000}, 100000},
      {"a payment edited on another PC",
       [this] {
         // A second document with the same id replaces the first: 100000 less 60000 leaves 40000,
         // where counting both would leave 10000.
         auto b = udhaar_bill(100000);
         pulled("transactions", "txn_M9_paid", entry_doc("GIVE", 300));
         pulled("transactions", "txn_M9_paid", entry_doc("GIVE", 600));
         return std::vector{b};
       },
       {40000}, 40000},
      {"a clean-up, a sale, then a payment: the carried bill is still owed and paid first",
       [this] {
         auto old = udhaar_bill(100000);
         // This reading moves the clock on a second, so the cutoff lies after the old bill and its
         // entry is among those cleaned up.
         const int64_t cutoff = platform::now_ms();
         // The clean-up is told how many entries to expect, so the count has to be taken with the
         // same cutoff just before it.
         const json counted = test::ok_body(call("ledger_count_before", {{"customerId", asha}, {"cutoff", cutoff}}));
         test::ok_body(call("clean_ledger", {{"customerId", asha}, {"cutoff", cutoff}, {"expected", counted[0]},
                                             {"carryNote", "Carried forward"}}));
         EXPECT_EQ(due(old), 100000) << "the clean-up keeps the bill's due";
         // The payment of 50000 goes to the carried bill first, leaving it 50000, while the new
         // bill keeps its whole 20000.
         auto later = udhaar_bill(20000);
         khata("GIVE", 50000);
         return std::vector{old, later};
       },
       {50000, 20000}, 70000},
      {"a PC restored from the cloud copy: the bill comes before its entries",
       [this] {
         set("restore_state", "running");
         const json customer = {{"name", "Restored"}, {"phone", "9876500011"}, {"totalUdhaar", 600},
                                {"totalPaid", 400}, {"billCount", 1}};
         // The document gives the bill a balance of 1000 rupees although 400 were paid later. The
         // expected due of 60000 paise shows that the entries decide it.
         const json bill = {{"timestamp", clock}, {"customerCloudId", cloud_id}, {"totalAmount", 1000},
                            {"amountPaid", 0}, {"balance", 1000}, {"paymentMode", "UDHAAR"}, {"status", "PENDING"}};
         const auto restore = [&](const char* kind, const std::string& id, const json& data) {
           test::ok_body(call("restore_apply", {{"kind", kind}, {"docs", json::array({{{"id", id}, {"data", data}}})}}));
         };
         // Bills come before entries here, so the bill is stored while the khata does not yet
         // explain it; the dues are checked only after restore_finish.
         restore("customers", cloud_id, customer);
         restore("bills", "bill_R_1", bill);
         restore("transactions", "txn_R_1", entry_doc("TAKE", 1000, "bill_R_1"));
         restore("transactions", "txn_R_2", entry_doc("GIVE", 400));
         test::ok_body(call("restore_finish", {{"uid", "uid-1"}, {"cursors", json::array()}}));
         // The customer is looked up again by cloud id, so that owes() reads the row the restore
         // has filled.
         asha = count("SELECT id FROM customers WHERE cloud_id = '" + cloud_id + "'");
         return std::vector{count("SELECT id FROM bills WHERE cloud_id = 'bill_R_1'")};
       },
       {60000}, 60000},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    new_customer(n);
    const std::vector<int64_t> bills = c.steps();
    std::vector<int64_t> dues;
    // The dues are read after the last step, as a later move can change the due of an earlier
    // bill.
    for (int64_t b : bills) dues.push_back(due(b));
    EXPECT_EQ(dues, c.dues);
    EXPECT_EQ(owes(), c.owes);
  }
}

// Bills, returns, payments, back-dated and pulled entries, deletions, old
// dues taken on later bills and a balance moved without an entry, in a seeded
// random run: after each move every bill owes what a recount from nothing
// gives, and the khata screen's answer from the running figures is the one
// the walks over the whole ledger give.
TEST_F(BillDues, AfterEveryMoveTheDuesAndFiguresAreWhatARecountFromNothingGives) {
  new_customer(0);
  // This part of the balance has no entry behind it, so the dues must come out right even when the
  // entries don't add up to the balance.
  exec("UPDATE customers SET udhaar_paise = 30000 WHERE id = " + std::to_string(asha));  // owed before any entry
  // The fixed seed lets a build repeat its moves on each run, so the step number in a failure
  // leads to the same move again.
  std::mt19937 rng(41);
  // Both ends are included, and hi must not be below lo. pick(1, 100) * 100 gives whole rupees
  // from 100 to 10000 paise.
  auto pick = [&](int64_t lo, int64_t hi) { return lo + int64_t(rng() % uint64_t(hi - lo + 1)); };
  std::vector<int64_t> payments, bills;
  for (int step = 0; step < 150; ++step) {
    const int64_t owed = owes();
    // Stays true except for the one move that changes the balance and leaves the stored dues
    // behind.
    bool recounted = true;
    switch (rng() % 12) {
      case 11:  // read before any recount: the screen must not trust the figures
        exec("UPDATE customers SET udhaar_paise = udhaar_paise + " + std::to_string(pick(-300, 300) * 100) +
             " WHERE id = " + std::to_string(asha));
        recounted = false;
        break;
      case 10:  // moved as a pulled profile moves it, with no entry, then a payment
        exec("UPDATE customers SET udhaar_paise = udhaar_paise + " + std::to_string(pick(-300, 300) * 100) +
             " WHERE id = " + std::to_string(asha));
        // The payment comes through a command, so the dues must be brought up to the balance that
        // was changed underneath them.
        payments.push_back(khata("GIVE", pick(1, 100) * 100));
        break;
      case 0:
      case 1: {
        const int64_t total = pick(10, 2000) * 100;
        // About one bill in three has a quarter paid at the counter; the others go on udhaar in
        // full.
        bills.push_back(udhaar_bill(total, rng() % 3 ? 0 : total / 4));
        break;
      }
      case 8:
        if (!bills.empty()) {
          const int64_t b = bills[rng() % bills.size()];
          const int64_t line = count("SELECT MIN(id) FROM bill_items WHERE bill_id = " + std::to_string(b));
          test::ok_body(call("save_return", {{"input", {{"billId", b}, {"lines", {{{"itemId", line}, {"qty", 1}}}},
                                                            {"mode", "UDHAAR"}}}}));
          // Taken off the list so that a bill gets one return at most.
          std::erase(bills, b);
        }
        break;
      case 9: {
        // The changed cash bill is not put in the list, so case 8 returns goods only of bills made
        // on udhaar.
        const int64_t total = pick(10, 2000) * 100, b = cash_bill(total);
        json d = draft(json::array({line(0, "Dupatta", total, 1, total)}), "UDHAAR");
        d["customerId"] = asha;
        test::ok_body(call("update_bill", {{"id", b}, {"draft", d}}));
        break;
      }
      // The upper end is the balance, but at least 50 rupees, so a customer who owes little or
      // nothing can still pay and slip into an advance.
      case 2: payments.push_back(khata("GIVE", pick(1, std::max<int64_t>(owed / 100, 50)) * 100)); break;
      case 3: khata("TAKE", pick(1, 500) * 100); break;
      case 4: {
        const bool pay = rng() % 2;
        // Dated 1 to 60 seconds back, which usually puts the entry between older ones and forces
        // the running figures after it to change.
        const int64_t id = khata_at(pay ? "GIVE" : "TAKE", pick(1, 300) * 100, clock - pick(1, 60) * 1'000);
        if (pay) payments.push_back(id);
        break;
      }
      case 5: {
        json d = entry_doc(rng() % 2 ? "GIVE" : "TAKE", double(pick(1, 400)));
        d["timestamp"] = clock - pick(0, 40) * 1'000;
        // The step number keeps the ids apart, so each pulled document is a new entry and not an
        // edit of an earlier one.
        pulled("transactions", "txn_M9_" + std::to_string(step), d);
        break;
      }
      case 6:
        if (!payments.empty()) {
          test::ok_body(call("delete_ledger_entry", {{"id", payments.back()}}));
          // Forgotten once deleted, so the same payment is not deleted twice.
          payments.pop_back();
        }
        break;
      case 7:
        // Old due can only be taken while something is owed; half of it is collected, so the older
        // bills are settled in part.
        if (owed > 0) cash_bill(pick(1, 50) * 100, owed / 2);
        break;
    }
    SCOPED_TRACE("step " + std::to_string(step));
    // The answer from the stored figures is taken first, since the next statements clear the marks
    // it rests on and then recount.
    const auto [dues, answer] = seen();
    const std::string kept = figures(asha);
    // Without these two values the screen can't use the running figures and has to walk the whole
    // ledger. Its answer must not differ.
    exec("UPDATE customers SET dues_credit = NULL, ledger_offset = NULL WHERE id = " + std::to_string(asha));
    EXPECT_EQ(test::ok_body(call("customer_ledger", {{"id", asha}})), answer) << "the walks answer the same";
    {
      // This runs before the skip below, so even after a bare balance change the next step starts
      // from recounted dues.
      auto tx = Tx::begin(conn());
      ASSERT_TRUE(tx);
      ASSERT_TRUE(recount_customer(*tx, kBillDues, asha));
      ASSERT_TRUE(tx->commit());
    }
    // After case 11 the stored dues are rightly out of date, so only the screen's answer could be
    // compared.
    if (!recounted) continue;
    EXPECT_EQ(dues, walked_dues());
    // The dues read before the recount are compared with those after it, so a move that updated
    // them only in part is caught here.
    EXPECT_EQ(seen().first, dues) << "a recount from nothing";
    EXPECT_EQ(figures(asha), kept);
  }
}

// The same entries written in date order for one customer, and for another
// newest first with a back-dated payment and entries pulled from a phone in
// between, leave the same running figures and the same answers.
TEST_F(BillDues, TheFiguresDoNotHangOnTheOrderTheEntriesCameIn) {
  // An entry's place in the table is its place in time; from_phone decides whether it is written
  // by a command or pulled.
  struct Entry {
    const char* kind;
    int64_t rupees;
    bool from_phone;
  };
  const std::vector<Entry> entries = {{"TAKE", 500, false}, {"GIVE", 200, true},  {"GIVE", 300, false},
                                      {"TAKE", 800, true},  {"TAKE", 100, false}, {"GIVE", 50, false},
                                      {"GIVE", 850, true},  {"TAKE", 400, false}};
  // Kept apart from the clock, which moves on with each reading, so both customers' entries get
  // the same dates.
  const int64_t start = clock;
  auto write = [&](size_t n, const Entry& e) {
    // The date hangs on n alone, one second apart, whatever the order of the calls.
    const int64_t at = start - 100'000 + int64_t(n) * 1'000;
    if (!e.from_phone) return (void)khata_at(e.kind, e.rupees * 100, at);
    json d = entry_doc(e.kind, double(e.rupees));
    d["timestamp"] = at;
    // The customer's cloud id is part of the entry's id; otherwise the second customer's documents
    // would count as edits of the first one's entries.
    pulled("transactions", "txn_M9_" + cloud_id + "_" + std::to_string(n), d);
  };
  new_customer(1);
  const int64_t in_order = asha;
  for (size_t n = 0; n < entries.size(); ++n) write(n, entries[n]);
  const json first = test::ok_body(call("customer_ledger", {{"id", asha}}));

  new_customer(2);
  // The newest entry goes in first, so nearly all later ones land before it and its figures have
  // to be redone.
  for (size_t n : {7, 5, 6, 2, 4, 0, 3, 1}) write(n, entries[n]);
  EXPECT_EQ(figures(asha), figures(in_order));
  // Traced for the start: 500 given makes 50000/50000/0, 200 paid makes 50000/30000/1, and 300
  // paid brings the net to 0 and clears the owed-since time. The next credit, at three seconds in,
  // starts a new one.
  EXPECT_EQ(figures(asha), "50000/50000/0/" + std::to_string(start - 100'000) + " 50000/30000/1/" +
                               std::to_string(start - 100'000) + " 50000/0/2/0 130000/80000/2/" +
                               std::to_string(start - 97'000) + " 140000/90000/2/" + std::to_string(start - 97'000) +
                               " 140000/85000/3/" + std::to_string(start - 97'000) + " 140000/0/4/0 180000/40000/4/" +
                               std::to_string(start - 93'000));
  json second = test::ok_body(call("customer_ledger", {{"id", asha}}));
  // Only fields without row ids are compared, as the two customers' entries have different ids.
  for (const char* k : {"dueSince", "lastPaidAt", "paysEveryDays", "openingPaise"}) EXPECT_EQ(second[k], first[k]) << k;
  EXPECT_EQ(second["customer"]["balancePaise"], 40000);
}

}  // namespace
}  // namespace tv
