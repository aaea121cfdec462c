/*
 * Runs the customer commands for adding, updating, deleting, searching and listing against a test
 * database, then checks the replies together with the rows, audit entries and sync outbox they
 * leave. Balances and visit times are often set by direct SQL, so a test can choose who owes and
 * who was seen last. Where a stored text or time depends on the clock or on random bytes, those
 * are scripted and then reset. Refusals are checked for their exact message, for which check comes
 * first when several inputs are bad, and for leaving the database unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "khata/register.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

class KhataCustomers : public test::CommandTest {
 protected:
  // Gives the raw reply, so refusals can be looked at as well; added() is for calls that must
  // succeed and gives the new id.
  Reply add(const std::string& name, const std::string& phone) {
    return call("add_customer", {{"name", name}, {"phone", phone}});
  }
  int64_t added(const std::string& name, const std::string& phone) {
    return test::ok_body(add(name, phone))["id"].get<int64_t>();
  }
  // The address always carries outer spaces, so that the ledger can show they are trimmed.
  Reply add_full(const std::string& name, const std::string& phone, int64_t opening, const std::string& note = "") {
    return call("add_customer_full", {{"name", name}, {"phone", phone}, {"address", "  MG Road "},
                                      {"openingPaise", opening}, {"openingNote", note}});
  }
  json search(const std::string& q) { return test::ok_body(call("search_customers", {{"query", q}})); }
  // With offset and limit both 0, the list starts at its first row with the default page size.
  json list(const std::string& q, bool only_due = false, int64_t offset = 0, int64_t limit = 0) {
    return test::ok_body(call("list_customers", {{"filter", {{"query", q}, {"onlyDue", only_due},
                                                             {"offset", offset}, {"limit", limit}}}}));
  }
  // Sets the balance with no entry behind it, so no transaction or outbox row appears. A positive
  // amount is owed by the customer, a negative one is an advance.
  void owes(int64_t id, int64_t paise) {
    exec("UPDATE customers SET udhaar_paise = " + std::to_string(paise) + " WHERE id = " + std::to_string(id));
  }
  static std::vector<std::string> names(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r["name"]);
    return out;
  }
};

TEST_F(KhataCustomers, MobileNumbersAreTenDigitsFromSixToNine) {
  auto c = test::ok_body(add("  Corner Tea Stall ", " 9876543210 "));
  // The id is compared with itself because its value is not fixed; the other fields must match
  // exactly, and no extra field may appear.
  EXPECT_EQ(c, (json{{"id", c["id"]}, {"name", "Corner Tea Stall"}, {"phone", "9876543210"}, {"udhaarPaise", 0}}));
  EXPECT_EQ(text("SELECT phone FROM customers"), "9876543210");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'customer'"), 1);

  // Outer spaces are trimmed, but nothing inside the number is repaired: a country code, a leading
  // zero, an inner space or a hyphen is refused. The last case begins with a full-width nine,
  // which is not an ASCII digit.
  for (const char* bad : {"+919876543210", "09876543210", "98765 43210", "98765-43210", "5876543210", "987654321",
                          "", "   ", "９876543210"})
    EXPECT_EQ(test::error_message(add("Ravi", bad)), "enter a 10-digit mobile number") << bad;
  EXPECT_EQ(test::error_message(add("  ", "12")), "name is required") << "the name is checked first";

  auto taken = add("Other", "9876543210");
  EXPECT_EQ(test::body(taken)["code"], "conflict");
  EXPECT_EQ(test::error_message(taken), "a customer with this mobile number already exists");
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);
  // Still the one outbox row from the first add.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 1) << "a refusal writes nothing";
}

TEST_F(KhataCustomers, DeletingKeepsTheRowAndFreesTheNumber) {
  const int64_t id = added("Corner Tea Stall", "9876543210");
  // A single paisa owed is enough to refuse the deletion.
  owes(id, 1);
  EXPECT_EQ(test::error_message(call("delete_customer", {{"id", id}})),
            "collect the udhaar first; a customer who owes can't be deleted");
  owes(id, 0);

  // The deletion time becomes part of the replaced phone text, so the clock is fixed to make that
  // text predictable.
  platform::set_test_clock([] { return int64_t(1718000000000); });
  {
    // The tag takes its hex digits from the random source.
    platform::RandomSource scripted = [](void* out, size_t n) {
      // The bytes spell 9c1e0f in hex and the tag uses the first five digits, 9c1e0. The array
      // holds three bytes, so the source must not be asked for more.
      const uint8_t bytes[] = {0x9c, 0x1e, 0x0f};
      std::memcpy(out, bytes, n);
    };
    // The row function is called directly because it accepts a random source. It works inside the
    // caller's transaction, so the test has to commit.
    Tx tx = *Tx::begin(conn());
    ASSERT_TRUE(delete_customer_row(tx, id, scripted));
    ASSERT_TRUE(tx.commit());
  }
  platform::set_test_clock({});
  // The final "11" is two flags joined, is_deleted and then profile_dirty. The id, the time and
  // the tag in the phone text keep it apart from other deleted rows.
  EXPECT_EQ(text("SELECT name || '|' || phone || '|' || is_deleted || profile_dirty FROM customers"),
            "Corner Tea Stall (Deleted)|DELETED_" + std::to_string(id) + "_1718000000000_9c1e0|11");
  EXPECT_EQ(text("SELECT action || detail_json FROM audit_log"), "customer.delete{}");
  // One outbox row from adding the customer and one from deleting it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'customer' AND entity_id = " + std::to_string(id)), 2);

  EXPECT_EQ(test::ok_body(call("search_customers", {{"query", ""}})), json::array());
  EXPECT_EQ(list("")["total"], 0);
  EXPECT_EQ(test::body(call("delete_customer", {{"id", id}}))["code"], "not_found");
  EXPECT_EQ(test::body(call("update_customer", {{"id", id}, {"name", "Back"}, {"phone", ""}, {"address", ""}}))["code"],
            "not_found");

  // The old row's phone was overwritten, so the number can be taken again, and the new customer
  // gets a row of its own.
  const int64_t again = added("New Owner", "9876543210");
  EXPECT_NE(again, id);
  // Saved bills still show their customer.
  auto old = test::ok_body(call("customer_ledger", {{"id", id}}));
  EXPECT_EQ(old["customer"]["name"], "Corner Tea Stall (Deleted)");

  const int64_t advance = added("Advance", "9000000001");
  // A negative balance means the shop holds the customer's money; that does not block deletion.
  owes(advance, -500);
  EXPECT_TRUE(call("delete_customer", {{"id", advance}}).ok) << "an advance may be deleted";
  EXPECT_TRUE(text("SELECT phone FROM customers WHERE id = " + std::to_string(advance)).starts_with("DELETED_"));
}

TEST_F(KhataCustomers, UpdateChecksTheNumberFirstAndMayClearIt) {
  const int64_t a = added("Asha", "9876543210");
  const int64_t b = added("Bina", "9123456789");
  auto upd = [&](int64_t id, const std::string& name, const std::string& phone) {
    return call("update_customer", {{"id", id}, {"name", name}, {"phone", phone}, {"address", " Lane 2 "}});
  };
  // Both are wrong here: id 999 does not exist and the number is Bina's. With an empty number
  // there is nothing to clash with, so the next call reaches the missing id.
  EXPECT_EQ(test::body(upd(999, "X", "9123456789"))["code"], "conflict") << "a taken number before the id";
  EXPECT_EQ(test::body(upd(999, "X", ""))["code"], "not_found");
  // Keeping one's own number is not a conflict, so the check has to leave out the customer being
  // updated.
  auto same = test::ok_body(upd(a, " Asha Devi ", "9876543210"));
  EXPECT_EQ(same["customer"]["name"], "Asha Devi");
  EXPECT_EQ(same["address"], "Lane 2");
  // Two customers can both be without a number because it is stored as NULL; an empty text would
  // be the same value twice.
  ASSERT_TRUE(upd(a, "Asha", "").ok);
  ASSERT_TRUE(upd(b, "Bina", "").ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE phone IS NULL AND profile_dirty = 1 AND is_synced = 0"), 2);
  // The number may be cleared, but a number that is given still has to pass the same rule as on
  // adding.
  EXPECT_EQ(test::error_message(upd(a, "Asha", "98765 43210")), "enter a 10-digit mobile number");
}

TEST_F(KhataCustomers, SearchAndListMatchNameOrNumberLiterally) {
  const char* people[][2] = {{"Ramesh Kumar", "9876500001"}, {"Suresh 50%", "9876500002"}, {"Rama_Devi", "9876500003"},
                             {"Kiran", "9000011111"}};
  for (int i = 0; i < 4; ++i) {
    const int64_t id = added(people[i][0], people[i][1]);
    // Visit times run from 100 to 103 in the order of the table, so Kiran is the one seen last.
    exec("UPDATE customers SET last_visit = " + std::to_string(100 + i) + " WHERE id = " + std::to_string(id));
  }
  EXPECT_EQ(names(search("  RAM ")), (std::vector<std::string>{"Rama_Devi", "Ramesh Kumar"}));
  EXPECT_EQ(names(search("500001")), (std::vector<std::string>{"Ramesh Kumar"}));
  // Nothing is found although Rama_Devi holds this text in another case, so '_' does not match as
  // itself either. A lone '%' acts like an empty query and finds all four.
  EXPECT_EQ(names(search("a_d")), (std::vector<std::string>{})) << "'_' is no wildcard";
  EXPECT_EQ(search("%").size(), 4u) << "a query of wildcards alone matches everyone";
  for (int i = 0; i < 6; ++i) added("Extra " + std::to_string(i), "80000000" + std::to_string(10 + i));
  // Ten customers exist by now, but a search returns at most eight.
  EXPECT_EQ(search("").size(), 8u);
  EXPECT_EQ(search("")[0]["name"], "Kiran") << "seen last first";

  auto page = list("ram");
  EXPECT_EQ(names(page["rows"]), (std::vector<std::string>{"Rama_Devi", "Ramesh Kumar"}));
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(list("", false, 0, 3)["rows"].size(), 3u);
  // A negative offset starts at the first row, and a limit above the number of rows returns all
  // ten.
  EXPECT_EQ(list("", false, -5, 1000)["rows"].size(), 10u);
  // Offset 9 leaves one row of ten. It is still returned with limit 0, so zero does not mean an
  // empty page.
  EXPECT_EQ(list("", false, 9, 0)["rows"].size(), 1u);
}

// Past the customers seen last, a rare text still finds its matches, newest
// first, by LIKE's own rule: A to Z in either case, other letters exactly.
TEST_F(KhataCustomers, SearchFindsOldCustomersPastTheRecentOnes) {
  // These rows get visit times from 10001 to 12500, so the customers given times 3 to 5 below fall
  // behind all 2500 of them.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
       "INSERT INTO customers (name, phone, last_visit) SELECT 'Person ' || i, '9' || printf('%09d', i), 10000 + i FROM n");
  // The bytes are É in UTF-8. The literal is split because the "c" of "clair" is itself a hex
  // digit and would otherwise be read as part of the escape.
  const int64_t old = added("Zubeida \xc3\x89" "clair", "8123456780");
  const int64_t older = added("Zubeida Khan", "8123456781");
  const int64_t quoted = added("Ravi \"Chhotu\"", "8123456782");
  const int64_t gone = added("Zubeida Gone", "8123456783");
  exec("UPDATE customers SET last_visit = 5 WHERE id = " + std::to_string(old));
  exec("UPDATE customers SET last_visit = 4 WHERE id IN (" + std::to_string(older) + ", " + std::to_string(quoted) + ")");
  exec("UPDATE customers SET last_visit = 3 WHERE id = " + std::to_string(gone));
  ASSERT_TRUE(call("delete_customer", {{"id", gone}}).ok);
  // Zubeida Gone matches the text too but is deleted, so it must not appear.
  EXPECT_EQ(names(search("ZUBEIDA")), (std::vector<std::string>{"Zubeida \xc3\x89" "clair", "Zubeida Khan"}));
  EXPECT_EQ(names(search("\xc3\x89" "CLAIR")), (std::vector<std::string>{"Zubeida \xc3\x89" "clair"}));
  EXPECT_EQ(names(search("\xc3\xa9" "clair")), (std::vector<std::string>{})) << "LIKE folds only A to Z";
  EXPECT_EQ(names(search("\"chhotu\"")), (std::vector<std::string>{"Ravi \"Chhotu\""}));
  EXPECT_EQ(names(search("23456781")), (std::vector<std::string>{"Zubeida Khan"}));
  // The name is changed by plain SQL, without the update command, and the search must still
  // follow: the new name is found and the old one no longer is.
  exec("UPDATE customers SET name = 'Zainab Khan' WHERE id = " + std::to_string(older));
  EXPECT_EQ(names(search("zainab")), (std::vector<std::string>{"Zainab Khan"}));
  EXPECT_EQ(names(search("zubeida")), (std::vector<std::string>{"Zubeida \xc3\x89" "clair"}));
  // Visit times grow with the number, so of all the names starting with "Person 1" the newest is
  // 1999, not 2500.
  EXPECT_EQ(names(search("Person 1")).front(), "Person 1999") << "a common text: the newest matches";
  // Z and K start the two words of Zainab Khan, but initials do not count as a match.
  EXPECT_EQ(names(search("Zk")), (std::vector<std::string>{})) << "two letters begin no piece of a name";
  EXPECT_EQ(names(search("R")).front(), "Person 2500") << "R begins a piece of every Person";
  exec("UPDATE customers SET name = 'Qadir' WHERE id = 1");
  EXPECT_EQ(names(search("q")), (std::vector<std::string>{"Qadir"}));
  // Qadir took over the row with visit time 10001, so it comes before Zubeida with 5.
  EXPECT_EQ(names(search("IR")), (std::vector<std::string>{"Qadir", "Zubeida \xc3\x89" "clair"}))
      << "two letters at the end of a name";
  // Of the numbers 1 to 2500, 1111 begin with 1, and the result is still cut to eight.
  EXPECT_EQ(search("Person 1").size(), 8u);
}

// Past the customers seen last, a run of digits finds every number holding
// it, at any place of it, beside the names holding it, newest first.
TEST_F(KhataCustomers, SearchFindsOldNumbersByAnyRunOfTheirDigits) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
       "INSERT INTO customers (name, phone, last_visit) SELECT 'Person ' || i, '9' || printf('%09d', i), 10000 + i FROM n");
  const int64_t old = added("Old", "7987654321");
  // Inserted by SQL because add_customer would refuse these numbers. Visit times 5, 4 and 3 put
  // Old before Long and Long before Cloud.
  exec("INSERT INTO customers (name, phone, last_visit) VALUES ('Long', '91-98765-43210', 4), ('Cloud', 'AbC7x', 3)");
  const int64_t gone = added("Gone", "6555500000");
  exec("UPDATE customers SET last_visit = 5 WHERE id = " + std::to_string(old));
  ASSERT_TRUE(call("delete_customer", {{"id", gone}}).ok);
  // For "321" three Person numbers end in those digits and come first as the newer ones. "55550"
  // was part of the deleted customer's number, and "deleted" is part of the text that replaced it;
  // neither may find that row.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"7987", {"Old"}},
      {"8765", {"Old", "Long"}},
      {"4321", {"Old", "Long"}},
      {"-9", {"Long"}},
      {"3210", {"Long"}},  // past the tenth character
      {"abc7", {"Cloud"}},
      {"c7X", {"Cloud"}},
      {"321", {"Person 2321", "Person 1321", "Person 321", "Old", "Long"}},
      {"55550", {}},
      {"deleted", {}},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(names(search(q)), want) << q;
}

TEST_F(KhataCustomers, DueTotalsIgnoreTheFilterAndNeedTheRight) {
  const int64_t a = added("Asha", "9876543210"), b = added("Bina", "9123456789"), c = added("Chetan", "9988776655");
  owes(a, 500);
  owes(b, 2000);
  owes(c, -300);
  // The totals cover every customer whatever the query: 500 + 2000 is due from two people, and
  // Chetan's advance of 300 is not subtracted.
  for (const auto& page : {list(""), list("chetan"), list("", true)}) {
    EXPECT_EQ(page["dueCount"], 2);
    EXPECT_EQ(page["duePaise"], 2500);
  }
  auto due = list("", true);
  EXPECT_EQ(names(due["rows"]), (std::vector<std::string>{"Bina", "Asha"}));
  EXPECT_EQ(due["rows"][0]["balancePaise"], 2000);

  // Without the udhaar right the figures read as zero and onlyDue is ignored. If the filter still
  // applied, a total of 2 instead of 3 would reveal who owes.
  act_as(perms_preset_cashier());
  auto hidden = list("", true);
  EXPECT_EQ(hidden["dueCount"], 0);
  EXPECT_EQ(hidden["duePaise"], 0);
  EXPECT_EQ(hidden["total"], 3) << "who owes is not told by the due filter either";
  for (const auto& r : hidden["rows"]) EXPECT_EQ(r["balancePaise"], 0);
}

TEST_F(KhataCustomers, OpeningBalanceIsOneAuditedTake) {
  platform::set_test_clock([] { return int64_t(1710000000000); });
  // 1'000'000'000 paise is the largest opening balance accepted; one paisa more is refused below.
  auto l = test::ok_body(add_full("Asha", "9876543210", 1'000'000'000, " old khata "));
  platform::set_test_clock({});
  EXPECT_EQ(l["customer"]["balancePaise"], 1'000'000'000);
  EXPECT_EQ(l["customer"]["billCount"], 1);
  EXPECT_EQ(l["customer"]["lastVisit"], 1710000000000);
  EXPECT_EQ(l["address"], "MG Road");
  // The opening amount is carried by the TAKE entry, so the ledger's separate opening figure stays
  // 0 and the amount is not counted twice.
  EXPECT_EQ(l["openingPaise"], 0);
  ASSERT_EQ(l["entries"].size(), 1u);
  EXPECT_EQ(l["entries"][0]["kind"], "TAKE");
  EXPECT_EQ(l["entries"][0]["note"], " old khata ") << "the note is kept as given";
  EXPECT_EQ(l["entries"][0]["timestamp"], 1710000000000);
  EXPECT_EQ(text("SELECT action || detail_json FROM audit_log"), "udhaar.give{\"amount\":1000000000}");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'txn'"), 1);

  // An opening balance of zero creates the customer without any entry, so the bill count is 0 too.
  auto none = test::ok_body(add_full("Bina", "9123456789", 0));
  EXPECT_EQ(none["entries"], json::array());
  EXPECT_EQ(none["customer"]["billCount"], 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE last_visit = created_at AND last_visit > 0"), 2);

  const std::string before = test::fingerprint(conn());
  // The name is empty and the number is bad as well, so this also shows that the amount is checked
  // first. The fingerprint then shows that nothing was written.
  for (int64_t bad : {int64_t{-1}, int64_t{1'000'000'001}})
    EXPECT_EQ(test::error_message(add_full("", "1", bad)), "opening balance is wrong") << "before the name";
  EXPECT_EQ(test::fingerprint(conn()), before);
  expect_nothing_kept("add_customer_full",
                      {{"name", "Chetan"}, {"phone", "9988776655"}, {"address", ""}, {"openingPaise", 100},
                       {"openingNote", ""}},
                      "audit_log");
}

TEST_F(KhataCustomers, RightsAndTheLockedCounter) {
  // The customer is added before switching to the cashier, so the delete and update below are
  // refused for an id that exists.
  const int64_t id = added("Asha", "9876543210");
  act_as(perms_preset_cashier());
  const std::string refused = "not allowed for you: udhaar. Ask the owner";
  EXPECT_EQ(test::error_message(add_full("", "", 100)), refused) << "the right before the name";
  EXPECT_EQ(test::error_message(call("delete_customer", {{"id", id}})), refused);
  EXPECT_EQ(test::error_message(call("update_customer", {{"id", id}, {"name", "A"}, {"phone", ""}, {"address", ""}})),
            refused);
  // Adding without an opening balance and searching do not need the udhaar right.
  EXPECT_TRUE(add("Bina", "9123456789").ok) << "the counter's picker adds customers";
  EXPECT_EQ(search("bina").size(), 1u);

  ASSERT_TRUE(session_lock(*session));
  // Taken after the lock, so a change between the two fingerprints could come from nothing but the
  // three refused calls.
  const std::string before = test::fingerprint(conn());
  // Once locked, the refusals name customers instead of udhaar, and they also stop the search and
  // the plain add that worked a moment before.
  const std::string locked = "not allowed for you: customers. Ask the owner";
  EXPECT_EQ(test::error_message(call("search_customers", {{"query", ""}})), locked);
  EXPECT_EQ(test::error_message(add("Chetan", "9988776655")), locked);
  EXPECT_EQ(test::error_message(add_full("Chetan", "9988776655", 0)), locked);
  EXPECT_EQ(test::fingerprint(conn()), before);
}

}  // namespace
}  // namespace tv
