/*
 * Tests two parts of the loyalty code against a real database: reading and saving the programme's
 * settings, and the points a returned sale takes back. The settings tests write raw rows and read
 * them through the same calls the program uses, so they fix both the accepted texts and the stored
 * form. The return tests seed ledger rows by hand, run each return in its own committed
 * transaction and then read the ledger back. Returns against one sale build on each other, so the
 * order of the calls within a test matters.
 */
#include <gtest/gtest.h>

#include "ipc/stored_settings.h"
#include "loyalty/bill_hooks.h"
#include "loyalty/settings.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

class LoyaltyStore : public test::CommandTest {};

// Keys absent from loyalty.json take their defaults, also inside a nested object: a text that
// names only `tier` leaves the other three automatic messages on.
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
  // One wrong type, such as minRedeem as a string, rejects the whole text. In the older keys
  // "+250" and "-10" are read without a range check, while "50 " with its trailing blank is not a
  // number, so the point value keeps its default.
  for (const char* text : {R"({"messages":null})", R"({"minRedeem":"50"})", ""}) {
    set("loyalty.json", text);
    LoyaltySettings old;
    old.enabled = true;
    old.rupees_per_point = 250;
    old.min_redeem = -10;
    EXPECT_EQ(*loyalty_settings_get(conn()), old) << text;
  }
  // loyalty.json is still the empty text from the loop above, so the older flag decides here. Only
  // the exact text "1" switches the programme on.
  for (const char* flag : {"true", " 1", "1 ", "01", ""}) {
    set("loyalty.enabled", flag);
    EXPECT_FALSE(loyalty_settings_get(conn())->enabled) << flag;
  }
}

TEST_F(LoyaltyStore, SavingChecksTheNumbersAndStoresOneForm) {
  using ipc::json;
  using test::ok_body;
  auto save = [&](json settings) { return call("save_loyalty_settings", {{"settings", std::move(settings)}}); };
  const std::string refused = "check the loyalty numbers";
  // Each pair is saved alone, so the refusal can come only from that one number. Most values sit
  // one step outside the range, such as 29 and 731 for a window of 30 to 730 days.
  const std::vector<std::pair<const char*, int64_t>> out_of_range = {
      {"tierWindowDays", 29}, {"tierWindowDays", 731}, {"maxRedeemPct", 0},   {"maxRedeemPct", 101},
      {"expiryMonths", 61},   {"minRedeem", 0},        {"rupeesPerPoint", 0}, {"welcomePoints", -1},
      {"pointValuePaise", 100001}, {"birthdayPoints", 100001}};
  for (const auto& [key, value] : out_of_range)
    EXPECT_EQ(test::error_message(save({{key, value}})), refused) << key << " " << value;
  EXPECT_FALSE(setting("loyalty.json")) << "nothing stored";

  // The same limits from the inside. Zero is a valid value for the expiry months and the welcome
  // points, though not for minRedeem or rupeesPerPoint.
  const std::vector<std::pair<const char*, int64_t>> edges = {
      {"tierWindowDays", 30}, {"tierWindowDays", 730}, {"maxRedeemPct", 100}, {"expiryMonths", 0},
      {"expiryMonths", 60},   {"welcomePoints", 0},    {"welcomePoints", 100000}};
  for (const auto& [key, value] : edges) EXPECT_EQ(ok_body(save({{key, value}}))[key], value) << key;

  std::string deva;
  for (int i = 0; i < 500; ++i) deva += "नम";  // 1000 characters, 3000 bytes
  // Blanks are trimmed before the text is cut to 1000 characters. Cutting first would count the
  // two leading blanks and leave 998 letters. The limit counts characters, not bytes, so the
  // 3000-byte Devanagari text survives whole.
  auto stored = ok_body(save({{"enabled", true},
                              {"messages", {{"welcome", "  " + std::string(1200, 'w') + " "},
                                            {"earned", " \t "},
                                            {"statement", deva}}}}));
  EXPECT_EQ(stored["messages"]["welcome"], std::string(1000, 'w'));
  EXPECT_EQ(stored["messages"]["earned"], "");
  EXPECT_EQ(stored["messages"]["statement"], deva);
  EXPECT_EQ(setting("loyalty.enabled"), "1");
  // The stored text must equal what the writer makes of the settings read back, so equal settings
  // give equal texts.
  EXPECT_EQ(*setting("loyalty.json"), ipc::loyalty_settings_to_text(*loyalty_settings_get(conn())));

  // The same settings again fire no trigger.
  const auto rev = setting("loyalty.cfg_rev");
  EXPECT_TRUE(save(stored).ok);
  EXPECT_EQ(setting("loyalty.cfg_rev"), rev);
  stored["minRedeem"] = 60;
  EXPECT_TRUE(save(stored).ok);
  EXPECT_NE(setting("loyalty.cfg_rev"), rev);

  act_as(perms_preset_manager());
  EXPECT_EQ(test::error_message(save(json::object())), "not allowed for you: shop settings. Ask the owner");
  act_as(perms_preset_cashier());
  // The value 0 would be refused as a number too, so this answer shows that the right is checked
  // before the numbers. Reading stays open to the cashier.
  EXPECT_EQ(test::error_message(save({{"minRedeem", 0}})), "not allowed for you: shop settings. Ask the owner");
  EXPECT_EQ(ok_body(call("loyalty_settings"))["minRedeem"], 60);
}

class LoyaltyReturns : public test::CommandTest {
 protected:
  // The clock is fixed because the `at` of a return row comes from it; clearing it afterwards
  // keeps the fixed time out of other tests.
  void SetUp() override { platform::set_test_clock([] { return int64_t(1709614800000); }); }
  void TearDown() override { platform::set_test_clock({}); }
  // Customer 7's sale `bill` earned `points` on `spend`.
  void earned(int64_t bill, int64_t points, int64_t spend) {
    exec("INSERT INTO loyalty_txns (customer_id, bill_id, points, at, note, spend_paise) VALUES (7, " +
         std::to_string(bill) + ", " + std::to_string(points) + ", 0, 'earned', " + std::to_string(spend) + ")");
  }
  // The return `ret` of `refund` against `sale`, committed; the points taken back.
  int64_t take_back(int64_t ret, int64_t sale, int64_t refund) {
    // Committing matters: a later return of the same sale must see what this one took. A failure
    // yields -1, which no test expects as a result.
    auto tx = Tx::begin(conn());
    EXPECT_TRUE(tx);
    auto back = loyalty_on_return(*tx, 7, ret, sale, refund);
    EXPECT_TRUE(back) << back.error().message();
    EXPECT_TRUE(tx->commit());
    return back ? *back : -1;
  }
  std::string return_rows() {
    // The inner query fixes the order by id, and COALESCE turns the NULL that group_concat gives
    // for no rows into an empty text.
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
  // The first return left 100000 of spend and 12 points, so this refund clears both. The third
  // finds nothing left, gives 0 and writes no row.
  EXPECT_EQ(take_back(42, 40, 100000), 12);
  EXPECT_EQ(take_back(43, 40, 10000), 0);
  EXPECT_EQ(return_rows(), "41 -6 -50000 bill 40|42 -12 -100000 bill 40");

  // More than the sale's spend at once: all of it and every point.
  exec("DELETE FROM loyalty_txns");
  earned(50, 18, 150000);
  // The refund is capped at the 150000 the sale has, so the row records -150000 and not -200000.
  EXPECT_EQ(take_back(51, 50, 200000), 18);
  EXPECT_EQ(return_rows(), "51 -18 -150000 bill 50");

  // Nothing refunded: nothing taken, nothing written.
  exec("DELETE FROM loyalty_txns");
  earned(60, 18, 150000);
  for (int64_t refund : {0, -500}) EXPECT_EQ(take_back(61, 60, refund), 0) << refund;
  EXPECT_EQ(return_rows(), "");
}

// With no spend on the earned row the proportion can't be worked out, so the refund is converted
// at the current rate: 50000 paise are 500 rupees, and at 100 rupees a point that makes 5 points.
TEST_F(LoyaltyReturns, ASaleWithoutEarnedSpendFallsBackToTheRate) {
  struct Case {
    std::string enabled, rate;
    int64_t earned;  // points of the sale's "earned" row without spend; -1: no row
    int64_t back;
    std::string rows;
  };
  // The older single keys still carry a rate of 0, which the save refuses.
  const std::vector<Case> cases = {
      {"1", "100", 10, 5, "71 -5 0 bill 70"},
      {"1", "100", 3, 3, "71 -3 0 bill 70"},  // never more than the sale earned
      {"1", "100", -1, 0, ""},                // a sale that earned nothing gives nothing back
      {"0", "100", 10, 0, ""},
      {"1", "0", 10, 0, ""},
      {"1", "-3", 10, 0, ""},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM loyalty_txns");
    set("loyalty.enabled", c.enabled);
    set("loyalty.rupees_per_point", c.rate);
    if (c.earned >= 0) earned(70, c.earned, 0);
    EXPECT_EQ(take_back(71, 70, 50000), c.back) << c.enabled << " " << c.rate << " " << c.earned;
    EXPECT_EQ(return_rows(), c.rows) << c.enabled << " " << c.rate << " " << c.earned;
  }
  // What earlier returns took back counts against the cap.
  exec("DELETE FROM loyalty_txns");
  set("loyalty.enabled", "1");
  set("loyalty.rupees_per_point", "100");
  earned(70, 7, 0);
  // The sale earned 7. The first return takes the full 5, the second only the 2 that remain, and
  // the third nothing.
  EXPECT_EQ(take_back(71, 70, 50000), 5);
  EXPECT_EQ(take_back(72, 70, 50000), 2);
  EXPECT_EQ(take_back(73, 70, 50000), 0);
}

}  // namespace
}  // namespace tv
