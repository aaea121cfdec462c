// Membership by choice, the members list with its hourly expiry sweep, the
// programme's figures and points changed by hand, through the commands.
#include <gtest/gtest.h>

#include "base/dates.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::ok_body;

// Starting time for each test, in milliseconds; the fixture copies it into a member of its own.
constexpr int64_t kMembersNow = 1'750'000'000'000;
// Milliseconds in a minute, used to place the last sweep just inside and just outside the hour.
constexpr int64_t kMinute = 60'000;

class LoyaltyMembers : public test::CommandTest {
 protected:
  void SetUp() override {
    // The clock reads the fixture's member through this at each call, so it follows any change a
    // test makes to that time.
    platform::set_test_clock([this] { return now; });
    // The name of customer 9 holds both LIKE wildcards, which the search test needs.
    exec("INSERT INTO customers (id, name, phone) VALUES (7, 'Asha', '9876543210'), (8, 'Ravi', '9123456780'), "
         "(9, 'Meena_50%', NULL)");
    set("loyalty.json", R"({"enabled":true,"welcomePoints":50,"tiersOn":false})");
  }
  // The clock function points into this fixture and must be removed before the fixture is
  // destroyed.
  void TearDown() override { platform::set_test_clock({}); }
  // Inserts directly, with no audit row and no welcome, and leaves the spend to the column's
  // default.
  void ledger(int64_t customer, int64_t points, int64_t days_ago, const std::string& note) {
    exec("INSERT INTO loyalty_txns (customer_id, points, at, note) VALUES (" + std::to_string(customer) + ", " +
         std::to_string(points) + ", " + std::to_string(now - days_ago * kDayMs) + ", '" + note + "')");
  }
  // Goes through the command, so roles, checks, the welcome and the audit log all take part.
  Reply set_member(json args) { return call("loyalty_set_member", std::move(args)); }
  // Keeps the order of the reply, so callers check the sorting along with the contents.
  std::vector<int64_t> listed(json filter) {
    std::vector<int64_t> ids;
    for (const auto& m : ok_body(call("loyalty_members", {{"filter", std::move(filter)}})))
      ids.push_back(m["customerId"]);
    return ids;
  }
  int64_t now = kMembersNow;
};

TEST_F(LoyaltyMembers, JoiningTwiceGivesOneWelcome) {
  auto first = ok_body(set_member({{"customerId", 7}, {"status", "in"}}));
  // The 50 points come from welcomePoints in the fixture's settings, and the member in the same
  // reply already includes them.
  EXPECT_EQ(first["welcomePoints"], 50);
  EXPECT_EQ(first["member"]["status"], "in");
  EXPECT_EQ(first["member"]["balance"], 50);
  EXPECT_TRUE(set_member({{"customerId", 7}, {"status", "out"}}).ok);
  auto again = ok_body(set_member({{"customerId", 7}, {"status", "in"}}));
  // Leaving doesn't take the welcome back, and rejoining gives no second one; the ledger still
  // holds a single welcome row.
  EXPECT_EQ(again["welcomePoints"], 0);
  EXPECT_EQ(text("SELECT group_concat(action || ' ' || detail_json, '|') FROM audit_log"),
            R"(loyalty.join {"by":"Owner"}|loyalty.leave {"by":"Owner"}|loyalty.join {"by":"Owner"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns WHERE note = 'welcome'"), 1);
  // The same status again writes no audit row.
  EXPECT_TRUE(set_member({{"customerId", 7}, {"status", "in"}}).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 3);
}

TEST_F(LoyaltyMembers, StatusAndBirthdayAreChecked) {
  // The status is compared exactly, with neither case nor spaces forgiven. "none" is what the view
  // shows without a choice and can't be chosen.
  for (const char* s : {"In", "IN", " in", "none"})
    EXPECT_EQ(error_message(set_member({{"customerId", 8}, {"status", s}})), "status is in or out") << s;
  // Month and day are read as numbers and stored with two digits. The day is not held against the
  // length of the month, so 2-30 passes; a third part that is no number is ignored, and blanks
  // clear the birthday.
  const std::vector<std::pair<const char*, const char*>> good = {
      {"3-7", "03-07"}, {"007-+8", "07-08"}, {"2-30", "02-30"}, {"1-2-x", "01-02"}, {"  ", ""}};
  for (const auto& [typed, stored] : good) {
    auto m = ok_body(set_member({{"customerId", 8}, {"birthday", typed}}));
    EXPECT_EQ(m["member"]["birthday"], stored) << typed;
  }
  // These miss the month's 1 to 12 or the day's 1 to 31, lack a day, add a third number or use
  // another separator. 4294967296 is 2 to the power 32, one more than 32 bits can hold.
  for (const char* typed : {"13-1", "0-5", "12-32", "12", "1-2-3", "12/25", "a-b", "4294967296-1"})
    EXPECT_EQ(error_message(set_member({{"customerId", 8}, {"birthday", typed}})), "birthday is month and day")
        << typed;
  // Saving a birthday creates the member row but is no decision to join, so the status stays
  // "none" and the joining time 0.
  EXPECT_EQ(text("SELECT status || ' ' || joined_at FROM loyalty_members WHERE customer_id = 8"), "none 0");
  // Neither the birthdays saved nor the refused calls leave an audit row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(error_message(set_member({{"customerId", 99}, {"status", "in"}})), "customer not found");
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_members WHERE customer_id = 99"), 0);
}

TEST_F(LoyaltyMembers, ACashierCannotSetATier) {
  act_as(perms_preset_cashier());
  EXPECT_EQ(error_message(set_member({{"customerId", 7}, {"status", "in"}, {"tierId", 2}})),
            "not allowed for you: loyalty tiers. Ask the owner");
  // The refused tier takes the status down with it: no half-done join remains. The same join
  // without a tier passes below.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_members"), 0);
  EXPECT_TRUE(set_member({{"customerId", 7}, {"status", "in"}}).ok);
  act_as(perms_preset_manager());
  // A manager may set a member's tier. A negative id is stored as 0, meaning none set by hand.
  EXPECT_TRUE(set_member({{"customerId", 7}, {"tierId", -3}}).ok);
  EXPECT_EQ(text("SELECT tier_id FROM loyalty_members WHERE customer_id = 7"), "0");
}

TEST_F(LoyaltyMembers, TheListSearchesLiterallyAndSweepsHourly) {
  for (int64_t id : {7, 8, 9}) exec("INSERT INTO loyalty_members (customer_id, status) VALUES (" + std::to_string(id) + ", 'in')");
  // Taken as LIKE wildcards, either sign would match all three customers; taken literally, both
  // are found only in the name of customer 9.
  EXPECT_EQ(listed({{"query", "%"}}), (std::vector<int64_t>{9}));
  EXPECT_EQ(listed({{"query", "_"}}), (std::vector<int64_t>{9}));
  // Blanks are trimmed away and leave no search at all.
  EXPECT_EQ(listed({{"query", "  "}}).size(), 3u);
  EXPECT_EQ(listed({{"query", "ASH"}}), (std::vector<int64_t>{7}));
  // All three members are in, yet one comes back: "OUT" in capitals is not taken as the filter for
  // those who left, and the limit cuts the list to one.
  EXPECT_EQ(listed({{"status", "OUT"}, {"limit", 1}}).size(), 1u);

  set("loyalty.json", R"({"enabled":true,"expiryMonths":12})");
  // 400 days is well past the 366 of twelve months, so the next sweep has exactly this row to
  // write off.
  ledger(7, 100, 400, "earned");
  set("loyalty.expired_at", std::to_string(now - 59 * kMinute));
  // Only 59 minutes have passed since the last sweep, so the 100 points still stand and put Asha
  // first. The other two are at 0 and go by name.
  EXPECT_EQ(listed(json::object()), (std::vector<int64_t>{7, 9, 8}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns WHERE note = 'expired'"), 0);
  set("loyalty.expired_at", std::to_string(now - 61 * kMinute));
  EXPECT_EQ(listed(json::object()), (std::vector<int64_t>{7, 9, 8})) << "all at 0 after the sweep: by name";
  EXPECT_EQ(text("SELECT points FROM loyalty_txns WHERE note = 'expired'"), "-100");
  // The sweep stores its own time, from which the next hour is counted.
  EXPECT_EQ(setting("loyalty.expired_at"), std::to_string(now));
}

TEST_F(LoyaltyMembers, SummaryFigures) {
  set("loyalty.json", R"({"enabled":true,"pointValuePaise":25,"expiryMonths":0})");
  exec("INSERT INTO loyalty_members (customer_id, status) VALUES (7, 'in'), (8, 'in'), (9, 'out')");
  // At 40 days old these points belong to the balance but not to the figures of the last 30 days.
  ledger(7, 1234, 40, "earned");
  ledger(8, 300, 1, "earned");
  ledger(8, -200, 1, "redeemed");
  ledger(8, -50, 1, "reward");
  ledger(8, -40, 1, "expired");
  // Ravi's rows add up to 300 - 200 - 50 - 40 - 100 = -90.
  ledger(8, -100, 1, "adjust");
  auto s = ok_body(call("loyalty_summary"));
  EXPECT_EQ(s["members"], 2);
  EXPECT_EQ(s["optedOut"], 1);
  EXPECT_EQ(s["pointsOut"], 1234);  // Ravi's −90 adds nothing
  // 1234 points at 25 paise each. Ravi's debt must not make the shop's liability smaller.
  EXPECT_EQ(s["liabilityPaise"], 30'850);
  EXPECT_EQ(s["earned30d"], 300);
  // 200 redeemed and 50 for a reward. Expired points and adjustments by hand are not counted as
  // used.
  EXPECT_EQ(s["used30d"], 250);
  EXPECT_EQ(s["expiring30d"], 0);
  // Ravi is listed despite his negative balance; Meena has opted out and is not.
  EXPECT_EQ(s["top"].size(), 2u);
  EXPECT_EQ(s["top"][0]["customerId"], 7);
}

// Ties on balance go by name (byte order), then by id; deleted customers,
// opted-out members and customers without a member row stay out.
TEST_F(LoyaltyMembers, SummaryTopTenKeepsTheListsOrder) {
  set("loyalty.json", R"({"enabled":true,"expiryMonths":12,"tiersOn":true})");
  set("loyalty.expired_at", std::to_string(now));  // no sweep
  // The rows are chosen for the tie rules: two Aruns, one "arun" in small letters, one deleted
  // customer and one who opted out. Member 22 is inserted before 21, so insertion order can't pass
  // for id order. Om has no ledger rows but a tier set by hand.
  exec("INSERT INTO customers (id, name, phone, is_deleted) VALUES (20, 'Kiran', NULL, 0), (21, 'Arun', NULL, 0), "
       "(22, 'Arun', NULL, 0), (23, 'arun', NULL, 0), (24, 'Bela', NULL, 0), (25, 'Om', NULL, 0), "
       "(26, 'Dev', NULL, 0), (27, 'Esha', NULL, 0), (28, 'Zoya', NULL, 0), (29, 'Farah', NULL, 0), "
       "(30, 'Gita', NULL, 0), (31, 'Hari', NULL, 1);"
       "INSERT INTO loyalty_members (customer_id, status, tier_id) VALUES (22, 'in', 0), (21, 'in', 0), (7, 'in', 0), "
       "(20, 'in', 0), (23, 'in', 0), (24, 'in', 0), (25, 'in', 2), (26, 'in', 0), (27, 'in', 0), (28, 'in', 0), "
       "(29, 'in', 0), (30, 'out', 0), (31, 'in', 0);"
       "INSERT INTO loyalty_txns (customer_id, points, at, note, spend_paise) VALUES "
       "(24, 100, " + std::to_string(now - kDayMs) + ", 'earned', 1500000)");
  // Four members tie at 50, so their order rests on name and id alone.
  for (int64_t id : {20, 21, 22, 23}) ledger(id, 50, 1, "earned");
  ledger(7, 60, 340, "earned");  // due in 30 days, less what was used
  ledger(7, -20, 1, "redeemed");
  // Dev ends at 10 - 20 = -10, which makes him the last of eleven and the one cut from the top
  // ten.
  ledger(26, 10, 400, "earned");
  ledger(26, -20, 1, "adjust");
  ledger(27, 5, 1, "earned");
  ledger(27, -5, 1, "redeemed");
  ledger(28, 1, 1, "earned");
  // Past expiry, but the sweep is held off by the time stored above, so the 30 points still count.
  ledger(29, 30, 400, "earned");
  ledger(30, 70, 400, "earned");
  ledger(31, 999, 400, "earned");
  // Ravi has no member row here, so his 500 points must not show up in any figure.
  ledger(8, 500, 400, "earned");

  auto s = ok_body(call("loyalty_summary"));
  std::vector<int64_t> top;
  for (const auto& m : s["top"]) top.push_back(m["customerId"]);
  // Balances in this order are 100, four times 50, 40, 30, 1, 0 and 0. Capitals sort before small
  // letters in byte order, which puts "arun" after Kiran.
  EXPECT_EQ(top, (std::vector<int64_t>{24, 21, 22, 20, 23, 7, 29, 28, 27, 25}));
  auto listed_in = listed(json::object());
  // The list holds all eleven members; cut to ten it must match the summary's own top list.
  listed_in.resize(10);
  EXPECT_EQ(top, listed_in);
  EXPECT_EQ(s["top"][9]["tier"]["name"], "Gold");
  // Thirteen member rows less the one opted out and the one deleted.
  EXPECT_EQ(s["members"], 11);
  EXPECT_EQ(s["optedOut"], 1);
  // 100 + 4 × 50 + 40 + 30 + 1 = 371; Dev's -10 is not subtracted.
  EXPECT_EQ(s["pointsOut"], 371);
  // Asha's 60 less the 20 used gives 40, and Farah's overdue 30 are included. Dev used more than
  // his old points and adds nothing.
  EXPECT_EQ(s["expiring30d"], 70);
  // Gold is reached by Bela through her spend and by Om through the tier set by hand. The other
  // nine are Silver, and tiers without members are still listed.
  EXPECT_EQ(s["tiers"], json::parse(R"([["Silver",9],["Gold",2],["Platinum",0]])"));
}

// Past 100,000 members only the first 100,000 of the list count.
TEST_F(LoyaltyMembers, SummaryCountsTheFirstHundredThousand) {
  set("loyalty.json", R"({"enabled":true,"expiryMonths":12,"tiersOn":true})");
  set("loyalty.expired_at", std::to_string(now));
  // Creates the ids 1000 to 100999, exactly 100,000 members, with 2 points each that are 400 days
  // old. Plain SQL in one statement per table keeps the test quick.
  exec("WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 100999) "
       "INSERT INTO customers (id, name) SELECT i, 'M' || i FROM n;"
       "INSERT INTO loyalty_members (customer_id, status) SELECT id, 'in' FROM customers WHERE id >= 1000;"
       "INSERT INTO loyalty_txns (customer_id, points, at, note) SELECT id, 2, " +
       std::to_string(now - 400 * kDayMs) + ", 'earned' FROM customers WHERE id >= 1000");
  auto all = ok_body(call("loyalty_summary"));
  EXPECT_EQ(all["members"], 100'000);
  EXPECT_EQ(all["pointsOut"], 200'000);
  // All the points are past expiry and no sweep runs, so both figures are 100,000 × 2.
  EXPECT_EQ(all["expiring30d"], 200'000);

  // Last by name at the same balance: left out, with its Platinum spend.
  exec("INSERT INTO customers (id, name) VALUES (200000, 'Zed');"
       "INSERT INTO loyalty_members (customer_id, status) VALUES (200000, 'in');"
       "INSERT INTO loyalty_txns (customer_id, points, at, note, spend_paise) VALUES (200000, 2, " +
       std::to_string(now - 400 * kDayMs) + ", 'earned', 0), (200000, 0, " + std::to_string(now - kDayMs) +
       ", 'earned', 5000000)");
  auto capped = ok_body(call("loyalty_summary"));
  EXPECT_EQ(capped["members"], 100'000);
  EXPECT_EQ(capped["pointsOut"], 200'000);
  EXPECT_EQ(capped["expiring30d"], 200'000);
  // Zed's 5000000 paise would make him Platinum. The 0 shows that the tier counts use the same cut
  // list as the other figures.
  EXPECT_EQ(capped["tiers"], json::parse(R"([["Silver",100000],["Gold",0],["Platinum",0]])"));
  // M1000 is the start of names such as M10000, and a shorter name sorts before those that extend
  // it.
  EXPECT_EQ(capped["top"][0]["customerId"], 1000);
}

TEST_F(LoyaltyMembers, AdjustmentWritesBothRowsOrNeither) {
  // The limit is a million in either direction, inclusive, and 0 is refused because it would
  // change nothing.
  const std::vector<std::pair<int64_t, bool>> points = {{1, true},     {-1, true},      {1'000'000, true},
                                                        {-1'000'000, true}, {0, false}, {1'000'001, false}};
  for (const auto& [p, ok] : points) {
    auto r = call("loyalty_adjust", {{"customerId", 7}, {"points", p}, {"reason", "counted again"}});
    if (ok) EXPECT_TRUE(r.ok) << p;
    else EXPECT_EQ(error_message(r), "points to add or take away") << p;
  }
  EXPECT_EQ(error_message(call("loyalty_adjust", {{"customerId", 7}, {"points", 5}, {"reason", "   "}})), "write why");
  // Clears the rows left by the loop, because the queries below have no WHERE and expect a single
  // row.
  exec("DELETE FROM loyalty_txns; DELETE FROM audit_log");
  // A leading space and 300 letters, to test trimming and cutting in one go.
  auto card = ok_body(call("loyalty_adjust", {{"customerId", 7}, {"points", -500}, {"reason", " " + std::string(300, 'r')}}));
  // An adjustment may push the balance below 0; only its value in money stops at 0.
  EXPECT_EQ(card["balance"], -500);
  EXPECT_EQ(card["valuePaise"], 0);
  // The ledger cuts the reason to 200 characters, while the audit log below keeps all 300.
  EXPECT_EQ(text("SELECT note || ' ' || length(reason) || ' ' || by_user || ' ' || spend_paise FROM loyalty_txns"),
            "adjust 200 Owner 0");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log"),
            R"({"by":"Owner","points":-500,"reason":")" + std::string(300, 'r') + R"("})");

  // The audit row fails, and the points written along with it must be undone: no change of points
  // without a record of who made it.
  expect_nothing_kept("loyalty_adjust", {{"customerId", 7}, {"points", 25}, {"reason", "gift"}}, "audit_log");
  act_as(perms_preset_cashier());
  EXPECT_EQ(error_message(call("loyalty_adjust", {{"customerId", 7}, {"points", 25}, {"reason", "gift"}})),
            "not allowed for you: changing points. Ask the owner");
}

}  // namespace
}  // namespace tv
