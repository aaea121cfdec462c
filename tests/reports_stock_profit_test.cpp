/*
 * Checks the stock profit report and the command that changes an item's prices. The ordering rule
 * is called directly on pairs of margin and name; the rest goes through call(), so those tests see
 * the reply a caller would get. They write items, sales or stock movements first, then read the
 * report or the tables back. Times are set relative to the fixture's now, which one test moves
 * forward to tell a new stamp from an old one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "reports/stock_profit.h"
#include "reports_fixture.h"
#include "support.h"

namespace tv {
namespace {

TEST(Reports, StockProfitOrder) {
  struct Row { std::optional<double> margin; std::string name; };
  // Zero appears with both signs, and -0.0 must come out ahead of 0.0 although it is entered
  // later. A plain < would treat the two as equal and leave plus first.
  std::vector<Row> rows = {{12.5, "a"}, {std::nullopt, "Zeta"}, {-3.0, "b"}, {std::nullopt, "alpha"},
                           {0.0, "plus"}, {-0.0, "minus"}, {12.5, "tie"}, {std::nullopt, "\u00C9clair"},
                           {std::nullopt, "ALPHA"}};
  // The sort has to be stable: for equal rows the comparison answers false both ways, and
  // std::sort could then swap alpha and ALPHA.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return stock_profit_order({a.margin, a.name}, {b.margin, b.name});
  });
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  // Ties keep their order; lower-cased UTF-8 bytes put é after z.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "minus", "plus", "a", "tie", "alpha", "ALPHA", "Zeta",
                                             "\u00C9clair"}));
  // NaN needs a fixed place at either end, chosen by its sign. A plain < is false both ways
  // against NaN, which would break the consistent ordering that sorting relies on.
  EXPECT_TRUE(stock_profit_order({-NAN, "x"}, {-1e308, "y"}));
  EXPECT_TRUE(stock_profit_order({1e308, "x"}, {NAN, "y"}));
  EXPECT_FALSE(stock_profit_order({std::nullopt, "pen"}, {std::nullopt, "Pen"}));
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

using ipc::json;

class StockProfitData : public test::ReportTest {
 protected:
  json report() { return test::ok_body(call("stock_profit")); }
  // Runs the whole report again on each call, so the row reflects the tables as they are at that
  // moment.
  json row_of(int64_t id) {
    const json all = report();
    // Loops over the named copy because a range-for over a member of a temporary reply could
    // outlive that temporary.
    for (const auto& r : all["rows"])
      if (r["id"] == id) return r;
    // ASSERT and FAIL only work in functions returning void, so the failure is recorded here and a
    // null value is returned.
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  // Writes the movement row alone: the item's own stock is untouched and balance_after stays 0.
  // The reason goes into the SQL as it is, so pass plain words without a quote.
  void movement(int64_t item_id, double change, const std::string& reason, int64_t timestamp) {
    exec("INSERT INTO stock_movements (item_id, change, balance_after, reason, timestamp) VALUES (" +
         std::to_string(item_id) + ", " + std::to_string(change) + ", 0, '" + reason + "', " +
         std::to_string(timestamp) + ")");
  }
};

TEST_F(StockProfitData, AnEmptyCatalogue) {
  // Compares the raw text, so key order is pinned as well. With no prices to divide by, the
  // average margin is null, not 0.
  EXPECT_EQ(call("stock_profit").json,
            R"({"valuePaise":0,"saleValuePaise":0,"expectedProfitPaise":0,"noCostSaleValuePaise":0,)"
            R"("itemsInStock":0,"byCategory":[],"rows":[],"avgMarginPct":null})");
}

TEST_F(StockProfitData, StatusMarginAndMarkup) {
  // Margin is profit over price and markup is profit over cost: 1000 against 900 gives 100/1000 =
  // 10% and 100/900 = 11.1%. Exactly 10% is already GOOD, and a zero margin is LOW, not LOSS. Set
  // both percentages or neither, since the loop tests only margin before reading markup.
  const struct { int64_t price, cost; const char* status; std::optional<double> margin, markup; } cases[] = {
      {500, 500, "LOW", 0.0, 0.0},
      {1000, 900, "GOOD", 10.0, 100.0 / 9},
      {1000, 901, "LOW", 9.9, 99.0 * 100 / 901},
      {1000, 1200, "LOSS", -20.0, -100.0 / 6},
      {0, 0, "NO_PRICE", std::nullopt, std::nullopt},
      {100, -5, "NO_COST", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const int64_t id = item({.name = "P" + std::to_string(c.price) + "C" + std::to_string(c.cost),
                             .price_paise = c.price, .cost_paise = c.cost});
    const json r = row_of(id);
    EXPECT_EQ(r["status"], c.status) << c.price << "/" << c.cost;
    if (c.margin) {
      EXPECT_NEAR(r["marginPct"].get<double>(), *c.margin, 1e-12) << c.price << "/" << c.cost;
      EXPECT_NEAR(r["markupPct"].get<double>(), *c.markup, 1e-12) << c.price << "/" << c.cost;
    } else {
      EXPECT_TRUE(r["marginPct"].is_null() && r["markupPct"].is_null()) << r.dump();
    }
  }
}

TEST_F(StockProfitData, StockTotalsRoundEachItem) {
  item({.name = "Oil", .price_paise = 400, .cost_paise = 333, .stock = 2.5, .track = true});
  // Negative stock adds nothing to the totals; counted, Owed would take 999 off the cost value.
  item({.name = "Owed", .price_paise = 400, .cost_paise = 333, .stock = -3, .track = true});
  item({.name = "Empty", .price_paise = 400, .cost_paise = 333, .stock = 0, .track = true});
  // Untracked stock stays out of the totals, yet the item still has a row and a share in the
  // average margin.
  item({.name = "Loose", .price_paise = 1'000, .cost_paise = 500, .stock = 10, .track = false});
  // With no cost, its 2 × 300 = 600 goes to noCostSaleValuePaise and is kept out of the sale
  // value, so it can't pass for pure profit.
  item({.name = "Free", .category = "Gifts", .price_paise = 300, .cost_paise = 0, .stock = 2, .track = true});
  item({.name = "Pen", .price_paise = 1'000, .cost_paise = 100, .stock = 1, .track = true});
  item({.name = "Shirt", .variant = "XL", .category = "Wear", .price_paise = 2'000, .cost_paise = 1'000, .stock = 1,
        .track = true});
  item({.name = "Gone", .price_paise = 9'000, .cost_paise = 1, .stock = 9, .track = true, .deleted = true});
  const json r = report();
  EXPECT_EQ(r["valuePaise"], 833 + 100 + 1'000);  // 832.5 rounds up
  EXPECT_EQ(r["saleValuePaise"], 1'000 + 1'000 + 2'000);
  EXPECT_EQ(r["expectedProfitPaise"], 4'000 - 1'933);
  EXPECT_EQ(r["noCostSaleValuePaise"], 600);
  EXPECT_EQ(r["itemsInStock"], 4);
  // The dash stands for items without a category, whose rows below keep an empty string. Gifts is
  // absent because its only item has no cost.
  EXPECT_EQ(r["byCategory"], json::parse(R"([["Wear",1000,1],["\u2014",933,2]])"));
  EXPECT_EQ(r["rows"].size(), 7u) << "every live item, in stock or not";
  // Σ price 400·3 + 1,000 + 1,000 + 2,000 against Σ cost 333·3 + 500 + 100 + 1,000.
  EXPECT_NEAR(r["avgMarginPct"].get<double>(), (5'200.0 - 2'599) * 100 / 5'200, 1e-12);
  std::vector<std::string> names;
  for (const auto& row : r["rows"]) names.push_back(row["name"]);
  // Oil, Owed and Empty share a margin of 67/400 = 16.75% and keep the order they were added in.
  // Loose and Shirt XL tie at 50%, Pen has 90%, and Free has no margin, so it comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Oil", "Owed", "Empty", "Loose", "Shirt XL", "Pen", "Free"}));
  EXPECT_EQ(r["rows"][4]["category"], "Wear");
  EXPECT_EQ(r["rows"][0]["category"], "");
}

TEST_F(StockProfitData, IdleDaysSinceTheLastSaleOrStockIn) {
  const int64_t never = item({.name = "Never"});
  const int64_t sold = item({.name = "Sold"});
  const int64_t returned = item({.name = "Returned"});
  const int64_t restocked = item({.name = "Restocked"});
  const int64_t ahead = item({.name = "Ahead"});
  // 36 hours is a day and a half, and only whole days count, so the answer is 1. The deleted bill
  // an hour ago must not bring it down to 0.
  sale({.product_id = sold, .total_paise = 100}, now - 36 * kHour);
  const int64_t deleted = bill({.timestamp = now - kHour, .total_paise = 100, .deleted = true});
  line(deleted, {.product_id = sold, .total_paise = 100});
  // Neither a customer's return nor a manual correction counts as a sale or a stock-in, so this
  // item stays null like the one never touched.
  movement(returned, 2, "RETURN", now - kHour);
  movement(returned, -1, "MANUAL", now - kHour);
  sale({.product_id = restocked, .total_paise = 100}, now - 40 * kDay);
  movement(restocked, 5, "PURCHASE", now - 3 * kDay);
  // A stamp one day ahead of now would give -1; the result is held at 0.
  movement(ahead, 1, "RESTOCK", now + kDay);
  EXPECT_TRUE(row_of(never)["idleDays"].is_null());
  EXPECT_EQ(row_of(sold)["idleDays"], 1);
  EXPECT_TRUE(row_of(returned)["idleDays"].is_null());
  EXPECT_EQ(row_of(restocked)["idleDays"], 3);
  EXPECT_EQ(row_of(ahead)["idleDays"], 0);
}

TEST_F(StockProfitData, SetItemPricesStoresBothWithAuditAndUpload) {
  const int64_t id = item({.name = "Soap", .price_paise = 1'000, .cost_paise = 700});
  // Moves the clock past the item's creation, so the stamps checked below can only come from the
  // price change.
  now += kDay;
  ASSERT_TRUE(call("set_item_prices", {{"itemId", id}, {"costPaise", 0}, {"pricePaise", 1'200}}).ok);
  EXPECT_EQ(text("SELECT purchase_price_paise || ' ' || price_paise || ' ' || is_synced || ' ' || updated_at "
                 "FROM items WHERE id = " + std::to_string(id)),
            "0 1200 0 " + std::to_string(now));
  EXPECT_EQ(text("SELECT entity || ' ' || entity_id || ' ' || created_at FROM sync_outbox"),
            "item " + std::to_string(id) + " " + std::to_string(now));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 1);
  // The detail holds the old and new selling price; the cost went from 700 to 0 without appearing
  // in it.
  EXPECT_EQ(text("SELECT action || ' ' || detail_json FROM audit_log"),
            R"(item.update {"name":"Soap","price":[1000,1200]})");
}

TEST_F(StockProfitData, SetItemPricesRefusalsWriteNothing) {
  const int64_t id = item({.name = "Soap", .price_paise = 1'000, .cost_paise = 700});
  const int64_t gone = item({.name = "Gone", .price_paise = 1'000, .deleted = true});
  // Taken after the setup, so comparing it again later shows whether any of the refused calls
  // changed the database.
  const std::string before = test::fingerprint(conn());
  EXPECT_EQ(test::error_message(call("set_item_prices", {{"itemId", id}, {"costPaise", 100}, {"pricePaise", 0}})),
            "selling price must be above zero");
  EXPECT_EQ(test::error_message(call("set_item_prices", {{"itemId", id}, {"costPaise", -1}, {"pricePaise", 500}})),
            "price can't be negative");
  // A deleted item gets the same answer as an id that was never there.
  const auto missing = call("set_item_prices", {{"itemId", gone}, {"costPaise", 100}, {"pricePaise", 500}});
  EXPECT_EQ(test::body(missing)["code"], "not_found");
  EXPECT_EQ(test::body(call("set_item_prices", {{"itemId", 999}, {"costPaise", 1}, {"pricePaise", 5}}))["code"],
            "not_found");
  EXPECT_EQ(test::fingerprint(conn()), before);
  // These arguments are valid, unlike those above, and sync_outbox is a table that a successful
  // price change writes to.
  expect_nothing_kept("set_item_prices", {{"itemId", id}, {"costPaise", 100}, {"pricePaise", 500}}, "sync_outbox");
}

TEST_F(StockProfitData, SetItemPricesStaysAtOrUnderTheMrp) {
  const int64_t id = item({.name = "Biscuit", .price_paise = 2'500, .cost_paise = 2'000});
  // The MRP is set before the fingerprint is taken, so this update is part of the state that the
  // refused call must leave alone.
  exec("UPDATE items SET mrp_paise = 2700 WHERE id = " + std::to_string(id));
  const int64_t no_mrp = item({.name = "Loose sugar", .price_paise = 4'000, .cost_paise = 3'500});
  EXPECT_EQ(row_of(id)["mrpPaise"], 2'700);
  const std::string before = test::fingerprint(conn());
  EXPECT_EQ(test::error_message(call("set_item_prices", {{"itemId", id}, {"costPaise", 2'000}, {"pricePaise", 2'800}})),
            "selling price can't be more than MRP");
  EXPECT_EQ(test::fingerprint(conn()), before);
  // A price equal to the MRP is allowed: 2,700 passes where 2,800 was refused.
  EXPECT_TRUE(call("set_item_prices", {{"itemId", id}, {"costPaise", 2'000}, {"pricePaise", 2'700}}).ok);
  EXPECT_TRUE(call("set_item_prices", {{"itemId", no_mrp}, {"costPaise", 1}, {"pricePaise", 900'000}}).ok)
      << "an item without an MRP takes any price";
}

}  // namespace
}  // namespace tv
