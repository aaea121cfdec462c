// Profit and loss: its pure pieces, the statement over bills written as
// billing stores them, and its CSV file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "reports/pnl.h"
#include "reports_fixture.h"

namespace tv {
namespace {

using ipc::json;

// Tests the profit and loss statement from its smallest rules up to the exported file. The pure
// functions for date buckets, line amounts and group rows are called directly with made-up values.
// PnlData then inserts items, bills and lines by SQL, asks profit_and_loss for a period and checks
// the JSON, at times against other report commands too. PnlCsv builds on it, exporting the same
// statement and reading the file back. Amounts are whole paise, and a period includes its start
// but not its end.
TEST(Pnl, DateUnitFollowsTheSpan) {
  // The limits belong to the finer unit: 31 days still go by day and 120 days by week, and one
  // millisecond more moves to the next unit. A period that ends before it starts goes by day.
  const struct { int64_t from, to; const char* unit; } cases[] = {
      {0, 2'678'400'000, "day"},       {0, 2'678'400'001, "week"}, {0, 10'368'000'000, "week"},
      {0, 10'368'000'001, "month"},    {5'000, 1'000, "day"}};
  for (const auto& c : cases) EXPECT_EQ(pnl_date_unit(c.from, c.to), c.unit) << c.from << ".." << c.to;
}

TEST(Pnl, DateBuckets) {
  // The offset is 5 h 30 min in milliseconds. Added to 20:00 UTC on 9 March it gives 01:30 on 10
  // March, so the same instant falls in different days in the first two checks.
  const int64_t ist = 19'800'000;
  const int64_t mar9_20h_utc = 1'710'014'400'000, sunday_noon = 1'710'072'000'000, monday = 1'709'510'400'000;
  using Bucket = std::pair<std::string, std::string>;
  // A bucket is a key and a label. The key is written year first, so sorting it as text sorts by
  // date; the label is day first, for reading.
  EXPECT_EQ(pnl_date_bucket(ist, "day", mar9_20h_utc), Bucket("2024-03-10", "10-03-2024"));
  EXPECT_EQ(pnl_date_bucket(0, "day", mar9_20h_utc), Bucket("2024-03-09", "09-03-2024"));
  // Weeks start on Monday: Sunday 10 March still belongs to the week of the 4th, and Monday at
  // midnight opens its own week.
  EXPECT_EQ(pnl_date_bucket(0, "week", sunday_noon), Bucket("2024-03-04", "Week of 04-03"));
  EXPECT_EQ(pnl_date_bucket(0, "week", monday), Bucket("2024-03-04", "Week of 04-03"));
  // 1 January 1970 was a Thursday, so its week starts in 1969. Here and one millisecond before
  // zero the division into days has to round down; rounding towards zero would put -1 on 1
  // January.
  EXPECT_EQ(pnl_date_bucket(0, "week", 0), Bucket("1969-12-29", "Week of 29-12"));
  EXPECT_EQ(pnl_date_bucket(0, "day", -1), Bucket("1969-12-31", "31-12-1969"));
  EXPECT_EQ(pnl_date_bucket(0, "month", sunday_noon), Bucket("2024-03", "03-2024"));
}

TEST(Pnl, LineAmount) {
  // A stored total wins, as in the 450 case. With a total of 0 the amount is worked out: 3 x 1000
  // less 10 % is 2700, while a FIXED discount is per unit, 3 x (1000 - 10) = 2970. A percentage is
  // held between 0 and 100, the result does not fall below 0, and 333 x 1.5 = 499.5 rounds to 500.
  const struct { int64_t total, price; double qty, discount; const char* type; int64_t amount; } cases[] = {
      {0, 1000, 3, 10, "PERCENTAGE", 2700}, {0, 1000, 3, 10, "FIXED", 2970},
      {0, 1000, 3, 150, "PERCENTAGE", 0},   {0, 1000, 3, -5, "PERCENTAGE", 3000},
      {0, 1000, 1, 2000, "FIXED", 0},       {450, 1000, 1, 0, "FIXED", 450},
      {0, 333, 1.5, 0, "FIXED", 500}};
  for (const auto& c : cases) {
    PnlLine l{.price_paise = c.price, .qty = c.qty, .discount = c.discount, .discount_type = c.type,
              .total_paise = c.total};
    EXPECT_EQ(pnl_line_amount(l), c.amount) << c.price << " x " << c.qty << " less " << c.discount << " " << c.type;
  }
}

TEST(Pnl, GroupRowsLossItemsAndMissingCost) {
  PnlGroupMap m;
  // Amounts come in as fractions and are rounded in the row: 1000.4 becomes 1000 and the count
  // 1.23456 becomes 1.235.
  m["a"] = {.label = "A", .count = 1.23456, .sales = 1000.4, .cost = 600, .uncosted = 0, .costed = true};
  // Nothing in this group has a buying price, so its profit is unknown and stays empty. Zero would
  // read as sold at cost.
  m["b"] = {.label = "B", .count = 2, .sales = 500, .cost = 0, .uncosted = 500, .costed = false};
  m["c"] = {.label = "C", .count = 1, .sales = 0, .cost = 0, .uncosted = 0, .costed = true};  // all returned
  // Partly costed: 2000 - 1000 = 1000 of the sales have a cost, and that cost is 1500. Profit is
  // 1000 - 1500 = -500, a margin of -50 % on the costed 1000.
  m["d"] = {.label = "D", .count = 1, .sales = 2000, .cost = 1500, .uncosted = 1000, .costed = true};
  const auto rows = pnl_group_rows(m);
  ASSERT_EQ(rows.size(), 4u);
  // Rows come out by sales, largest first, not in the map's key order.
  EXPECT_EQ(rows[0].key, "d");
  EXPECT_EQ(rows[0].profit_paise, -500) << "profit over the costed part only";
  EXPECT_EQ(rows[0].margin_pct, -50.0);
  EXPECT_EQ(rows[1].key, "a");
  EXPECT_EQ(rows[1].sales_paise, 1000);
  EXPECT_EQ(rows[1].count, 1.235);
  EXPECT_EQ(rows[1].margin_pct, 40.0);
  EXPECT_EQ(rows[2].key, "b");
  EXPECT_FALSE(rows[2].profit_paise);
  EXPECT_FALSE(rows[2].margin_pct);
  EXPECT_EQ(rows[3].key, "c");
  EXPECT_EQ(rows[3].profit_paise, 0);
  // No costed sales to divide by, so there is no margin even though the profit is a known 0.
  EXPECT_FALSE(rows[3].margin_pct);

  // One uncosted sale is enough to be listed: d is here although most of its figures are known. a
  // and c have no uncosted sales.
  const auto missing = pnl_missing_cost(rows);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].key, "d");
  EXPECT_EQ(missing[1].key, "b");

  std::vector<PnlGroup> items;
  // Nine losses, from 10 to 90 paise. The list keeps eight, worst first, so item 1 drops out.
  for (int i = 1; i <= 9; ++i) items.push_back({.key = std::to_string(i), .profit_paise = -i * 10});
  items.push_back({.key = "gain", .profit_paise = 5});
  // Without a profit the row is no loss either: a missing value must not be taken as a number
  // below zero.
  items.push_back({.key = "uncosted"});
  const auto loss = pnl_loss_items(items);
  ASSERT_EQ(loss.size(), 8u);
  EXPECT_EQ(loss.front().key, "9");
  EXPECT_EQ(loss.back().key, "2");
}

class PnlData : public test::ReportTest {
 protected:
  json pnl(int64_t from_ms = 0, int64_t to_ms = 0) {
    return test::ok_body(call("profit_and_loss", {{"fromMs", from_ms}, {"toMs", to_ms}}));
  }
  // The statement of the one millisecond of `timestamp`.
  json at(int64_t timestamp) { return pnl(timestamp, timestamp + 1); }
  // Returns a reference into `rows`, so it lasts as long as the statement it was taken from and
  // must not be used after that statement is assigned again.
  static const json& row(const json& rows, const std::string& key) {
    for (const auto& r : rows)
      if (r["key"] == key) return r;
    // Static, so that the reference returned for a missing key outlives the call. The failure
    // recorded next does not stop the test by itself.
    static const json none;
    ADD_FAILURE() << "no row " << key << " in " << rows.dump();
    return none;
  }
};

TEST_F(PnlData, AToMsOfZeroReportsUpToNow) {
  sale({.price_paise = 1000, .total_paise = 1000}, now - 1);
  sale({.price_paise = 7000, .total_paise = 7000}, now + 1);
  // The span must also be measured up to now: these 31 days go by day, and one millisecond more
  // goes by week. Measured up to 0 the span would be negative, and both would go by day.
  const json p = pnl(now - 2'678'400'000, 0);
  EXPECT_EQ(p["netPaise"], 1000);
  EXPECT_EQ(p["dateUnit"], "day");
  EXPECT_EQ(pnl(now - 2'678'400'001, 0)["dateUnit"], "week");
}

TEST_F(PnlData, DatesAreLocalDaysByTheStandardOffset) {
  const char* tz = std::getenv("TZ");
  // Copied at once, because setenv may make the pointer from getenv invalid.
  const std::optional<std::string> old_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  sale({.price_paise = 1000, .total_paise = 1000}, now + 4 * kHour);  // 20:00 UTC, 01:30 in India
  const json p = pnl(now, now + 5 * kHour);
  // The zone is put back before the checks: a failed ASSERT leaves the test at once and would pass
  // India's time on to later tests.
  if (old_tz) ::setenv("TZ", old_tz->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  ASSERT_EQ(p["byDate"].size(), 1u);
  EXPECT_EQ(p["byDate"][0]["key"], "2024-03-10");
  EXPECT_EQ(p["byDate"][0]["label"], "10-03-2024");
}

TEST_F(PnlData, ABillWithoutLinesIsSalesWithoutCostOnly) {
  bill({.payment_mode = "UPI", .total_paise = 5000});
  const json p = pnl();
  EXPECT_EQ(p["netPaise"], 5000);
  // The bill's 5,000 is known but its goods are not, so the amount counts in full as sales without
  // a cost. It shows by payment mode and by date, which come from the bill, and not by item or
  // category, which need a line.
  EXPECT_EQ(p["uncostedPaise"], 5000);
  EXPECT_EQ(p["grossPaise"], 0);
  EXPECT_EQ(p["byMode"][0]["salesPaise"], 5000);
  EXPECT_EQ(p["byMode"][0]["uncostedPaise"], 5000);
  EXPECT_EQ(p["byMode"][0]["count"], 1);
  EXPECT_EQ(p["byDate"][0]["salesPaise"], 5000);
  EXPECT_TRUE(p["byItem"].empty());
  EXPECT_TRUE(p["byCategory"].empty());
  // With no costed sales there is nothing to take a margin of, so it is null, while the coverage
  // is a real 0 %.
  EXPECT_TRUE(p["marginPct"].is_null());
  EXPECT_EQ(p["coveragePct"], 0.0);
}

TEST_F(PnlData, BillDiscountComesOffTheItemsShare) {
  const int64_t b = bill({.total_paise = 9'000, .discount_paise = 1'000});
  // The line keeps its 10,000 from before the bill discount. The statement takes the 1,000 off,
  // and the item's row must show 9,000 for the rows to add up to the net sales.
  line(b, {.price_paise = 10'000, .qty = 1, .total_paise = 10'000});
  const json p = pnl();
  EXPECT_EQ(p["grossPaise"], 10'000);
  EXPECT_EQ(p["itemDiscountPaise"], 0);
  EXPECT_EQ(p["billDiscountPaise"], 1'000);
  EXPECT_EQ(p["otherPaise"], 0);
  EXPECT_EQ(p["netPaise"], 9'000);
  EXPECT_EQ(p["byItem"][0]["salesPaise"], 9'000);
}

// A return counts in the period it was made in, as the day's takings do:
// the sale's own period keeps the sale whole, and every screen's sales
// for a period holding a return agree.
TEST_F(PnlData, AReturnCountsInThePeriodItWasMadeIn) {
  const int64_t rice = item({.name = "Rice", .price_paise = 10'000, .cost_paise = 6'000});
  const int64_t sold_on = now - 3 * kDay, back_on = now - kDay;
  const int64_t s = bill({.timestamp = sold_on, .total_paise = 20'000});
  const int64_t sold = line(s, {.product_id = rice, .name = "Rice", .price_paise = 10'000, .qty = 2,
                                .total_paise = 20'000});
  const int64_t r = bill({.timestamp = back_on, .kind = "return", .total_paise = -10'000, .return_of = s});
  line(r, {.product_id = rice, .name = "Rice", .price_paise = 10'000, .qty = -1, .total_paise = -10'000,
           .returned_item_id = sold});
  // A deleted return has no effect: counted, it would push the returns to 11,000.
  bill({.timestamp = back_on, .kind = "return", .total_paise = -1'000, .deleted = true, .return_of = s});

  // Two bags sold at 10,000 cost 12,000 and one came back. The return's day alone shows net
  // -10,000 and cost -6,000, so a loss of 4,000; both days together leave one bag, 10,000 less
  // 6,000.
  const struct { const char* period; int64_t from, to, returns, net, cost, bills; double rice_count; } cases[] = {
      {"the sale's day", sold_on, sold_on + kDay, 0, 20'000, 12'000, 1, 2},
      {"the return's day", back_on, back_on + kDay, 10'000, -10'000, -6'000, 0, -1},
      {"both", sold_on, back_on + kDay, 10'000, 10'000, 6'000, 1, 1},
  };
  for (const auto& c : cases) {
    const json p = pnl(c.from, c.to);
    EXPECT_EQ(p["returnsPaise"], c.returns) << c.period;
    EXPECT_EQ(p["netPaise"], c.net) << c.period;
    EXPECT_EQ(p["costPaise"], c.cost) << c.period;
    EXPECT_EQ(p["profitPaise"], c.net - c.cost) << c.period;
    EXPECT_EQ(p["bills"], c.bills) << c.period << ": a return bill is no sale";
    const json& row_of_rice = row(p["byItem"], "#" + std::to_string(rice));
    EXPECT_EQ(row_of_rice["count"], c.rice_count) << c.period;
    EXPECT_EQ(row_of_rice["salesPaise"], c.net) << c.period;
    EXPECT_EQ(row(p["byMode"], "CASH")["salesPaise"], c.net) << c.period;
    EXPECT_TRUE(p["lossItems"].empty()) << c.period << ": a return is no sale below cost";
    // These bills carry no GST, so the summary's sales can equal the statement's net. With GST
    // they differ by it, as the end of this test shows.
    const json summary = test::ok_body(call("report_summary", {{"fromMs", c.from}, {"toMs", c.to}}));
    EXPECT_EQ(summary["salesPaise"], c.net) << c.period;
    EXPECT_EQ(summary["bills"], c.bills) << c.period;
    const json overview = test::ok_body(call("profit_report", {{"fromMs", c.from}, {"toMs", c.to}}));
    EXPECT_EQ(overview["salesPaise"], c.net) << c.period;
    EXPECT_EQ(overview["profitPaise"], p["profitPaise"]) << c.period;
  }
  // The last 30 days hold both: the growth screen's sales are the same.
  const json grow = test::ok_body(call("crm_dashboard"));
  // The screen splits its sales in three, so the sum is compared: 20,000 sold less 10,000
  // returned.
  EXPECT_EQ(grow["walkinRevenuePaise"].get<int64_t>() + grow["newRevenuePaise"].get<int64_t>() +
                grow["returningRevenuePaise"].get<int64_t>(),
            10'000);

  // A return that names no line gives its amount back as sales without a
  // buying price, GST apart.
  const int64_t plain = bill({.timestamp = sold_on, .total_paise = 11'800, .tax_paise = 1'800});
  // Half of the bill comes back: 5,900 with 900 GST, so -5,000 of sales. It goes under its own
  // payment mode, UPI, and adds nothing to that mode's count of bills.
  bill({.timestamp = back_on, .kind = "return", .payment_mode = "UPI", .total_paise = -5'900, .tax_paise = -900,
        .return_of = plain});
  const json p = pnl(back_on, back_on + kDay);
  // The rice return of the same day is in here too: -10,000 - 5,000.
  EXPECT_EQ(p["netPaise"], -15'000);
  EXPECT_EQ(p["gstPaise"], -900);
  EXPECT_EQ(p["uncostedPaise"], -5'000);
  EXPECT_EQ(row(p["byMode"], "UPI")["salesPaise"], -5'000);
  EXPECT_EQ(row(p["byMode"], "UPI")["count"], 0);
  // The summary counts what changed hands, GST included: -15,000 - 900 = -15,900.
  EXPECT_EQ(test::ok_body(call("report_summary", {{"fromMs", back_on}, {"toMs", back_on + kDay}}))["salesPaise"],
            p["netPaise"].get<int64_t>() + p["gstPaise"].get<int64_t>());
}

// The GST of a registered shop's bills is the government's: sales, profit
// and margin are worked without it, and it shows as its own line.
TEST_F(PnlData, TheBillsGstIsNoSaleNorProfit) {
  const int64_t kurta = item({.name = "Kurta", .price_paise = 11'800, .cost_paise = 6'000});
  const int64_t s = bill({.total_paise = 23'600, .tax_paise = 3'600});
  line(s, {.product_id = kurta, .name = "Kurta", .price_paise = 11'800, .qty = 2, .total_paise = 23'600});
  bill({.total_paise = 5'000});  // no GST on it: as it was
  // Net is 23,600 - 3,600 + 5,000 = 25,000. The 5,000 has no lines and so no cost, which leaves it
  // out of the profit: 20,000 - 12,000 = 8,000, or 40 % of the costed 20,000.
  json p = pnl();
  EXPECT_EQ(p["gstPaise"], 3'600);
  EXPECT_EQ(p["netPaise"], 25'000);
  EXPECT_EQ(p["costPaise"], 12'000);
  EXPECT_EQ(p["profitPaise"], 8'000);
  EXPECT_EQ(p["marginPct"], 40.0);
  EXPECT_EQ(p["collectedPaise"], 28'600) << "what came in is the bills' whole amount";
  EXPECT_EQ(p["avgBillPaise"], 14'300);
  // The line was stored without a GST of its own, so the bill's 3,600 comes off it.
  EXPECT_EQ(row(p["byItem"], "#" + std::to_string(kurta))["salesPaise"], 20'000);
  const int64_t gross = p["grossPaise"], returns = p["returnsPaise"], gst = p["gstPaise"], other = p["otherPaise"];
  // The bill without lines is missing from the gross and enters through the other adjustments:
  // 23,600 - 0 - 3,600 + 5,000 = 25,000. Discounts are left out because these bills have none.
  EXPECT_EQ(gross - returns - gst + other, p["netPaise"]);
  // A return gives back its share of the GST.
  bill({.timestamp = 2'000, .kind = "return", .total_paise = -11'800, .tax_paise = -1'800, .return_of = s});
  // The return names no line, but its sale has one, so that line gives back the returned share.
  // 11,800 of 23,600 is half: sales fall by 10,000 and cost by 6,000, and the profit goes from
  // 8,000 to 4,000.
  p = pnl();
  EXPECT_EQ(p["gstPaise"], 1'800);
  EXPECT_EQ(p["netPaise"], 15'000);
  EXPECT_EQ(p["profitPaise"], 4'000);
}

// Each line's own GST comes off its own amount, as on the bill's invoice: a
// kurta at 5 % and two blazers at 18 % on one bill, then all of it back in a
// later period.
TEST_F(PnlData, EachLineLosesItsOwnGst) {
  const int64_t kurta = item({.name = "Kurta", .price_paise = 79'900, .cost_paise = 40'000});
  const int64_t blazer = item({.name = "Blazer", .price_paise = 349'900, .cost_paise = 200'000});
  const int64_t s = bill({.total_paise = 779'700, .tax_paise = 110'554});
  // Taxable amount and GST add up to the line's total: 76,095 + 3,805 = 79,900. Sharing the bill's
  // 110,554 by amount would instead leave the kurta about 68,571, too little for its lower rate.
  const int64_t sold_kurta = line(s, {.product_id = kurta, .name = "Kurta", .price_paise = 79'900, .qty = 1,
                                      .total_paise = 79'900, .taxable_paise = 76'095, .tax_paise = 3'805});
  const int64_t sold_blazer = line(s, {.product_id = blazer, .name = "Blazer", .price_paise = 349'900, .qty = 2,
                                       .total_paise = 699'800, .taxable_paise = 593'051, .tax_paise = 106'749});
  json p = pnl(0, 2'000);
  EXPECT_EQ(p["netPaise"], 669'146);
  EXPECT_EQ(row(p["byItem"], "#" + std::to_string(kurta))["salesPaise"], 76'095);
  EXPECT_EQ(row(p["byItem"], "#" + std::to_string(blazer))["salesPaise"], 593'051);

  const int64_t back = bill({.timestamp = 5'000, .kind = "return", .total_paise = -779'700, .tax_paise = -110'554,
                             .return_of = s});
  line(back, {.product_id = kurta, .name = "Kurta", .price_paise = 79'900, .qty = -1, .total_paise = -79'900,
              .returned_item_id = sold_kurta, .taxable_paise = -76'095, .tax_paise = -3'805});
  line(back, {.product_id = blazer, .name = "Blazer", .price_paise = 349'900, .qty = -2, .total_paise = -699'800,
              .returned_item_id = sold_blazer, .taxable_paise = -593'051, .tax_paise = -106'749});
  // This period holds just the return, so the rows must mirror the sale's to the paisa, with the
  // sign turned.
  p = pnl(4'000, 6'000);
  EXPECT_EQ(row(p["byItem"], "#" + std::to_string(kurta))["salesPaise"], -76'095);
  EXPECT_EQ(row(p["byItem"], "#" + std::to_string(blazer))["salesPaise"], -593'051);
}

// Goods given away by a bill discount still left the stock: their cost counts.
TEST_F(PnlData, ABillOfNothingStillCostsItsGoods) {
  const int64_t matches = item({.name = "Matches", .price_paise = 200, .cost_paise = 140});
  // The discount takes the whole bill, so its sales are 0, yet two boxes at 140 are gone: 280.
  // With the paid sale's 280 the cost is 560 against sales of 400, a loss of 160.
  const int64_t free = bill({.total_paise = 0, .discount_paise = 400});
  line(free, {.product_id = matches, .name = "Matches", .price_paise = 200, .qty = 2, .total_paise = 400});
  sale({.product_id = matches, .name = "Matches", .price_paise = 200, .qty = 2, .total_paise = 400});
  const json p = pnl();
  EXPECT_EQ(p["costPaise"], 560);
  EXPECT_EQ(row(p["byItem"], "#" + std::to_string(matches))["costPaise"], 560);
  EXPECT_EQ(p["profitPaise"], 400 - 560);
}

// A return that names the lines it took back takes its amount, quantity and
// cost off those lines; the bill's other lines keep theirs.
TEST_F(PnlData, AReturnComesOffTheLinesItNames) {
  const int64_t blue = item({.name = "Kurta", .variant = "M / Blue", .price_paise = 79'900, .cost_paise = 45'000});
  const int64_t maroon = item({.name = "Kurta", .variant = "L / Maroon", .price_paise = 79'900, .cost_paise = 45'000});
  const int64_t first = bill({.total_paise = 159'800});
  // The line's id is kept for the return to point at. If the return were spread over the first
  // bill instead, half of the blue and half of the maroon kurta would come off.
  const int64_t sold_blue = line(first, {.product_id = blue, .name = "Kurta", .variant = "M / Blue",
                                         .price_paise = 79'900, .qty = 1, .total_paise = 79'900});
  line(first, {.product_id = maroon, .name = "Kurta", .variant = "L / Maroon", .price_paise = 79'900, .qty = 1,
               .total_paise = 79'900});
  const int64_t back = bill({.timestamp = 2'000, .kind = "return", .total_paise = -79'900, .return_of = first});
  line(back, {.product_id = blue, .name = "Kurta", .variant = "M / Blue", .price_paise = 79'900, .qty = -1,
              .total_paise = -79'900, .returned_item_id = sold_blue});
  sale({.product_id = blue, .name = "Kurta", .variant = "M / Blue", .price_paise = 79'900, .qty = 1,
        .total_paise = 79'900}, 2'000);
  const json p = pnl();
  // Blue was sold twice and came back once, and maroon was sold once, so both end at one piece,
  // 79,900 of sales and 45,000 of cost.
  for (const int64_t id : {blue, maroon}) {
    const json& r = row(p["byItem"], "#" + std::to_string(id));
    EXPECT_EQ(r["count"], 1) << id;
    EXPECT_EQ(r["salesPaise"], 79'900) << id;
    EXPECT_EQ(r["costPaise"], 45'000) << id;
  }
  EXPECT_EQ(p["costPaise"], 90'000);
  EXPECT_EQ(p["profitPaise"], 69'800);
  EXPECT_EQ(p["itemsSold"], 2);
}

TEST_F(PnlData, AWeighedItemBilledByAmountIsCostedByWeight) {
  const int64_t dal = item({.name = "Dal", .unit = "kg", .price_paise = 4'000, .cost_paise = 3'000});
  const int64_t cloth = item({.name = "Cloth", .unit = "Pcs", .price_paise = 4'000, .cost_paise = 3'000});
  // An item sold by weight may be billed as quantity 1 at the amount paid. The weight is then the
  // price over the rate, 5,000 / 4,000 = 1.25 kg, and the cost 1.25 x 3,000 = 3,750. Taking the
  // quantity as it stands would give 3,000, which is right for cloth.
  const struct { int64_t id; int64_t price, rate; double qty; int64_t total, cost; } cases[] = {
      {dal, 5'000, 4'000, 1, 5'000, 3'750},    // 1.25 kg
      {dal, 5'000, 0, 1, 5'000, 3'750},        // the item's price as the rate
      {dal, 4'000, 0, 1.2, 4'800, 3'600},      // a weighed quantity stays
      {cloth, 5'000, 4'000, 1, 5'000, 3'000},  // not weighed
  };
  int64_t ts = 10'000;
  for (const auto& c : cases) {
    // One sale to a millisecond, so at() can report on a single case without a fresh database.
    sale({.product_id = c.id, .name = "x", .price_paise = c.price, .qty = c.qty, .total_paise = c.total,
          .rate_paise = c.rate},
         ++ts);
    EXPECT_EQ(at(ts)["costPaise"], c.cost) << c.price << " at rate " << c.rate << " qty " << c.qty;
  }
}

TEST_F(PnlData, BuyingPriceByIdThenByName) {
  // The variant's row also holds the bare name, until a later live Tea.
  item({.name = "Tea", .variant = "Green", .cost_paise = 300});
  item({.name = "Tea", .cost_paise = 200});
  // Added last on purpose: if deleted items took part in the look-up by name, this 100 would
  // replace the 200.
  item({.name = "Tea", .cost_paise = 100, .deleted = true});
  const int64_t old = item({.name = "Old", .cost_paise = 400, .deleted = true});
  const int64_t b = bill({.total_paise = 4'000});
  line(b, {.name = "tea", .price_paise = 1'000, .total_paise = 1'000});
  line(b, {.name = "TEA", .variant = "green", .price_paise = 1'000, .total_paise = 1'000});
  // No item has this variant, so the look-up falls back to the bare name, while the group still
  // keeps the variant in its key.
  line(b, {.name = "tea", .variant = "masala", .price_paise = 1'000, .total_paise = 1'000});
  // The id is tried first and also finds a deleted item, so an old bill keeps its cost although
  // the name on the line matches nothing.
  line(b, {.product_id = old, .name = "Renamed", .price_paise = 1'000, .total_paise = 1'000});
  const json p = pnl();
  EXPECT_EQ(row(p["byItem"], "tea")["costPaise"], 200) << "the live namesake wins";
  EXPECT_EQ(row(p["byItem"], "tea green")["costPaise"], 300);
  EXPECT_EQ(row(p["byItem"], "tea masala")["costPaise"], 200) << "the name alone";
  EXPECT_EQ(row(p["byItem"], "#" + std::to_string(old))["costPaise"], 400);
}

TEST_F(PnlData, GroupKeysAndLabels) {
  const int64_t milk = item({.name = "Milk", .category = "Dairy", .cost_paise = 10});
  const int64_t curd = item({.name = "Curd", .category = "dairy", .cost_paise = 10});
  const int64_t b = bill({.payment_mode = "", .total_paise = 6'000});
  // Lines without a product id are grouped by name in lower case, so both spellings share the key
  // "sugar". The label is the first spelling met.
  line(b, {.name = "Sugar", .price_paise = 1'000, .total_paise = 1'000});
  line(b, {.name = "sugar", .price_paise = 1'000, .total_paise = 1'000});
  // No item has the id 7. The lines still group by the id, and the label comes from the first
  // line's name.
  line(b, {.product_id = 7, .name = "Seven", .price_paise = 1'000, .total_paise = 1'000});
  line(b, {.product_id = 7, .name = "Other name", .price_paise = 1'000, .total_paise = 1'000});
  line(b, {.product_id = milk, .name = "Milk", .price_paise = 1'000, .total_paise = 1'000});
  line(b, {.product_id = curd, .name = "Curd", .price_paise = 1'000, .total_paise = 1'000});
  const json p = pnl();
  ASSERT_EQ(p["byItem"].size(), 4u);
  EXPECT_EQ(row(p["byItem"], "sugar")["label"], "Sugar");
  EXPECT_EQ(row(p["byItem"], "sugar")["count"], 2);
  EXPECT_EQ(row(p["byItem"], "#7")["label"], "Seven");
  ASSERT_EQ(p["byCategory"].size(), 3u);
  // Categories are taken as written: "Dairy" and "dairy" stay two rows, unlike item names.
  EXPECT_EQ(row(p["byCategory"], "Dairy")["salesPaise"], 1'000);
  EXPECT_EQ(row(p["byCategory"], "dairy")["salesPaise"], 1'000);
  EXPECT_EQ(row(p["byCategory"], "\u2014")["label"], "\u2014");
  // Lines with no category to be found share the dash row: two of sugar and two of product 7, 4 x
  // 1,000.
  EXPECT_EQ(row(p["byCategory"], "\u2014")["salesPaise"], 4'000);
  ASSERT_EQ(p["byMode"].size(), 1u);
  // An empty payment mode counts as cash.
  EXPECT_EQ(p["byMode"][0]["key"], "CASH");
}

TEST_F(PnlData, WeighedQuantitiesCountAsOneItemEach) {
  const int64_t dal = item({.name = "Dal", .unit = "KG", .price_paise = 1'000});
  const int64_t b = bill({.total_paise = 2'500});
  line(b, {.product_id = dal, .name = "Dal", .price_paise = 1'000, .qty = 0.5, .total_paise = 500});
  line(b, {.product_id = dal, .name = "Dal", .price_paise = 1'000, .qty = 2, .total_paise = 2'000});
  const json p = pnl();
  // The items sold are a whole number, 3 for the quantities 0.5 and 2, while the item's own row
  // keeps the exact 2.5. The unit "KG" is in capitals here, unlike in the other tests.
  EXPECT_EQ(p["itemsSold"], 3);
  EXPECT_EQ(p["byItem"][0]["count"], 2.5);
}

TEST_F(PnlData, LossItemsAreTheEightLargestLosses) {
  for (int i = 1; i <= 9; ++i) {
    // Item i costs i x 100 more than its price, so the losses run from 100 to 900 and "Loss 1" is
    // the one left out.
    const int64_t id = item({.name = "Loss " + std::to_string(i), .price_paise = 500, .cost_paise = 500 + i * 100});
    sale({.product_id = id, .name = "Loss " + std::to_string(i), .price_paise = 500, .total_paise = 500});
  }
  const json p = pnl();
  ASSERT_EQ(p["lossItems"].size(), 8u);
  EXPECT_EQ(p["lossItems"][0]["label"], "Loss 9");
  EXPECT_EQ(p["lossItems"][0]["profitPaise"], -900);
  EXPECT_EQ(p["lossItems"][7]["label"], "Loss 2");
  EXPECT_TRUE(p["missingCost"].empty());
}

TEST_F(PnlData, CollectionsDueAndEstimate) {
  const int64_t soap = item({.name = "Soap", .cost_paise = 750});
  const int64_t b = bill({.payment_mode = "UDHAAR", .total_paise = 2'000, .balance_paise = 1'200});
  line(b, {.product_id = soap, .name = "Soap", .price_paise = 1'000, .total_paise = 1'000});
  line(b, {.name = "Loose tea", .price_paise = 1'000, .total_paise = 1'000});
  // It has a balance but another payment mode, so its 500 is not added to the due. Having no
  // lines, it also adds its 1,001 to the sales without a cost.
  bill({.payment_mode = "SPLIT", .total_paise = 1'001, .balance_paise = 500});  // not udhaar: no due
  const json p = pnl();
  EXPECT_EQ(p["netPaise"], 3'001);
  EXPECT_EQ(p["duePaise"], 1'200);
  // Net sales less what is due: 3,001 - 1,200.
  EXPECT_EQ(p["collectedPaise"], 1'801);
  EXPECT_EQ(p["avgBillPaise"], 1'501);  // 3,001 over 2, to the nearest paisa
  // The tea's 1,000 and the bill without lines at 1,001. Profit is then worked on the soap alone,
  // 1,000 - 750 = 250, a margin of 25 %.
  EXPECT_EQ(p["uncostedPaise"], 2'001);
  EXPECT_EQ(p["profitPaise"], 250);
  EXPECT_EQ(p["marginPct"], 25.0);
  EXPECT_EQ(p["estimatedProfitPaise"], 750);  // 250 + 25 % of 2,001 (500.25)
  // The share of sales with a known cost is not rounded, hence the comparison within a tolerance.
  EXPECT_NEAR(p["coveragePct"].get<double>(), 1000.0 * 100 / 3001, 1e-9);
  const json& tea = row(p["byItem"], "loose tea");
  EXPECT_TRUE(tea["profitPaise"].is_null());
  // The bill without lines is uncosted too, but it has no item to name, so the tea is alone in the
  // list.
  ASSERT_EQ(p["missingCost"].size(), 1u);
  EXPECT_EQ(p["missingCost"][0]["key"], "loose tea");
}

// Whatever the bills, the statement adds up, and so do its breakdowns
// within the rounding of their rows.
TEST_F(PnlData, TheStatementAddsUpOverRandomBills) {
  // The seed is fixed, so a failing run can be repeated.
  std::mt19937 rng(48);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<int64_t> items_ids;
  // Item 0 has no buying price and the odd ones are sold by weight, so uncosted and weighed lines
  // both turn up in the mix.
  for (int i = 0; i < 6; ++i)
    items_ids.push_back(item({.name = "I" + std::to_string(i), .unit = i % 2 ? "kg" : "Pcs",
                              .price_paise = pick(100, 5'000), .cost_paise = i == 0 ? 0 : pick(50, 4'000)}));
  const char* modes[] = {"CASH", "UPI", "", "UDHAAR", "SPLIT"};
  std::vector<int64_t> sales;
  for (int n = 0; n < 150; ++n) {
    // The total is drawn apart from the lines, so bills and their lines disagree freely and the
    // other adjustments must take up the difference.
    const int64_t total = pick(0, 50'000);
    const int64_t b = bill({.timestamp = pick(1, 40) * kDay, .payment_mode = modes[pick(0, 4)], .total_paise = total,
                            .balance_paise = pick(0, 3'000), .discount_paise = pick(0, 1'000)});
    sales.push_back(b);
    // From none to four lines, so some bills have no lines at all. About half the lines name no
    // product, and about a third have a total of 0, which makes the statement work the amount out
    // from price and discount.
    for (int k = pick(0, 4); k > 0; --k)
      line(b, {.product_id = pick(0, 1) ? items_ids[pick(0, 5)] : 0, .name = "L" + std::to_string(pick(0, 9)),
               .price_paise = pick(0, 9'000), .qty = pick(1, 8) / (pick(0, 1) ? 2.0 : 1.0),
               .discount = static_cast<double>(pick(0, 30)), .discount_type = pick(0, 1) ? "FIXED" : "PERCENTAGE",
               .total_paise = pick(0, 2) ? pick(0, 20'000) : 0, .rate_paise = pick(0, 6'000)});
    // Day 44 is inside the period and after the sales. The amount can be larger than the sale it
    // belongs to.
    if (pick(0, 5) == 0)
      bill({.timestamp = 44 * kDay, .kind = "return", .total_paise = -pick(0, 60'000), .return_of = b});
    // Lines of bills that do not count, between those that do.
    if (pick(0, 9) == 0) {
      // A deleted bill lies inside the period, at day 20, and a live one outside it, at day 46, so
      // both reasons for leaving a bill out are met.
      const bool deleted = pick(0, 1);
      const int64_t other = bill({.timestamp = (deleted ? 20 : 46) * kDay, .total_paise = 7'000, .deleted = deleted});
      line(other, {.product_id = items_ids[1], .name = "I1", .price_paise = 7'000, .qty = 1, .total_paise = 7'000});
    }
  }
  const json p = pnl(0, 45 * kDay);
  const int64_t gross = p["grossPaise"], item_disc = p["itemDiscountPaise"], bill_disc = p["billDiscountPaise"];
  const int64_t returns = p["returnsPaise"], other = p["otherPaise"], net = p["netPaise"], gst = p["gstPaise"];
  EXPECT_EQ(gross - item_disc - bill_disc - returns - gst + other, net);
  // Keeps the sum above from passing on a statement of zeros.
  EXPECT_GT(net, 0);
  for (const char* list : {"byMode", "byDate"}) {
    int64_t sum = 0;
    for (const auto& r : p[list]) sum += r["salesPaise"].get<int64_t>();
    // A row is rounded to the paisa and so is off by at most a half; n rows are off by at most n /
    // 2. Doubling the difference keeps the check in whole numbers.
    EXPECT_LE(2 * std::abs(sum - net), static_cast<int64_t>(p[list].size())) << list;
  }
  // The first bill's lines written again after all others, as an edit does,
  // and then the bills' ids far apart: the lines are read other ways, to
  // the same statement.
  exec("UPDATE bill_items SET id = id + 100000 WHERE bill_id = (SELECT min(bill_id) FROM bill_items)");
  EXPECT_EQ(pnl(0, 45 * kDay), p);
  // Bill ids and the returns' links grow by the same factor, and the lines follow in the next
  // statement. Leaving one out would cut returns or lines off from their bills.
  exec("UPDATE bills SET id = id * 1000, return_of = return_of * 1000");
  exec("UPDATE bill_items SET bill_id = bill_id * 1000");
  EXPECT_EQ(pnl(0, 45 * kDay), p);
}

// ---- the CSV file ----------------------------------------------------------

class PnlCsv : public PnlData {
 protected:
  // Points the export at the test's own folder; without it the command would look for a documents
  // folder elsewhere.
  PnlCsv() { ::setenv("TAVRELON_DOCUMENTS_DIR", docs.c_str(), 1); }
  ~PnlCsv() override { ::unsetenv("TAVRELON_DOCUMENTS_DIR"); }

  std::string export_csv(int64_t from_ms = 0, int64_t to_ms = 0) {
    // The path is kept in a member so that a test can check the file's name after reading its
    // text.
    path = test::ok_body(call("export_profit_csv", {{"fromMs", from_ms}, {"toMs", to_ms}})).get<std::string>();
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The lines after the byte-order mark, split at CRLF.
  static std::vector<std::string> lines(const std::string& file) {
    // The mark is three bytes long, which is why the split starts at 3. Excel uses it to recognise
    // UTF-8.
    EXPECT_TRUE(file.starts_with("\xEF\xBB\xBF"));
    std::vector<std::string> out;
    size_t at = 3;
    // `at` moves past each CRLF, so after the last one it equals the file's size; text without a
    // closing CRLF would leave it short.
    for (size_t end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2) out.push_back(file.substr(at, end - at));
    EXPECT_EQ(at, file.size()) << "every line ends with CRLF";
    return out;
  }

  fs::path docs = t.dir / "Documents";
  std::string path;
};

TEST_F(PnlCsv, AnEmptyPeriodIsTheStatementAndFourHeaders) {
  const auto got = lines(export_csv());
  // The four tables share these columns and differ in their first two. An empty string stands for
  // the blank line before a table.
  const std::string cols = ",Sales,Cost,Profit,Margin %,Sales without purchase price";
  const std::vector<std::string> want = {"Statement",
                                         "Gross sales,0.00",
                                         "Item discounts,0.00",
                                         "Bill discounts,0.00",
                                         "Returns,0.00",
                                         "GST on the bills,0.00",
                                         "Other adjustments,0.00",
                                         "Net sales,0.00",
                                         "Sales without purchase price,0.00",
                                         "Cost of goods,0.00",
                                         "Gross profit,0.00",
                                         "\u2248 Net profit (estimated),0.00",
                                         "Collected,0.00",
                                         "Due,0.00",
                                         "",
                                         "Item,Qty" + cols,
                                         "",
                                         "Category,Qty" + cols,
                                         "",
                                         "Payment,Bills" + cols,
                                         "",
                                         "Date,Bills" + cols};
  // Discounts and returns are written with a minus sign when there are some, yet zero must come
  // out as 0.00 and not -0.00.
  EXPECT_EQ(got, want);
  // The name carries the test clock's milliseconds, which is what makes it predictable here.
  EXPECT_EQ(fs::path(path), docs / "Tavrelon" / ("Tavrelon_Profit_Report_" + std::to_string(now) + ".csv"));
}

TEST_F(PnlCsv, TheSameMillisecondReplacesTheFile) {
  export_csv();
  const std::string first = path;
  // The clock has not moved, so the second export gets the same name, and the new sale shows that
  // the content is the later one.
  sale({.name = "Soap", .price_paise = 1'000, .total_paise = 1'000});
  const std::string second = export_csv();
  EXPECT_EQ(path, first);
  // Without a buying price the cost, profit and margin are left blank; 0.00 would claim they are
  // known.
  EXPECT_NE(second.find("\r\nSoap,1,10.00,,,,10.00\r\n"), std::string::npos) << second;
  EXPECT_EQ(std::distance(fs::directory_iterator(docs / "Tavrelon"), fs::directory_iterator{}), 1);
}

TEST_F(PnlCsv, RowsLabelsAndAmounts) {
  const int64_t dal = item({.name = "Dal", .unit = "kg", .price_paise = 1'000, .cost_paise = 160});
  const int64_t gone = item({.name = "Gone", .price_paise = 1'000, .cost_paise = 500});
  const int64_t b = bill({.total_paise = 4'245});
  line(b, {.name = "Rice, 5 kg", .price_paise = 1'000, .total_paise = 1'000});
  line(b, {.name = "Say \"hi\"", .price_paise = 1'000, .qty = 2, .total_paise = 2'000});
  // The price is 1,000 and the total 995, the one gap in these lines, so it gives the item
  // discount of 0.05. The leading "=" gets an apostrophe in front, so that a spreadsheet shows the
  // name and does not run it as a formula.
  line(b, {.name = "=1+1", .price_paise = 1'000, .total_paise = 995});
  // 1.25 kg at a cost of 160 makes 200, so 250 of sales leave 50, which is 20 %.
  line(b, {.product_id = dal, .name = "Dal", .price_paise = 200, .qty = 1.25, .total_paise = 250});
  const int64_t all_back = sale({.product_id = gone, .name = "Gone", .price_paise = 1'000, .total_paise = 1'000});
  // The return names no line, so the sale's line loses its amount and cost in full but keeps its
  // quantity: the row still shows 1 with 0.00 of sales.
  bill({.timestamp = 2'000, .kind = "return", .total_paise = -1'000, .return_of = all_back});
  const auto got = lines(export_csv());
  auto has = [&](const std::string& l) { return std::find(got.begin(), got.end(), l) != got.end(); };
  EXPECT_TRUE(has("Item discounts,-0.05"));
  EXPECT_TRUE(has("\"Rice, 5 kg\",1,10.00,,,,10.00"));
  EXPECT_TRUE(has("\"Say \"\"hi\"\"\",2,20.00,,,,20.00"));
  EXPECT_TRUE(has("'=1+1,1,9.95,,,,9.95"));
  EXPECT_TRUE(has("Dal,1.25,2.50,2.00,0.50,20.0,0.00"));
  EXPECT_TRUE(has("Gone,1,0.00,0.00,0.00,,0.00")) << "a profit without a margin";
  EXPECT_TRUE(has("Returns,-10.00"));
}

TEST_F(PnlCsv, DaysAndWeeksAreWrittenYearFirst) {
  bill({.timestamp = 2 * kDay + 1'000, .total_paise = 1'000});
  // The length of the period picks the unit: 10 days go by day and 60 by week. The file writes the
  // week's full date, 1969-12-29, where the bucket's label has just 29-12.
  const std::pair<int64_t, const char*> cases[] = {{kDay * 10, "1970-01-03,1,"}, {kDay * 60, "Week of 1969-12-29,1,"}};
  for (const auto& [span, start] : cases) {
    const auto got = lines(export_csv(0, span));
    const auto date = std::find(got.begin(), got.end(), "Date,Bills,Sales,Cost,Profit,Margin %,Sales without purchase price");
    // The row after the header is read next, so the test has to stop here if there is none.
    ASSERT_TRUE(date != got.end() && date + 1 != got.end());
    EXPECT_TRUE(date[1].starts_with(start)) << date[1];
  }
}

}  // namespace
}  // namespace tv
