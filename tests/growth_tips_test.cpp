/*
 * Runs the business_tips command on small made-up shops and checks which tips come back, in what
 * order and with what figures. Each test inserts items, bills, credit entries or stock movements
 * at times counted back from `now`, then picks one kind of tip out of the answer with of(). Loops
 * over cases call clear() first, so that sales of one case do not count in the next. Most cases
 * sit just on either side of a limit. The last two tests cover what a user's rights hide, and the
 * command that puts a discount on an item.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "reports_fixture.h"
#include "users/users.h"

namespace tv {
namespace {

using ipc::json;
using test::ItemSpec;
using test::LineSpec;

// The hours of the peak tip are the shop's: India.
class TipsTest : public test::ReportTest {
 protected:
  // Five and a half hours: 5.5 x 3'600'000 ms.
  static constexpr int64_t kOffsetMs = 19'800'000;

  TipsTest() {
    // The value is copied because the setenv below may invalidate the pointer from getenv. In a
    // POSIX zone string the sign is reversed, so "IST-5:30" is five and a half hours ahead of UTC.
    if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
  }
  // The zone belongs to the whole process, so later tests would run in Indian time if it were not
  // put back. tzset makes the C library read the variable again.
  ~TipsTest() override {
    if (old_tz_) ::setenv("TZ", old_tz_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

  json tips() { return test::ok_body(call("business_tips")); }
  json of(const std::string& kind) {
    json out = json::array();
    for (const json& t : tips())
      if (t["kind"] == kind) out.push_back(t);
    return out;
  }
  std::vector<std::string> names(const json& list, const char* key = "name") {
    std::vector<std::string> out;
    for (const json& t : list) out.push_back(t["data"][key]);
    return out;
  }
  void clear() {
    exec("DELETE FROM bill_items; DELETE FROM bills; DELETE FROM items; DELETE FROM customers; "
         "DELETE FROM udhaar_transactions; DELETE FROM stock_movements; DELETE FROM purchase_lines; "
         "DELETE FROM purchases; DELETE FROM suppliers");
  }
  // A bill of one line of `qty` of the item.
  int64_t sold(int64_t item_id, double qty, int64_t at, const std::string& kind = "sale", int64_t total = 100) {
    // The line is named "Item <id>" and not after the item, which shows whether a tip takes its
    // name from the bill line or from the item.
    const int64_t b = bill({.timestamp = at, .kind = kind, .total_paise = total});
    line(b, {.product_id = item_id, .name = "Item " + std::to_string(item_id), .qty = qty, .total_paise = total});
    return b;
  }
  int64_t customer(const std::string& name, int64_t due, const std::string& phone = "9876500001") {
    exec("INSERT INTO customers (name, phone, udhaar_paise, created_at) VALUES ('" + name + "', '" + phone + "', " +
         std::to_string(due) + ", 1)");
    return sqlite3_last_insert_rowid(conn());
  }
  // Writes only the entry, with a fixed amount. The sum owed in a tip comes from udhaar_paise on
  // the customer's row, so the two need not agree.
  void udhaar(int64_t customer_id, const std::string& type, int64_t at) {
    exec("INSERT INTO udhaar_transactions (customer_id, type, amount_paise, timestamp) VALUES (" +
         std::to_string(customer_id) + ", '" + type + "', 100, " + std::to_string(at) + ")");
  }
  void restocked(int64_t item_id, int64_t at, const std::string& reason = "RESTOCK") {
    exec("INSERT INTO stock_movements (item_id, change, balance_after, reason, timestamp) VALUES (" +
         std::to_string(item_id) + ", 5, 5, '" + reason + "', " + std::to_string(at) + ")");
  }
  // The UTC time of `hour` o'clock shop time, `days` local days ago.
  int64_t at_hour(int64_t days, int64_t hour) {
    // Shifts to shop time, cuts to the whole day and shifts back. At 20:00 UTC it is 01:30 in the
    // shop, so midnight was 18:30 UTC; hour 21 of one day ago is then 15:30 UTC.
    const int64_t midnight = (now + kOffsetMs) / kDay * kDay - kOffsetMs;
    return midnight - days * kDay + hour * kHour;
  }

  // Empty when TZ was not set at all, which is restored with unsetenv and is not the same as an
  // empty value.
  std::optional<std::string> old_tz_;
};

TEST_F(TipsTest, AnEmptyShopGivesNone) {
  EXPECT_EQ(tips(), json::array());
  item({.name = "Idle", .price_paise = 100, .stock = 0, .track = true});
  EXPECT_EQ(tips(), json::array());
}

TEST_F(TipsTest, StockoutAtFourDaysLeftAndTheThreeFewest) {
  struct Case {
    double stock;
    bool tip;
  };
  // 20 + 8 sold in 14 days is 2 a day. A stock of 8 lasts 4 days and gives the tip, 9 lasts 4.5
  // and does not, and an item already at 0 gives none.
  for (Case c : {Case{8, true}, {9, false}, {0, false}}) {
    clear();
    const int64_t id = item({.name = "Milk", .variant = "1 l", .unit = "Pcs", .price_paise = 100, .stock = c.stock, .track = true});
    sold(id, 20, now - 13 * kDay);
    sold(id, 8, now - kDay);
    // Counted in, these 50 would raise the rate to 78 / 14, about 5.6 a day, and a stock of 9
    // would wrongly give a tip.
    sold(id, 50, now - 15 * kDay);  // outside the two weeks
    const json t = of("stockout");
    ASSERT_EQ(t.size(), c.tip ? 1u : 0u) << c.stock;
    if (!c.tip) continue;
    EXPECT_EQ(t[0]["itemId"], id);
    EXPECT_EQ(t[0]["customerId"], nullptr);
    EXPECT_EQ(t[0]["data"], (json{{"name", "Milk 1 l"}, {"daysLeft", 4}, {"perDay", 2}, {"reorder", 20}, {"unit", "Pcs"}}));
  }
  clear();
  // Each item sells 28 / 14 = 2 a day, so the days left are A 4, B 1, C 3, D 2 and E 3.5. All five
  // qualify, and the three shortest are listed, shortest first.
  for (auto [name, stock] : {std::pair{"A", 8.0}, {"B", 2.0}, {"C", 6.0}, {"D", 4.0}, {"E", 7.0}}) {
    const int64_t id = item({.name = name, .price_paise = 100, .stock = stock, .track = true});
    sold(id, 28, now - kDay);
  }
  EXPECT_EQ(names(of("stockout")), (std::vector<std::string>{"B", "D", "C"}));
}

TEST_F(TipsTest, UdhaarFromTheLastPaymentElseTheFirstCredit) {
  // One paisa under the smallest debt that gives a tip; the 40 days alone would be enough.
  const int64_t small = customer("Small", 9'999, "9876500001");
  udhaar(small, "GIVE", now - 40 * kDay);
  const int64_t paid = customer("Paid", 10'000, "9876500002");
  udhaar(paid, "TAKE", now - 90 * kDay);
  // This entry restarts the count: the tip says 15 days and not 90. The lower case shows that the
  // type is matched without regard to case.
  udhaar(paid, "give", now - 15 * kDay);
  const int64_t fresh = customer("Fresh", 50'000, "9876500003");
  // One millisecond short of 15 days, so there is no tip although the debt is the largest.
  udhaar(fresh, "CREDIT", now - 15 * kDay + 1);
  const int64_t never = customer("Never", 20'000, "9876500004");
  udhaar(never, "DEBIT", now - 20 * kDay);
  // A later TAKE does not restart the count, which stays at the 20 days of the first entry.
  udhaar(never, "TAKE", now - 16 * kDay);
  const json t = of("udhaar");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]["customerId"], never);
  EXPECT_EQ(t[0]["itemId"], nullptr);
  EXPECT_EQ(t[0]["data"], (json{{"name", "Never"}, {"duePaise", 20'000}, {"days", 20}, {"phone", "9876500004"}}));
  EXPECT_EQ(t[1]["customerId"], paid);
  EXPECT_EQ(t[1]["data"]["days"], 15);
}

TEST_F(TipsTest, SlowStockByIdleDays) {
  struct Case {
    int64_t days;
    int64_t pct;  // 0: no tip
  };
  // The suggested discount grows with the idle days: 5 from the 45-day case, 10 at 60, 15 at 90,
  // and no tip at 39. The stuck money is stock times cost, 3 x 400 = 1'200.
  for (Case c : {Case{45, 5}, {60, 10}, {90, 15}, {39, 0}}) {
    clear();
    const int64_t id = item({.name = "Coffee", .price_paise = 500, .cost_paise = 400, .stock = 3, .track = true});
    restocked(id, now - c.days * kDay);
    restocked(id, now - kDay, "SALE");  // not a restock
    const json t = of("slow");
    ASSERT_EQ(t.size(), c.pct ? 1u : 0u) << c.days;
    if (!c.pct) continue;
    EXPECT_EQ(t[0]["itemId"], id);
    EXPECT_EQ(t[0]["data"], (json{{"name", "Coffee"}, {"days", c.days}, {"pct", c.pct}, {"stuckPaise", 1'200},
                                  {"neverSold", true}, {"discounted", false}, {"supplier", ""}}));
  }

  clear();
  // Holds by far the most money, but has neither a sale nor a restock to count idle days from, so
  // it is passed over.
  item({.name = "Opening only", .price_paise = 100'000, .stock = 50, .track = true});
  const int64_t first = item({.name = "First", .price_paise = 300, .stock = 4, .track = true});
  const int64_t second = item({.name = "Second", .price_paise = 400, .cost_paise = 300, .stock = 4, .track = true});
  const int64_t lively = item({.name = "Lively", .price_paise = 100'000, .stock = 9, .track = true});
  sold(first, 1, now - 50 * kDay);
  restocked(second, now - 70 * kDay);
  sold(lively, 1, now - 100 * kDay);
  // The newest sale decides. At 39 days the item is not slow, although its first sale is 100 days
  // old and its stock is worth more than the two expected rivals.
  sold(lively, 1, now - 39 * kDay);
  // Purchase 1 is older, purchase 3 is newest but deleted, so purchase 2 must supply the name even
  // though its supplier is deleted.
  exec("INSERT INTO suppliers (id, name, is_deleted) VALUES (1, 'Old Traders', 0), (2, 'Gone Traders', 1)");
  exec("INSERT INTO purchases (id, supplier_id, bill_date, is_deleted) VALUES (1, 1, 10, 0), (2, 2, 20, 0), "
       "(3, 1, 30, 1)");
  for (int p = 1; p <= 3; ++p)
    exec("INSERT INTO purchase_lines (purchase_id, item_id, item_name, qty, rate_paise, line_total_paise) VALUES (" +
         std::to_string(p) + ", " + std::to_string(second) + ", 'x', 1, 300, 300)");
  // Equal stuck values (4 x 300): the first row stays.
  const json t = of("slow");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["itemId"], first);
  EXPECT_EQ(t[0]["data"]["neverSold"], false);
  EXPECT_EQ(t[0]["data"]["supplier"], "");
  // 5 x 300 = 1'500 now beats the 1'200 of the first item. Its 70 idle days fall in the 10 percent
  // step, and the discount it already has is reported without hiding the tip.
  exec("UPDATE items SET stock = 5, discount_value = 5 WHERE id = " + std::to_string(second));
  const json s = of("slow")[0];
  EXPECT_EQ(s["itemId"], second);
  EXPECT_EQ(s["data"]["supplier"], "Gone Traders");  // the latest live purchase, whatever its supplier
  EXPECT_EQ(s["data"]["discounted"], true);
  EXPECT_EQ(s["data"]["pct"], 10);
}

TEST_F(TipsTest, PeakHoursAndTheirGates) {
  const int64_t tea = item({.name = "Tea", .price_paise = 100});
  // One bill a day at each hour, `days` days, paid `big` at 21 to 23.
  auto shop_days = [&](const std::vector<int64_t>& hours, int64_t days, size_t bills, int64_t big = 1'000) {
    clear();
    size_t made = 0;
    for (int64_t i = 0; made < bills && i < days * int64_t(hours.size()); ++i, ++made) {
      // With seven hours and seven days, each run of seven bills covers all the days and starts
      // one hour further on, so 49 bills meet every pair of day and hour once. Even 19 bills touch
      // all seven days, which leaves the bill count as the gate under test.
      const int64_t hour = hours[size_t((i / days + i) % int64_t(hours.size()))];
      const int64_t total = hour >= 21 ? big : 100;
      const int64_t b = bill({.timestamp = at_hour(i % days + 1, hour), .total_paise = total});
      // The lines share one product id and differ in name, so the top list has to be told apart by
      // the name on the line.
      const char* name = hour == 21 ? "Tea" : hour == 22 ? "Milk" : hour == 23 ? "Bread" : "Soap";
      line(b, {.product_id = tea, .name = name, .qty = hour == 23 ? 3.0 : hour == 21 ? 2.0 : 1.0});
    }
  };
  const std::vector<int64_t> evening{6, 9, 12, 15, 21, 22, 23};
  shop_days(evening, 7, 49);
  json t = of("peak");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["itemId"], nullptr);
  // Each day takes 4 x 100 + 3 x 1'000 = 3'400, of which 3'000 falls from 21 to 24: 88 percent.
  // The top list goes by quantity: 21 Bread, 14 Tea, 7 Milk.
  EXPECT_EQ(t[0]["data"], (json{{"from", 21}, {"to", 24}, {"sharePct", 88}, {"top", {"Bread", "Tea", "Milk"}}}));
  shop_days(evening, 6, 42);
  EXPECT_TRUE(of("peak").empty()) << "six days";
  shop_days(evening, 7, 19);
  EXPECT_TRUE(of("peak").empty()) << "19 bills";
  shop_days(evening, 7, 20);
  EXPECT_EQ(of("peak").size(), 1u);
  shop_days({5, 6, 7, 8}, 7, 28);
  EXPECT_TRUE(of("peak").empty()) << "four hours";
  // The hours 2 to 4 would make the busiest window, with three of the seven bills a day. Without
  // them, a three-hour window holds one bill a day at most.
  shop_days({2, 3, 4, 6, 9, 12, 15}, 7, 49);
  EXPECT_TRUE(of("peak").empty()) << "before five only the gate counts them";
  // Equal windows at 10 and 17: the later one.
  shop_days({6, 10, 11, 12, 17, 18, 19}, 7, 49, 100);
  EXPECT_EQ(of("peak")[0]["data"]["from"], 17);
}

TEST_F(TipsTest, WinBackAfterThreeGapsAndAtLeast21Days) {
  const int64_t id = customer("Regular", 0);
  const int64_t last = now - 30 * kDay;
  // Visits ten days apart give a limit of 3 x 10 = 30 days, and the last visit is exactly that
  // old.
  for (int64_t d : {20, 10, 0}) {
    const int64_t b = bill({.timestamp = last - d * kDay, .total_paise = 1'000});
    exec("UPDATE bills SET customer_id = " + std::to_string(id) + " WHERE id = " + std::to_string(b));
  }
  json t = of("winback");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["customerId"], id);
  EXPECT_EQ(t[0]["data"], (json{{"name", "Regular"}, {"phone", "9876500001"}, {"visits", 3}, {"days", 30}, {"spentPaise", 3'000}}));
  // One millisecond less makes 29 whole days, below the limit.
  now -= 1;
  EXPECT_TRUE(of("winback").empty()) << "29 days away of a 30-day threshold";

  struct Case {
    int64_t away_days;
    bool tip;
  };
  // Gaps of three days would give a limit of 9, so the floor of 21 days decides here. After 120
  // days the customer is no longer suggested.
  for (Case c : {Case{20, false}, {21, true}, {120, true}, {121, false}}) {
    clear();
    // The first half moved the clock back by a millisecond, which would shift these exact limits.
    now = kNow;
    const int64_t cid = customer("Often", 0);
    for (int64_t d : {6, 3, 0}) {
      const int64_t b = bill({.timestamp = now - (c.away_days + d) * kDay, .total_paise = 100});
      exec("UPDATE bills SET customer_id = " + std::to_string(cid) + " WHERE id = " + std::to_string(b));
    }
    EXPECT_EQ(of("winback").size(), c.tip ? 1u : 0u) << c.away_days;
  }
}

TEST_F(TipsTest, LossAndThinMargins) {
  struct Case {
    int64_t price, cost;
    double discount;
    std::string type;
    const char* kind;  // nullptr: none
    double price_shown, markup;
  };
  // Markup is measured on cost after the discount: 10'000 less 10 percent is 9'000, and -500 /
  // 9'500 is -5.3 percent. Being a little under cost gives no tip: 12'000 less 15 percent is
  // 10'200 against 10'500, or -2.9, while -3.1 counts as a loss.
  for (const Case& c : {Case{10'200, 10'000, 0, "PERCENTAGE", "thin", 10'200, 2.0},
                        Case{10'500, 10'000, 0, "PERCENTAGE", nullptr, 0, 0},
                        Case{10'000, 9'500, 10, "PERCENTAGE", "loss", 9'000, -5.3},
                        Case{12'000, 10'500, 15, "PERCENTAGE", nullptr, 0, 0},
                        Case{10'000, 9'800, 500, "FIXED", "loss", 9'500, -3.1}}) {
    clear();
    const int64_t id = item({.name = "Oil", .price_paise = c.price, .cost_paise = c.cost});
    exec("UPDATE items SET discount_value = " + std::to_string(c.discount) + ", discount_type = '" + c.type + "'");
    // A return bill is enough to make the item count as recently traded.
    sold(id, 1, now - 29 * kDay, "return");
    const json t = tips();
    ASSERT_EQ(t.size(), c.kind ? 1u : 0u) << c.price;
    if (!c.kind) continue;
    EXPECT_EQ(t[0]["kind"], c.kind);
    EXPECT_EQ(t[0]["itemId"], id);
    EXPECT_EQ(t[0]["data"], (json{{"name", "Oil"}, {"pricePaise", c.price_shown}, {"costPaise", c.cost}, {"markup", c.markup}}));
  }
  clear();
  const int64_t stale = item({.name = "Stale", .price_paise = 100, .cost_paise = 200});
  // Sold at half its cost, but 31 days ago, so it is left out.
  sold(stale, 1, now - 31 * kDay);
  EXPECT_EQ(tips(), json::array());
  for (auto [name, price] : {std::pair{"P90", 90}, {"P50", 50}, {"P99", 99}, {"P70", 70}}) {
    const int64_t id = item({.name = name, .price_paise = price, .cost_paise = 100});
    sold(id, 1, now - kDay);
  }
  // The deepest loss comes first: -50, -30, then -10 percent.
  EXPECT_EQ(names(of("loss")), (std::vector<std::string>{"P50", "P70", "P90"}));
}

TEST_F(TipsTest, TrendingWeekOverWeek) {
  struct Case {
    double recent, prev;
    int64_t up;  // 0: no tip
  };
  // 10 against 6 is up 67 percent; 10 against 7 is up 43, too little. The last two cases grow far
  // more and still give no tip, because their quantities are too small.
  for (Case c : {Case{10, 6, 67}, {10, 7, 0}, {9, 3, 0}, {12, 2, 0}}) {
    clear();
    const int64_t id = item({.name = "Soda", .price_paise = 100});
    sold(id, c.recent, now - kDay);
    sold(id, c.prev, now - 10 * kDay);
    // If returns counted, the earlier week would no longer be `prev` and the rise would vanish.
    sold(id, 100, now - 10 * kDay, "return");
    const json t = of("trending");
    ASSERT_EQ(t.size(), c.up ? 1u : 0u) << c.recent << " against " << c.prev;
    if (!c.up) continue;
    // The name is the one on the bill line, not the item's "Soda".
    EXPECT_EQ(t[0]["data"], (json{{"name", "Item " + std::to_string(id)}, {"upPct", c.up}, {"recent", c.recent}, {"prev", c.prev}}));
  }
}

TEST_F(TipsTest, CombosCountBillsNotLines) {
  auto together = [&](int64_t a, int64_t b, int n, const std::string& kind = "sale", bool twice = false) {
    for (int i = 0; i < n; ++i) {
      const int64_t id = bill({.timestamp = now - kDay, .kind = kind});
      // The higher id goes in first, so the expected a and b show that the pair does not follow
      // the order of the lines.
      line(id, {.product_id = b, .name = "B" + std::to_string(b)});
      line(id, {.product_id = a, .name = "A" + std::to_string(a)});
      if (twice) line(id, {.product_id = a, .name = "A" + std::to_string(a)});
    }
  };
  together(1, 2, 4);
  together(1, 2, 3, "return");
  EXPECT_TRUE(of("combo").empty());
  // The fifth sale brings the tip. It has item 1 on two lines, and counting lines would report 6
  // instead of 5.
  together(1, 2, 1, "sale", true);
  json t = of("combo");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["itemId"], nullptr);
  EXPECT_EQ(t[0]["data"], (json{{"a", "A1"}, {"b", "B2"}, {"bills", 5}}));
  clear();
  // Six pairs with 5 to 10 bills each; the five most frequent are listed and the pair with 5 drops
  // out.
  for (int n = 5; n <= 10; ++n) together(10 * n, 10 * n + 1, n);
  EXPECT_EQ(names(of("combo"), "a"), (std::vector<std::string>{"A100", "A90", "A80", "A70", "A60"}));
}

TEST_F(TipsTest, TipsFollowTheUsersRights) {
  const int64_t thin = item({.name = "Thin", .price_paise = 1'000, .cost_paise = 990});
  sold(thin, 1, now - kDay);
  const int64_t idle = item({.name = "Idle", .price_paise = 500, .cost_paise = 100, .stock = 2, .track = true});
  restocked(idle, now - 50 * kDay);
  const int64_t owes = customer("Owes", 50'000);
  udhaar(owes, "TAKE", now - 30 * kDay);
  EXPECT_EQ(tips().size(), 3u);

  act_as(perms_preset_manager());
  const json t = tips();
  // The thin-margin tip, which shows the cost price, is withheld. The slow tip stays but values
  // the stock at 2 x 500 instead of 2 x 100, so that the cost does not leak through it.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]["kind"], "udhaar");
  EXPECT_EQ(t[1]["kind"], "slow");
  EXPECT_EQ(t[1]["data"]["stuckPaise"], 1'000);  // at the selling price

  Perms no_khata = perms_preset_owner();
  no_khata.role = "cashier";
  no_khata.udhaar = false;
  act_as(no_khata);
  EXPECT_TRUE(of("udhaar").empty());
  EXPECT_EQ(of("thin").size(), 1u);

  session_open(*session, add_user("Till", perms_preset_cashier(), "3333"));
  // Without the right to reports the whole command is refused, not answered with an empty list.
  EXPECT_EQ(test::error_message(call("business_tips")), "not allowed for you: reports. Ask the owner");
}

TEST_F(TipsTest, TipDiscountIsClampedAuditedAndQueued) {
  const int64_t id = item({.name = "Jam", .price_paise = 100});
  // Starting from a fixed discount shows that the command replaces the type as well as the value.
  exec("UPDATE items SET discount_type = 'FIXED', discount_value = 7");
  // 120 is cut to 90, and 0 is accepted as a way to remove the discount. Each change resets
  // is_synced to 0.
  for (auto [pct, stored] : {std::pair{120.0, "90.0"}, {0.0, "0.0"}, {12.5, "12.5"}}) {
    EXPECT_EQ(test::ok_body(call("apply_tip_discount", {{"itemId", id}, {"pct", pct}})), nullptr);
    EXPECT_EQ(text("SELECT discount_value || ' ' || discount_type || ' ' || is_synced FROM items"),
              std::string(stored) + " PERCENTAGE 0")
        << pct;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'item.update' AND entity_id = " + std::to_string(id)), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'item' AND entity_id = " + std::to_string(id)), 3);
  // An unknown item is answered like a success, so the caller cannot tell that nothing was
  // changed.
  EXPECT_EQ(test::ok_body(call("apply_tip_discount", {{"itemId", 999}, {"pct", 10}})), nullptr);

  // The discount must not stay in place when its audit row or its outbox row cannot be written.
  expect_nothing_kept("apply_tip_discount", {{"itemId", id}, {"pct", 30}}, "audit_log");
  expect_nothing_kept("apply_tip_discount", {{"itemId", id}, {"pct", 30}}, "sync_outbox");

  act_as(perms_preset_cashier());
  const std::string before = test::fingerprint(conn());
  EXPECT_EQ(test::error_message(call("apply_tip_discount", {{"itemId", id}, {"pct", 30}})),
            "not allowed for you: products. Ask the owner");
  EXPECT_EQ(test::fingerprint(conn()), before);
}

}  // namespace
}  // namespace tv
