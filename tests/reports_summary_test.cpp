// The sales summary of a period, over bills written as billing stores them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "base/money.h"
#include "reports_fixture.h"

namespace tv {
namespace {

using ipc::json;

// The daily totals use the PC's zone: the shop's, India.
class SalesSummaryTest : public test::ReportTest {
 protected:
  // POSIX zone strings count westward, so IST-5:30 means five and a half hours ahead of UTC. The
  // old value is copied first because setenv may invalidate the pointer from getenv, and tzset
  // makes the C library read the new zone.
  SalesSummaryTest() {
    if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
  }
  // The environment belongs to the whole process, so the earlier zone is put back for later tests,
  // or removed if there was none. This also undoes a zone set inside a test, even one that stopped
  // at a failed ASSERT.
  ~SalesSummaryTest() override {
    if (old_tz_) ::setenv("TZ", old_tz_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  // The period includes from and excludes to; 0 and 0 leave it open at both ends.
  json summary(int64_t from, int64_t to) { return test::ok_body(call("report_summary", {{"fromMs", from}, {"toMs", to}})); }
  void udhaar(const std::string& type, int64_t paise, int64_t at) {
    exec("INSERT INTO udhaar_transactions (customer_id, type, amount_paise, timestamp) VALUES (1, '" + type + "', " +
         std::to_string(paise) + ", " + std::to_string(at) + ")");
  }
  std::optional<std::string> old_tz_;
};

TEST_F(SalesSummaryTest, AnEmptyPeriodStillCountsUdhaarAndLowStock) {
  item({.name = "Rice", .stock = 2, .track = true});
  udhaar("take", 500, 5'000);
  udhaar("DEBIT", 100, 5'000);
  udhaar("give", 200, 5'000);
  udhaar("CREDIT", 50, 5'000);
  // take and DEBIT add up to 600 given, give and CREDIT to 250 collected. Any other type, such as
  // this one, belongs to neither sum.
  udhaar("ADJUST", 9'999, 5'000);
  EXPECT_EQ(summary(1'000, 10'000), json::parse(R"({"bills":0,"salesPaise":0,"averagePaise":0,"discountPaise":0,
      "taxPaise":0,"byMode":[],"udhaarGivenPaise":600,"udhaarCollectedPaise":250,"topItems":[],"daily":[],
      "lowStock":[{"id":1,"name":"Rice","variant":"","stock":2.0,"unit":"Pcs"}]})"));
}

TEST_F(SalesSummaryTest, TotalsModesAndBounds) {
  // The 300 paid by credit note is taken out of the bill's own mode: CASH shows 700 and
  // CREDIT_NOTE shows 300 with a count of 0. The bill is thus counted once, and the modes still
  // add up to 700 + 501 + 300 = 1,501.
  bill({.timestamp = 1'000, .total_paise = 1'000, .tax_paise = 50, .credit_paise = 300, .discount_paise = 20});
  bill({.timestamp = 1'500, .payment_mode = "UPI", .total_paise = 501});
  bill({.timestamp = 2'000, .total_paise = 7'000});                  // at toMs: out
  bill({.timestamp = 1'200, .total_paise = 9'000, .deleted = true});  // nowhere
  // The discount total joins both columns: 20 on the bill plus 5 on its items gives 25.
  exec("UPDATE bills SET item_discount_paise = 5 WHERE id = 1");
  const json s = summary(1'000, 2'000);
  EXPECT_EQ(s["bills"], 2);
  EXPECT_EQ(s["salesPaise"], 1'501);
  EXPECT_EQ(s["averagePaise"], 751);  // 1,501 over 2, to the nearest paisa
  EXPECT_EQ(s["discountPaise"], 25);
  EXPECT_EQ(s["taxPaise"], 50);
  EXPECT_EQ(s["byMode"], json::parse(R"([{"mode":"CASH","count":1,"totalPaise":700},
      {"mode":"UPI","count":1,"totalPaise":501},{"mode":"CREDIT_NOTE","count":0,"totalPaise":300}])"));
  EXPECT_EQ(s["daily"], json::parse(R"([{"day":"1970-01-01","bills":2,"totalPaise":1501}])"));

  EXPECT_EQ(summary(0, 0)["salesPaise"], 8'501) << "0 and 0 cover every bill";
  // Starts at the second bill and has no upper end: 501 + 7,000 = 7,501.
  EXPECT_EQ(summary(1'500, -1)["salesPaise"], 7'501) << "a negative toMs is open too";
}

TEST(AveragePaise, RoundsToTheNearestPaisaHalvesAway) {
  // Halves move away from zero: 10/4 = 2.5 gives 3 and -10/4 gives -3, while 9/4 = 2.25 gives 2. A
  // count of zero or less gives 0 instead of a division. The INT64_MAX row rules out adding half
  // the count to the sum first, which would overflow.
  const struct { int64_t sum, count, average; } cases[] = {
      {1'716'000, 7, 245'143}, {10, 4, 3}, {9, 4, 2}, {-10, 4, -3}, {-9, 4, -2}, {5, 0, 0}, {7, -1, 0},
      {INT64_MAX, 2, INT64_MAX / 2 + 1}};
  for (const auto& c : cases) EXPECT_EQ(average_paise(c.sum, c.count), c.average) << c.sum << " / " << c.count;
}

// ₹17,160 over seven bills is ₹2,451.43 a bill on every screen that shows it.
TEST_F(SalesSummaryTest, TheAverageBillIsRoundedEverywhere) {
  // Six bills of 245,142 and one of 245,148 make 1,716,000, and a seventh of that is 245,142.86.
  // Cutting off the fraction would show 245,142, so a screen that doesn't round is caught.
  for (int i = 0; i < 6; ++i) bill({.timestamp = 1'000 + i, .total_paise = 245'142});
  bill({.timestamp = 1'100, .total_paise = 245'148});
  EXPECT_EQ(summary(0, 0)["averagePaise"], 245'143);
  EXPECT_EQ(test::ok_body(call("profit_and_loss", {{"fromMs", 0}, {"toMs", 0}}))["avgBillPaise"], 245'143);
  const json filter = {{"fromMs", 0}, {"toMs", 0}, {"query", ""}, {"mode", ""}, {"offset", 0}, {"limit", 0}};
  EXPECT_EQ(test::ok_body(call("bill_summary", {{"filter", filter}, {"prevFrom", 0}, {"prevTo", 0}}))["avgPaise"],
            245'143);
}

TEST_F(SalesSummaryTest, OnlyAReturn) {
  bill({.timestamp = 1'000, .kind = "return", .total_paise = -400});
  const json s = summary(0, 0);
  EXPECT_EQ(s["bills"], 0);
  EXPECT_EQ(s["salesPaise"], -400);
  // The return changes the sales but not the bill count, so there is nothing to divide by and the
  // average is 0.
  EXPECT_EQ(s["averagePaise"], 0);
  EXPECT_EQ(s["byMode"], json::parse(R"([{"mode":"CASH","count":0,"totalPaise":-400}])")) << "a return is no bill";
  EXPECT_EQ(s["daily"][0]["bills"], 0) << "a return is no bill";
  EXPECT_EQ(s["daily"][0]["totalPaise"], -400);
}

TEST_F(SalesSummaryTest, TopItemsFoldLetterCaseAndReturns) {
  const int64_t a = bill({.timestamp = 1'000, .total_paise = 900});
  line(a, {.name = "Tea", .variant = "1kg", .qty = 2, .total_paise = 600});
  line(a, {.name = "Sugar", .qty = 1, .total_paise = 300});
  const int64_t b = bill({.timestamp = 1'100, .total_paise = 400});
  // Name and variant both differ only in letter case, so this joins the Tea 1kg lines: 2 + 1.5 +
  // 0.5 = 4 in quantity and 600 + 400 + 100 = 1,100 in money.
  line(b, {.name = "TEA", .variant = "1KG", .qty = 1.5, .total_paise = 400});
  line(b, {.name = "Tea", .variant = "1kg", .qty = 0.5, .total_paise = 100});
  const int64_t r = bill({.timestamp = 1'200, .kind = "return", .total_paise = -300});
  line(r, {.name = "Sugar", .qty = -1, .total_paise = -300});
  // Twelve lines of one paisa compete with Tea for the ten places. Sugar nets 300 - 300 = 0 and
  // falls behind them; without the return it would stand second.
  for (int i = 0; i < 12; ++i) line(bill({.timestamp = 1'300}), {.name = "x" + std::to_string(i), .total_paise = 1});
  const json top = summary(0, 0)["topItems"];
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0]["name"], "Tea") << "the first spelling met";
  EXPECT_EQ(top[0]["qty"], 4);
  EXPECT_EQ(top[0]["totalPaise"], 1'100);
  for (const auto& row : top) EXPECT_NE(row["name"], "Sugar") << "the return cancels its sale";
}

TEST_F(SalesSummaryTest, DailyKeepsTheLatest62LocalDays) {
  const int64_t day0 = 1'704'047'400'000;  // 1 Jan 2024 00:00 IST
  // Each bill falls one millisecond after local midnight, so grouping by UTC would put it on the
  // day before. The total 100 + d tells the days apart.
  for (int d = 0; d < 90; ++d) bill({.timestamp = day0 + d * kDay + 1, .total_paise = 100 + d});
  bill({.timestamp = day0 + 89 * kDay + 1, .total_paise = 5, .deleted = true});
  const json daily = summary(0, 0)["daily"];
  ASSERT_EQ(daily.size(), 62u);
  // Days 0 to 89 run from 1 January to 30 March; keeping the last 62 starts at day 28, which is 29
  // January. The last day totals 100 + 89 = 189, without the deleted bill's 5.
  EXPECT_EQ(daily[0]["day"], "2024-01-29") << "a minute past local midnight is that local day";
  EXPECT_EQ(daily[61], json::parse(R"({"day":"2024-03-30","bills":1,"totalPaise":189})"));
}

TEST_F(SalesSummaryTest, DaysFollowSummerTime) {
  ::setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);  // London's rule, without the zone files
  ::tzset();
  // Both bills are at 23:30 UTC, so no single offset fits both: without the summer hour the July
  // bill stays on 1 July, and with it all year the January bill moves to 11 January.
  bill({.timestamp = 1'704'929'400'000, .total_paise = 100});  // 10 Jan 2024 23:30 GMT
  bill({.timestamp = 1'719'876'600'000, .total_paise = 200});  // 1 Jul 2024 23:30 UTC, 00:30 BST
  EXPECT_EQ(summary(0, 0)["daily"], json::parse(R"([{"day":"2024-01-10","bills":1,"totalPaise":100},
      {"day":"2024-07-02","bills":1,"totalPaise":200}])"));
}

TEST_F(SalesSummaryTest, LowStockOrder) {
  // Stock of 5 is already low and 6 is not. This item is added first but listed second, so the
  // list doesn't follow the order of entry.
  item({.name = "B at alert", .stock = 5, .track = true});
  item({.name = "A negative", .stock = -1, .track = true});
  // Stock of 0 means nothing for an item that isn't tracked, so it is left out.
  item({.name = "Untracked", .stock = 0});
  item({.name = "Plenty", .stock = 6, .track = true});
  item({.name = "Gone", .stock = 0, .track = true, .deleted = true});
  const json low = summary(0, 0)["lowStock"];
  ASSERT_EQ(low.size(), 2u);
  EXPECT_EQ(low[0]["name"], "A negative");
  EXPECT_EQ(low[1]["name"], "B at alert");
}

TEST_F(SalesSummaryTest, RefusalsAndABusyLock) {
  act_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(call("report_summary", {{"fromMs", 0}, {"toMs", 0}})),
            "not allowed for you: reports. Ask the owner");
  {
    // The flag is set under the mutex, and the block ends so that the guard is released before the
    // next call needs the lock.
    std::lock_guard lk(t.db->mutex);
    t.db->poisoned = true;
  }
  // The cashier still lacks the right here, yet the answer is about the lock: it is taken before
  // the right is checked.
  EXPECT_EQ(test::error_message(call("report_summary", {{"fromMs", 0}, {"toMs", 0}})), "database is busy, try again");
}

// The right is checked on the snapshot the statements read: the lock is
// taken once, so a lock left unusable after the gate's first statement (as
// a holder that failed would leave it) is never met again. The trace runs
// on the holder's thread, which owns the lock's state.
TEST_F(SalesSummaryTest, TheGateAndTheStatementsShareOneTake) {
  act_as(perms_preset_owner());
  // SQLite takes a plain C function pointer, so the lambda can't capture anything and receives the
  // Db through the context argument.
  auto poison = [](unsigned, void* db, void*, void*) -> int {
    static_cast<Db*>(db)->poisoned = true;
    return 0;
  };
  // From here on, the first statement to start on this connection marks the lock as unusable, so
  // the user is set before this line.
  sqlite3_trace_v2(conn(), SQLITE_TRACE_STMT, poison, t.db.get());
  const Reply r = call("report_summary", {{"fromMs", 0}, {"toMs", 0}});
  // An empty mask and a null callback remove the trace, so later statements no longer set the
  // flag.
  sqlite3_trace_v2(conn(), 0, nullptr, nullptr);
  // EXPECT rather than ASSERT, so that a failure still goes on to clear the flag below.
  EXPECT_TRUE(r.ok) << r.json;
  std::lock_guard lk(t.db->mutex);
  t.db->poisoned = false;
}

}  // namespace
}  // namespace tv
