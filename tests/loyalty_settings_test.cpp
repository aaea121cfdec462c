#include <gtest/gtest.h>

#include "ipc/stored_settings.h"
#include "loyalty/bill_hooks.h"
#include "loyalty/settings.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

class LoyaltyStore : public test::CommandTest {};

TEST_F(LoyaltyStore, LoyaltySettingsAndOlderKeys) {
  set("loyalty.json", R"({"enabled":true})");
  LoyaltySettings on;
  on.enabled = true;
  EXPECT_EQ(*loyalty_settings_get(conn()), on);

  set("loyalty.json", R"({"autoSend":{"tier":false}})");
  auto partly = *loyalty_settings_get(conn());
  EXPECT_EQ(partly.auto_send, (AutoSend{.earned = true, .welcome = true, .tier = false, .reward = true}));

  LoyaltySettings full = on;
  full.min_redeem = 20;
  full.messages.statement = "नमस्ते {name}";
  full.otp_api = true;
  set("loyalty.json", ipc::loyalty_settings_to_text(full));
  EXPECT_EQ(*loyalty_settings_get(conn()), full);

  // An unreadable text gives way to the four older keys.
  set("loyalty.enabled", "1");
  set("loyalty.rupees_per_point", "+250");
  set("loyalty.point_value", "50 ");
  set("loyalty.min_redeem", "-10");
  for (const char* text : {R"({"messages":null})", R"({"minRedeem":"50"})", ""}) {
    set("loyalty.json", text);
    LoyaltySettings old;
    old.enabled = true;
    old.rupees_per_point = 250;
    old.min_redeem = -10;
    EXPECT_EQ(*loyalty_settings_get(conn()), old) << text;
  }
  for (const char* flag : {"true", " 1", "1 ", "01", ""}) {
    set("loyalty.enabled", flag);
    EXPECT_FALSE(loyalty_settings_get(conn())->enabled) << flag;
  }
}

class LoyaltyReturns : public test::CommandTest {
 protected:
  void SetUp() override { platform::set_test_clock([] { return int64_t(1709614800000); }); }
  void TearDown() override { platform::set_test_clock({}); }
  // Customer 7's sale `bill` earned `points` on `spend`.
  void earned(int64_t bill, int64_t points, int64_t spend) {
    exec("INSERT INTO loyalty_txns (customer_id, bill_id, points, at, note, spend_paise) VALUES (7, " +
         std::to_string(bill) + ", " + std::to_string(points) + ", 0, 'earned', " + std::to_string(spend) + ")");
  }
  // The return `ret` of `refund` against `sale`, committed; the points taken back.
  int64_t take_back(int64_t ret, int64_t sale, int64_t refund) {
    auto tx = Tx::begin(conn());
    EXPECT_TRUE(tx);
    auto back = loyalty_on_return(*tx, 7, ret, sale, refund);
    EXPECT_TRUE(back) << back.error().message();
    EXPECT_TRUE(tx->commit());
    return back ? *back : -1;
  }
  std::string return_rows() {
    return text("SELECT COALESCE(group_concat(bill_id || ' ' || points || ' ' || spend_paise || ' ' || reason, '|'), "
                "'') FROM (SELECT * FROM loyalty_txns WHERE note = 'return' ORDER BY id)");
  }
};

TEST_F(LoyaltyReturns, PointsGoBackInProportionToTheSpendReturned) {
  earned(40, 18, 150000);
  exec("INSERT INTO loyalty_txns (customer_id, bill_id, points, at, note, spend_paise) VALUES (8, 40, 99, 0, "
       "'earned', 150000)");  // another customer's row of the same bill
  EXPECT_EQ(take_back(41, 40, 50000), 6);  // keeps 100000 × 18 ÷ 150000 = 12
  EXPECT_EQ(text("SELECT customer_id || ' ' || at FROM loyalty_txns WHERE note = 'return'"), "7 1709614800000");
  EXPECT_EQ(take_back(42, 40, 100000), 12);
  EXPECT_EQ(take_back(43, 40, 10000), 0);
  EXPECT_EQ(return_rows(), "41 -6 -50000 bill 40|42 -12 -100000 bill 40");

  // More than the sale's spend at once: all of it and every point.
  exec("DELETE FROM loyalty_txns");
  earned(50, 18, 150000);
  EXPECT_EQ(take_back(51, 50, 200000), 18);
  EXPECT_EQ(return_rows(), "51 -18 -150000 bill 50");

  // Nothing refunded: nothing taken, nothing written.
  exec("DELETE FROM loyalty_txns");
  earned(60, 18, 150000);
  for (int64_t refund : {0, -500}) EXPECT_EQ(take_back(61, 60, refund), 0) << refund;
  EXPECT_EQ(return_rows(), "");
}

TEST_F(LoyaltyReturns, ASaleWithoutEarnedSpendFallsBackToTheRate) {
  struct Case {
    std::string enabled, rate;
    int64_t back;
    std::string rows;
  };
  // The older single keys still carry a rate of 0, which the save refuses.
  const std::vector<Case> cases = {
      {"1", "100", 5, "71 -5 0 bill 70"},
      {"0", "100", 0, ""},
      {"1", "0", 0, ""},
      {"1", "-3", 0, ""},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM loyalty_txns");
    set("loyalty.enabled", c.enabled);
    set("loyalty.rupees_per_point", c.rate);
    EXPECT_EQ(take_back(71, 70, 50000), c.back) << c.enabled << " " << c.rate;
    EXPECT_EQ(return_rows(), c.rows) << c.enabled << " " << c.rate;
  }
}

}  // namespace
}  // namespace tv
