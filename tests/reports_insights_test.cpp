// Stock value and the profit report; the rights of every report command;
// the indexes the reports' look-ups run on.
#include <gtest/gtest.h>

#include "reports/pnl.h"
#include "reports/stock_profit.h"
#include "reports_fixture.h"

namespace tv {
namespace {

using ipc::json;

// Checks the stock value and profit commands against the fuller reports they must agree with, then
// who may call them and how their SQL is run. Figures are worked from rows the fixture inserts,
// and where two commands report the same amount they are compared with each other. The rights
// tests change the acting user first, and the last test reads SQLite's query plans instead of
// results.
class Insights : public test::ReportTest {
 protected:
  json profit(int64_t from_ms, int64_t to_ms) {
    return test::ok_body(call("profit_report", {{"fromMs", from_ms}, {"toMs", to_ms}}));
  }
};

TEST_F(Insights, StockValueRoundsOnceOnTheTotal) {
  // The reply is compared as text, so the order of its keys and the 0.0 of the units are part of
  // the check.
  EXPECT_EQ(call("stock_value").json, R"({"items":0,"units":0.0,"costPaise":0,"salePaise":0,"withoutCost":0})");
  // A and B are worth 0.5 x 101 = 50.5 paise each at cost. Summed first they make 101; rounded one
  // by one they would make 51 + 51 = 102.
  item({.name = "A", .price_paise = 200, .cost_paise = 101, .stock = 0.5, .track = true});
  item({.name = "B", .price_paise = 200, .cost_paise = 101, .stock = 0.5, .track = true});
  item({.name = "Free", .price_paise = 300, .cost_paise = 0, .stock = 2, .track = true});
  // Stock below zero, untracked stock and deleted items are left out, so A, B and Free remain: 3
  // units, worth 100 + 100 + 600 = 800 at the selling price.
  item({.name = "Owed", .price_paise = 300, .cost_paise = 50, .stock = -2, .track = true});
  item({.name = "Shelf", .price_paise = 300, .cost_paise = 50, .stock = 4, .track = false});
  item({.name = "Gone", .price_paise = 300, .cost_paise = 50, .stock = 4, .track = true, .deleted = true});
  EXPECT_EQ(call("stock_value").json, R"({"items":3,"units":3.0,"costPaise":101,"salePaise":800,"withoutCost":1})");
  EXPECT_EQ(test::ok_body(call("stock_profit"))["valuePaise"], 102) << "item by item: 50.5 + 50.5";
}

// The overview's profit is the statement's: the bills' round-offs and
// discounts in the sales, the GST out of them, a return's cost taken back.
TEST_F(Insights, TheProfitReportIsTheStatementsProfit) {
  const int64_t soap = item({.name = "Soap", .cost_paise = 200});
  const int64_t b = bill({.timestamp = 5'000, .total_paise = 1'000, .tax_paise = 100});  // 997 rounded up
  const int64_t sold = line(b, {.product_id = soap, .name = "Soap", .qty = 2, .total_paise = 598});
  // No item bears this name and the line has no product id, so it is the one line without a cost.
  line(b, {.name = "Loose tea", .total_paise = 399});
  const int64_t back = bill({.timestamp = 6'000, .kind = "return", .total_paise = -300, .return_of = b});
  line(back, {.product_id = soap, .name = "Soap", .qty = -1, .total_paise = -300, .returned_item_id = sold});
  const json pnl = test::ok_body(call("profit_and_loss", {{"fromMs", 0}, {"toMs", 0}}));
  const json r = profit(0, 0);
  // Sales are 1,000 - 300 - 100 GST = 600, and cost is 2 - 1 = 1 soap at 200. The profit is taken
  // from the statement, so the two commands cannot drift apart.
  EXPECT_EQ(r, json::parse(R"({"salesPaise":600,"gstPaise":100,"costPaise":200,"profitPaise":)" +
                           std::to_string(pnl["profitPaise"].get<int64_t>()) + R"(,"linesWithoutCost":1})"));
  EXPECT_EQ(r["salesPaise"], pnl["netPaise"]);
  // Starting one millisecond after the sale leaves just the return in the period.
  EXPECT_EQ(profit(5'001, 0)["salesPaise"], -300) << "a return counts in the period it was made in";
}

// Every report command refuses a user without its rights before it reads
// a table: with the tables gone, the answer is still the refusal.
TEST_F(Insights, RightsAreCheckedBeforeAnyRead) {
  const int64_t id = item({.name = "Soap", .price_paise = 100});
  Perms manager = perms_preset_manager();
  act_as(manager);
  exec("ALTER TABLE bills RENAME TO bills_away; ALTER TABLE bill_items RENAME TO bill_items_away; "
       "ALTER TABLE stock_movements RENAME TO stock_movements_away");
  // Taken after the renames, so a difference at the end can come only from the commands. It
  // matters most for set_item_prices, which would write.
  const std::string before = test::fingerprint(conn());
  const json period = {{"fromMs", 0}, {"toMs", 0}};
  const json prices = {{"itemId", id}, {"costPaise", 1}, {"pricePaise", 5}};
  const struct { const char* command; json args; const char* area; } cases[] = {
      {"profit_and_loss", period, "profit"},    {"export_profit_csv", period, "profit"},
      {"profit_report", period, "profit"},      {"stock_profit", json::object(), "stock value"},
      {"stock_value", json::object(), "stock value"}, {"set_item_prices", prices, "prices"}};
  for (const auto& c : cases)
    EXPECT_EQ(test::error_message(call(c.command, c.args)),
              std::string("not allowed for you: ") + c.area + ". Ask the owner")
        << c.command;
  EXPECT_EQ(test::fingerprint(conn()), before);
}

TEST_F(Insights, TheProfitReportAlsoNeedsTheReportsRight) {
  // The flags are set one by one so that the outcome does not hang on the preset's values. The
  // cost right alone opens the statement and the stock value, but neither the profit report nor
  // the setting of prices.
  Perms p = perms_preset_manager();
  p.cost = true;
  p.reports = false;
  p.inventory = false;
  act_as(p);
  const json period = {{"fromMs", 0}, {"toMs", 0}};
  EXPECT_EQ(test::error_message(call("profit_report", period)), "not allowed for you: profit. Ask the owner");
  EXPECT_TRUE(call("profit_and_loss", period).ok);
  EXPECT_TRUE(call("stock_value").ok);
  EXPECT_EQ(test::error_message(call("set_item_prices", {{"itemId", 1}, {"costPaise", 1}, {"pricePaise", 5}})),
            "not allowed for you: prices. Ask the owner");
}

// EXPLAIN QUERY PLAN describes the query without running it, so parameters can stay unbound.
// Column 3 of its rows holds the readable step.
std::string plan(sqlite3* conn, std::string_view sql) {
  auto st = Stmt::prepare(conn, "EXPLAIN QUERY PLAN " + std::string(sql));
  EXPECT_TRUE(st) << sql;
  std::string out;
  while (st && *st->step()) out += st->col_text(3) + "\n";
  return out;
}

TEST_F(Insights, TheLookUpsRunOnTheirIndexes) {
  const std::string bills = plan(conn(), pnl_returned_sql());
  // Both ends of the range must be in the index search; with one end missing, SQLite would walk
  // the rest of the index.
  EXPECT_NE(bills.find("USING INDEX idx_bills_return_of (return_of>? AND return_of<?)"), std::string::npos) << bills;
  const std::string by_id = plan(conn(), pnl_sale_bills_by_id_sql());
  EXPECT_NE(by_id.find("USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)"), std::string::npos) << by_id;
  const std::string items = plan(conn(), stock_profit_items_sql());
  EXPECT_NE(items.find("INDEX idx_bill_items_product (product_id=?)"), std::string::npos) << items;
  // Newest first straight off the time index: no sort before the first row.
  const std::string sales = plan(conn(), stock_profit_sales_sql());
  EXPECT_NE(sales.find("INDEX idx_bills_timestamp"), std::string::npos) << sales;
  // SQLite names a TEMP B-TREE in the plan when it has to sort rows itself.
  EXPECT_EQ(sales.find("TEMP B-TREE"), std::string::npos) << sales;
}

}  // namespace
}  // namespace tv
