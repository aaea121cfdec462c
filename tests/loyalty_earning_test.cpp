// Points a bill earns (tiers, offers, birthdays, udhaar) and the points of
// bills made on phones, on a real database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "loyalty/phone_bills.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "platform/clock.h"
#include "support.h"
#include "support/bill_draft.h"

namespace tv {
namespace {

using ipc::json;

// In India this is 01:30 on Sunday, so a weekday taken from UTC would be the wrong one.
constexpr int64_t kSaturday8pmUtc = 1'710'014'400'000;  // 2024-03-09 20:00 UTC, Sunday in India
constexpr int64_t kMar7 = 1'709'791'200'000;            // 06:00 UTC on these days
constexpr int64_t kMar8 = 1'709'877'600'000;
constexpr int64_t kMar13 = 1'710'309'600'000;
constexpr int64_t kMar14 = 1'710'396'000'000;
// 365 days after kMar7.
constexpr int64_t kMar7NextYear = 1'741'327'200'000;

// Runs in India's zone, as the shop does.
class IndiaClock {
 public:
  // The POSIX form counts west of Greenwich as positive, so -5:30 means ahead of UTC. The C
  // library rereads the zone when tzset is called.
  IndiaClock() {
    // Copied into a string because setenv may invalidate the pointer from getenv. The optional
    // keeps an unset TZ apart from an empty one, so the destructor can restore either.
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
  }
  ~IndiaClock() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

class LoyaltyEarning : public test::CommandTest {
 protected:
  void SetUp() override {
    exec("INSERT INTO customers (id, name, phone, cloud_id) VALUES (7, 'Asha', '9876543210', 'cust_a'), "
         "(8, 'Ravi', NULL, NULL)");
    settings(R"({"enabled":true})");
    // Without tiers no multiplier applies, and a test can count on one point for each 10000 paise
    // until it adds its own.
    exec("DELETE FROM loyalty_tiers");  // the shop's starting tiers
  }
  void settings(const std::string& text) { set("loyalty.json", text); }
  // Reads the settings afresh, so a change made by the test applies at once, and commits, so the
  // next call sees these rows in the ledger. On failure it returns an empty result, and the test's
  // own comparisons can still run.
  EarnResult earn(int64_t spend, int64_t at, int64_t bill = 40, int64_t customer = 7) {
    auto s = loyalty_settings_get(conn());
    auto tx = Tx::begin(conn());
    EXPECT_TRUE(s && tx);
    auto r = earn_points(*tx, *s, customer, bill, spend, at);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    EXPECT_TRUE(tx->commit());
    return r ? *r : EarnResult{};
  }
  std::string rows(const std::string& where = "1") {
    // Rows are put in order inside the subquery before they are joined. An empty ledger gives an
    // empty string, not NULL.
    return text("SELECT COALESCE(group_concat(note || ' ' || points || ' ' || reason, '|'), '') FROM (SELECT * FROM "
                "loyalty_txns WHERE " + where + " ORDER BY id)");
  }
  // Being a member, it is set before SetUp runs and undone after TearDown.
  IndiaClock india;
};

TEST_F(LoyaltyEarning, TiersAndOffersMakeUpThePoints) {
  // 1.15 × 100 lies just below 115 in floating point.
  exec("INSERT INTO loyalty_tiers (id, name, min_spend_paise, multiplier) VALUES (1, 'Silver', 0, 1.15)");
  exec("INSERT INTO loyalty_members (customer_id, status) VALUES (7, 'in')");
  // 1000000 paise make 100 base points; rounding the product straight down would give 114.
  EXPECT_EQ(earn(1'000'000, kMar7).points, 115);

  exec("DELETE FROM loyalty_txns; UPDATE loyalty_tiers SET name = 'Gold', multiplier = 1.25");
  // Multiplier offers don't stack: the ×2 is used and the ×1.5 is left out. Stacked, they would
  // give floor(15 × 1.25 × 3) + 50 = 106.
  exec("INSERT INTO loyalty_offers (id, name, kind, value) VALUES (1, 'Big bill', 'bonus', 50), "
       "(2, 'Double days', 'multiplier', 2), (3, 'Old', 'multiplier', 1.5)");
  EarnResult r = earn(150'000, kMar7);
  EXPECT_EQ(r.points, 87);  // floor(15 × 1.25 × 2) + 50
  EXPECT_EQ(r.base_points, 15);
  EXPECT_EQ(rows(), "earned 87 Gold ×1.25 · Big bill +50 · Double days ×2");
  EXPECT_EQ(r.tier_before, "Gold");
  EXPECT_EQ(r.tier_after, "Gold");

  // An offer for a tier that was deleted, or above the customer's, never applies.
  exec("DELETE FROM loyalty_txns; UPDATE loyalty_offers SET min_tier_id = 9 WHERE id = 1");
  exec("INSERT INTO loyalty_tiers (id, name, min_spend_paise, multiplier) VALUES (2, 'Platinum', 500000, 2)");
  exec("UPDATE loyalty_offers SET min_tier_id = 2 WHERE id = 2");
  // With the ×2 now reserved for Platinum, the ×1.5 that lost to it before applies.
  EXPECT_EQ(earn(150'000, kMar7).reasons, (std::vector<std::string>{"Gold ×1.25", "Old ×1.5"}));

  // The bill that lifts the customer into Platinum still earns at Gold's rate.
  exec("DELETE FROM loyalty_txns; DELETE FROM loyalty_offers");
  r = earn(600'000, kMar7);
  // 60 base points × 1.25 = 75; at Platinum's rate it would be 120.
  EXPECT_EQ(r.points, 75);
  EXPECT_EQ(r.tier_before, "Gold");
  EXPECT_EQ(r.tier_after, "Platinum");
}

TEST_F(LoyaltyEarning, OfferDaysAreTheShopsLocalDays) {
  // Days are a bit mask that starts at Sunday: 1 is Sunday and 64 is Saturday.
  exec("INSERT INTO loyalty_offers (id, name, kind, value, days) VALUES (1, 'Sunday', 'bonus', 10, 1), "
       "(2, 'Saturday', 'bonus', 20, 64)");
  // 1 base point + 10. Taking the day from UTC would give 21.
  EXPECT_EQ(earn(10'000, kSaturday8pmUtc).points, 11);
  EXPECT_EQ(rows("note = 'earned'"), "earned 11 Sunday +10");
}

TEST_F(LoyaltyEarning, BirthdayPaysWithinSixDaysOnceIn300Days) {
  settings(R"({"enabled":true,"birthdayPoints":25,"tiersOn":false})");
  exec("INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (7, 'in', '03-07')");
  // Seven days after the birthday is one too many; the next line is at six.
  EXPECT_EQ(earn(10'000, kMar14).birthday_points, 0);
  EXPECT_EQ(earn(10'000, kMar13, 41).birthday_points, 25);
  // The bonus is a ledger row of its own, apart from the points for the spending.
  EXPECT_EQ(rows("bill_id = 41"), "earned 1 |birthday 25 Birthday bonus");
  EXPECT_EQ(earn(10'000, kMar13 + 3600'000, 42).birthday_points, 0) << "once";

  // The earlier bonus has to go from the ledger, or it would block the one expected next.
  exec("DELETE FROM loyalty_txns");
  EarnResult r = earn(10'000, kMar7, 43);
  EXPECT_EQ(r.reasons, (std::vector<std::string>{"Birthday bonus +25"}));
  EXPECT_EQ(earn(10'000, kMar8, 44).birthday_points, 0);
  // 365 days after the last bonus, so the 300-day wait is over.
  EXPECT_EQ(earn(10'000, kMar7NextYear, 45).birthday_points, 25);

  // A birthday kept before the customer joined pays on the bill that joins him.
  exec("INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (8, 'none', '03-07')");
  EXPECT_EQ(earn(10'000, kMar7, 46, 8).birthday_points, 25);
  EXPECT_EQ(text("SELECT status || ' ' || birthday FROM loyalty_members WHERE customer_id = 8"), "in 03-07");
}

TEST_F(LoyaltyEarning, UdhaarEarnsOnlyWhenTheShopSaysSo) {
  settings(R"({"enabled":true,"earnOnUdhaar":false,"tiersOn":false})");
  auto draft = test::bill_draft({test::bill_line(0, "Rice", 120'000, 1, 120'000)}, "UDHAAR");
  draft["customerId"] = 7;
  draft["extra"]["paidNowPaise"] = 30'000;
  test::ok_body(call("save_bill", {{"draft", draft}}));
  // 30000 of the 120000 paise were paid at once, so the bill earns 3 points and not 12.
  EXPECT_EQ(text("SELECT spend_paise || ' ' || points FROM loyalty_txns WHERE note = 'earned'"), "30000 3");
}

// The save answers the figures a later read of the bill finds in the ledger.
TEST_F(LoyaltyEarning, TheSavedBillAnswersWhatItsLedgerHolds) {
  settings(R"({"enabled":true,"tiersOn":false,"welcomePoints":10,"birthdayPoints":25})");
  char today[8];
  // The save runs on the current time, so the birthday has to be today's local date. If midnight
  // passes in between, the bonus still falls within its six days.
  const CivilTime d = civil_day(local_day_number(platform::now_ms()));
  std::snprintf(today, sizeof today, "%02d-%02d", d.month, d.day);
  exec(std::string("INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (7, 'none', '") + today +
       "'), (8, 'out', '')");
  exec("INSERT INTO loyalty_txns (customer_id, points, at, note) VALUES (7, 40, 1, 'bonus'), (7, -5, 2, 'adjust'), "
       "(8, 30, 1, 'bonus')");
  auto draft = test::bill_draft({test::bill_line(0, "Rice", 150'000, 1, 150'000)});
  struct Case { int64_t customer; json earned, balance; };
  // Asha starts at 40 - 5 = 35, and 35 + 15 + 25 + 10 = 85. The welcome points count in the
  // balance but not in the points earned by the bill. Ravi has opted out, so his balance is null
  // although 30 points are in his ledger.
  for (const Case& c : {Case{7, 40, 85}, Case{8, 0, nullptr}}) {  // 15 earned + 25 birthday (+ 10 welcome)
    draft["customerId"] = c.customer;
    const json saved = test::ok_body(call("save_bill", {{"draft", draft}}));
    EXPECT_EQ(saved["extra"]["pointsEarned"], c.earned) << c.customer;
    EXPECT_EQ(saved["extra"]["pointsBalance"], c.balance) << c.customer;
    const json read = test::ok_body(call("get_bill", {{"id", saved["id"]}}));
    EXPECT_EQ(read["extra"]["pointsEarned"], c.earned) << c.customer;
    EXPECT_EQ(read["extra"]["pointsBalance"], c.balance) << c.customer;
  }
}

class PhoneBills : public LoyaltyEarning {
 protected:
  static constexpr int64_t kNow = 1'750'000'000'000;
  void SetUp() override {
    // The base fixture has to run first: it adds the customers and writes settings that the next
    // line replaces.
    LoyaltyEarning::SetUp();
    settings(R"({"enabled":true,"tiersOn":false,"welcomePoints":10})");
    set("loyalty.phone_from", std::to_string(kNow - 20 * kDayMs));
  }
  // Writes the bill straight to the table, past the save command, so that no points are given
  // until apply is called.
  void bill(int64_t id, const std::string& cloud_id, std::optional<int64_t> customer, int64_t total,
            int64_t days_ago = 1, const std::string& mode = "CASH", int64_t paid = 0) {
    exec("INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, amount_paid_paise, "
         "payment_mode) VALUES (" + std::to_string(id) + ", '" + cloud_id + "', " +
         std::to_string(kNow - days_ago * kDayMs) + ", " + (customer ? std::to_string(*customer) : "NULL") + ", " +
         std::to_string(total) + ", " + std::to_string(total) + ", " + std::to_string(paid) + ", '" + mode + "')");
  }
  // True means that the ledger was changed. A failure also returns false, but it has already
  // failed the test by then.
  bool apply(int64_t id) {
    auto tx = Tx::begin(conn());
    EXPECT_TRUE(tx);
    auto r = loyalty_from_cloud_bill(*tx, id, kNow);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    EXPECT_TRUE(tx->commit());
    return r && *r;
  }
  std::string bill_rows() {
    return text("SELECT COALESCE(group_concat(customer_id || ' ' || note || ' ' || points || ' ' || "
                "COALESCE(cloud_id, '-'), '|'), '') FROM (SELECT * FROM loyalty_txns ORDER BY id)");
  }
};

TEST_F(PhoneBills, OnlyPhoneIdsEarn) {
  // Digits must end the id, either right after "bill_" or after a device part such as M2; the D1
  // form below is not a phone's.
  for (const char* id : {"bill_M2_57", "bill_57"}) EXPECT_TRUE(is_phone_bill_id(id)) << id;
  for (const char* id : {"bill_D1_57", "bill_5a", "bill_M", "bill_", "", "bill__5"})
    EXPECT_FALSE(is_phone_bill_id(id)) << id;

  bill(1, "bill_M2_57", 7, 100'000);
  bill(2, "bill_D1_57", 7, 100'000);
  EXPECT_TRUE(apply(1));
  EXPECT_FALSE(apply(2));
  // The row ids are built from the customer's and the bill's own cloud ids, so the same bill gives
  // the same ids again.
  EXPECT_EQ(bill_rows(), "7 welcome 10 lt_welcome_cust_a|7 earned 10 lt_bill_bill_M2_57");
  EXPECT_FALSE(apply(1)) << "unchanged: given once";
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns"), 2);
}

TEST_F(PhoneBills, ChangesFollowTheBill) {
  bill(1, "bill_57", 7, 100'000, 1, "UDHAAR", 30'000);
  bill(2, "bill_58", 7, 100'000, 21);
  // This replaces the whole settings text, welcomePoints included, which is why no welcome row
  // appears below.
  settings(R"({"enabled":true,"tiersOn":false,"earnOnUdhaar":false})");
  EXPECT_TRUE(apply(1));
  EXPECT_FALSE(apply(2)) << "three weeks old";
  EXPECT_EQ(bill_rows(), "7 earned 3 lt_bill_bill_57");

  // Another customer: the first one's rows go, without delete markers left.
  exec("UPDATE bills SET customer_id = 8 WHERE id = 1");
  EXPECT_TRUE(apply(1));
  // Ravi's row carries the same cloud id that Asha's had, because the id comes from the bill and
  // not from the customer.
  EXPECT_EQ(bill_rows(), "8 earned 3 lt_bill_bill_57");
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_tombstones WHERE cloud_id LIKE 'lt_b%'"), 0);

  // Back without its customer: the points go too.
  exec("UPDATE bills SET customer_id = NULL WHERE id = 1");
  EXPECT_TRUE(apply(1));
  EXPECT_EQ(bill_rows(), "");
  // With no customer and no rows left there is nothing more to change.
  EXPECT_FALSE(apply(1));

  // Deleted on the phone while the programme is off.
  exec("UPDATE bills SET customer_id = 7 WHERE id = 1");
  EXPECT_TRUE(apply(1));
  settings(R"({"enabled":false})");
  exec("UPDATE bills SET is_deleted = 1 WHERE id = 1");
  // Being switched off stops new points, but the points of a deleted bill are still taken back.
  EXPECT_TRUE(apply(1));
  EXPECT_EQ(bill_rows(), "");
}

TEST_F(PhoneBills, FirstUseFixesTheStartADayBack) {
  exec("DELETE FROM settings WHERE key = 'loyalty.phone_from'");
  bill(1, "bill_1", 7, 100'000, 0);
  // The helper counts in whole days, so the time is set by hand: 20 hours back is inside the
  // one-day start, and 30 hours is outside.
  exec("UPDATE bills SET timestamp = " + std::to_string(kNow - 20 * 3600'000) + " WHERE id = 1");
  bill(2, "bill_2", 7, 100'000, 0);
  exec("UPDATE bills SET timestamp = " + std::to_string(kNow - 30 * 3600'000) + " WHERE id = 2");
  EXPECT_TRUE(apply(1));
  EXPECT_FALSE(apply(2));
  EXPECT_EQ(setting("loyalty.phone_from"), std::to_string(kNow - kDayMs));
}

TEST_F(PhoneBills, MembersWithoutAPointsLineAreQueued) {
  exec("INSERT INTO loyalty_members (customer_id, status) VALUES (7, 'in'); DELETE FROM loyalty_points_dirty");
  // ASSERT_TRUE returns from the function it is in, so it needs a lambda that returns nothing; a
  // failure ends that call and not the test.
  auto mark = [&](const std::string& cloud, const json& data) { ASSERT_TRUE(mark_points_dirty(conn(), cloud, data)); };
  mark("cust_a", {{"loyaltyPoints", 40}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_points_dirty"), 0);
  mark("cust_a", json::object());
  mark("cust_a", {{"loyaltyPoints", nullptr}});
  // A missing figure and a null one both queue the customer. The second mark raises n on the same
  // row and adds no other.
  EXPECT_EQ(text("SELECT customer_id || ' ' || n FROM loyalty_points_dirty"), "7 2");
  settings(R"({"enabled":false})");
  exec("DELETE FROM loyalty_points_dirty");
  // With the programme off, the same missing figure queues nobody.
  mark("cust_a", json::object());
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_points_dirty"), 0);
}

}  // namespace
}  // namespace tv
