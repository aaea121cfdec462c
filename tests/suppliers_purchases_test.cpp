/*
 * Follows a purchase bill from the form through saving, editing, moving to another supplier and
 * deleting. Each test sends commands through the fixture, then reads the tables to see that bill,
 * lines, stock, item prices, payments and audit row agree. Most of them buy from the one supplier
 * made in SetUp, and stock changes are compared as text written by movements(). Apart from the
 * commands, the totals function is run on cases read from a JSON file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "suppliers/purchases.h"
#include "suppliers_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;
using test::kDayMs;

// The same cases as the front end's purchase total.
TEST(PurchaseTotals, MatchTheSharedCases) {
  std::ifstream f(std::string(TAVRELON_SOURCE_DIR) + "/tests/data/purchase-cases.json");
  const json cases = json::parse(f);
  // With an empty list the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    std::vector<PurchaseLineIn> lines;
    for (const auto& l : c.at("lines"))
      lines.push_back({.item_name = "x", .qty = l.at("qty"), .rate_paise = l.at("ratePaise"), .tax_pct = l.at("taxPct")});
    const auto t = purchase_totals(lines, c.at("discountPaise"), c.at("otherChargesPaise"));
    EXPECT_EQ(t.subtotal, c.at("subtotal").get<int64_t>()) << c.at("name");
    EXPECT_EQ(t.tax, c.at("tax").get<int64_t>()) << c.at("name");
    EXPECT_EQ(t.total, c.at("total").get<int64_t>()) << c.at("name");
  }
}

// Default stream output drops trailing zeros, so 2.0 is written as 2 and 1.5 stays 1.5. The
// expected strings for movements() depend on that.
std::string num(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// SetUp runs the base fixture first, because adding the supplier needs its database. The id stays
// in gupta for the tests.
class Purchases : public test::SupplierTest {
 protected:
  void SetUp() override {
    SupplierTest::SetUp();
    gupta = supplier("Gupta Traders");
  }
  // Writes one line for each stock movement, oldest first: item, change, balance after, reason,
  // bill id (0 if none) and the note in brackets. The argument is an SQL condition, and the
  // default 1 takes all rows. If the query can't be prepared the result is empty, so a comparison
  // with expected rows fails.
  std::string movements(const std::string& where = "1") {
    std::string out;
    auto st = Stmt::prepare(conn(), "SELECT item_id, change, balance_after, reason, COALESCE(purchase_id, 0), note "
                                    "FROM stock_movements WHERE " + where + " ORDER BY id");
    while (st && *st->step())
      out += std::to_string(st->col_int(0)) + " " + num(st->col_double(1)) + " " +
             num(st->col_double(2)) + " " + st->col_text(3) + " " + std::to_string(st->col_int(4)) + " [" +
             st->col_text(5) + "]\n";
    return out;
  }
  int64_t gupta = 0;
};

TEST_F(Purchases, SaveMovesStockSetsPricesQueuesTheItemAndAudits) {
  const int64_t rice = item("Rice", 2);
  // 1.5 x 4,000 is 6,000 plus 5 % tax of 300, so 6,300; the sacks add 200 without tax. That makes
  // 6,200 + 300 = 6,500. The sacks have no item id and so move no stock.
  const int64_t id = purchase(form(gupta, json::array({line(rice, " Rice 5kg ", 1.5, 4000, 5, 5500),
                                                       line(std::nullopt, "Freight sacks", 2, 100)})));
  EXPECT_EQ(stock(rice), 3.5);
  EXPECT_EQ(movements(), std::to_string(rice) + " 1.5 3.5 PURCHASE " + std::to_string(id) + " [Gupta Traders B1]\n");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'item' AND entity_id = " + std::to_string(rice)), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'stock_event'"), 1);
  EXPECT_EQ(text("SELECT purchase_price_paise || ' ' || price_paise || ' ' || track_stock || ' ' || is_synced "
                 "FROM items WHERE id = " + std::to_string(rice)),
            "4000 5500 1 0");
  // The new prices are an edit of the profile, dated for the copy's merge.
  EXPECT_GT(count("SELECT profile_at FROM items WHERE id = " + std::to_string(rice)), 0);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'purchase.save'"),
            R"({"kind":"PURCHASE","supplier":"Gupta Traders","total":6500})");
  EXPECT_EQ(text("SELECT subtotal_paise || ' ' || tax_paise || ' ' || total_paise || ' ' || stock_applied || ' ' || "
                 "is_synced FROM purchases"),
            "6200 300 6500 1 0");
  EXPECT_EQ(text("SELECT group_concat(item_name || ':' || line_total_paise, ',') FROM purchase_lines"),
            "Rice 5kg:6300,Freight sacks:200");
}

TEST_F(Purchases, AReturnTakesStockOffAndLeavesPrices) {
  const int64_t rice = item("Rice", 2);
  // The line carries a rate of 4,000 and a selling price of 5,500, so the unchanged 0 and 1000
  // below show that a return doesn't set prices.
  purchase(form(gupta, json::array({line(rice, "Rice", 1.5, 4000, 0, 5500)}), 0, "RETURN"));
  EXPECT_EQ(stock(rice), 0.5);
  EXPECT_EQ(text("SELECT reason || ' ' || change FROM stock_movements"), "PURCHASE_RETURN -1.5");
  EXPECT_EQ(text("SELECT purchase_price_paise || ' ' || price_paise FROM items"), "0 1000");
  EXPECT_EQ(count("SELECT due_date FROM purchases"), 0);
}

TEST_F(Purchases, SaveWithTheAuditFailingKeepsNothing) {
  const int64_t rice = item("Rice", 2);
  expect_nothing_kept("save_purchase", {{"purchase", form(gupta, json::array({line(rice, "Rice", 1.5, 4000)}))}},
                      "audit_log");
}

TEST_F(Purchases, RefusedFormsWriteNothing) {
  const int64_t rice = item("Rice", 2);
  // Builds a valid form with some fields replaced. A null line, the default, stands for a good
  // rice line, so each case has a single thing wrong.
  auto with = [&](json change, json l = json()) {
    json f = form(gupta, json::array({l.is_null() ? line(rice, "Rice", 1, 4000) : l}));
    for (auto& [k, v] : change.items()) f[k] = v;
    return f;
  };
  const std::string items = "check the items: name, quantity and rate";
  struct Case {
    json form;
    std::string message;
  } cases[] = {
      {with({{"supplierId", 999}}), "not found"},
      {with({{"kind", "purchase"}}), "unknown purchase type"},
      {with({{"lines", json::array()}}), items},
      {with({}, line(rice, "Rice", 0, 4000)), items},
      {with({}, line(rice, "Rice", 1, -1)), items},
      {with({}, line(rice, "   ", 1, 4000)), items},
      {with({}, line(rice, "Rice", 1, 4000, 40.5)), items},
      {with({}, line(rice, "Rice", 1, 4000, -1)), items},
      {with({{"discountPaise", -1}}), "discount and charges can't be negative"},
      {with({{"otherChargesPaise", -1}}), "discount and charges can't be negative"},
  };
  const std::string before = test::fingerprint(conn());
  for (const auto& c : cases)
    EXPECT_EQ(test::error_message(call("save_purchase", {{"purchase", c.form}})), c.message) << c.form.dump();
  EXPECT_EQ(test::fingerprint(conn()), before);
  // The accepted edges: a rate of 0 and a tax of 40 %, next to the refused -1 and 40.5. It writes,
  // so it follows the comparison.
  EXPECT_TRUE(call("save_purchase", {{"purchase", with({}, line(rice, "Rice", 1, 0, 40))}}).ok);
}

TEST_F(Purchases, CreditDaysGiveTheLastMillisecondOfTheLocalDay) {
  std::optional<test::ScopedEnv> zone;
  // In a POSIX TZ value the sign is turned round: -5:30 is ahead of UTC. The zone must hold while
  // the bills are saved, because the due date is worked out then and stored.
  zone.emplace("TZ", "IST-5:30");
  const int64_t credit = supplier("Credit Co", 30);
  constexpr int64_t kIst = 19'800'000;
  constexpr int64_t kJan1 = 1'735'689'600'000;  // 2025, midnight UTC
  // 10 January 23:30 local time is 18:00 UTC. Thirty credit days later is 9 February, which is 1
  // January plus 39 days.
  const int64_t jan10_2330 = kJan1 + 9 * kDayMs + 23 * 3'600'000 + 30 * 60'000 - kIst;
  // The last millisecond of 9 February in local time, 18:29:59.999 UTC. Adding 30 x 24 hours to
  // the bill time would stop at 23:30, and using the UTC day would end 5.5 hours too late.
  const int64_t feb9_end = kJan1 + 39 * kDayMs + kDayMs - 1 - kIst;
  const int64_t id = purchase(form(credit, json::array({line(std::nullopt, "Tea", 1, 100)}), jan10_2330));
  const int64_t ret = purchase(form(credit, json::array({line(std::nullopt, "Tea", 1, 100)}), jan10_2330, "RETURN"));
  zone.reset();
  EXPECT_EQ(count("SELECT due_date FROM purchases WHERE id = " + std::to_string(id)), feb9_end);
  EXPECT_EQ(count("SELECT due_date FROM purchases WHERE id = " + std::to_string(ret)), 0);
}

TEST_F(Purchases, ABackDatedPurchaseLeavesTheNewerPrices) {
  const int64_t rice = item("Rice", 0);
  purchase(form(gupta, json::array({line(rice, "Rice", 1, 4200, 0, 5000)}), now));
  purchase(form(gupta, json::array({line(rice, "Rice", 1, 3900, 0, 4500)}), now - 10 * kDayMs));
  // The older bill still adds its stock, 1 + 1 = 2, but 3,900 and 4,500 must not replace prices
  // from a later date.
  EXPECT_EQ(text("SELECT purchase_price_paise || ' ' || price_paise || ' ' || stock FROM items"), "4200 5000 2.0");
  purchase(form(gupta, json::array({line(rice, "Rice", 1, 4400)}), now));  // same moment: not later
  // On an equal date the bill saved last sets the purchase price. It gives no selling price, so
  // 5,000 stays.
  EXPECT_EQ(text("SELECT purchase_price_paise || ' ' || price_paise FROM items"), "4400 5000");
}

// Exactly what the catalogue's grid stock-in sends.
TEST_F(Purchases, TheGridStockInFormIsAcceptedAsSent) {
  const int64_t s = item("Kurta M / Red", 1), m = item("Kurta L / Red", 0);
  const json grid = {{"supplierId", gupta},
                     {"kind", "PURCHASE"},
                     {"billNumber", ""},
                     {"billDate", now},
                     {"lines",
                      {{{"itemId", s}, {"itemName", "Kurta K-12 M / Red"}, {"unit", "Pcs"}, {"qty", 3},
                        {"ratePaise", 45000}, {"taxPct", 12}, {"sellingPricePaise", 0}},
                       {{"itemId", m}, {"itemName", "Kurta K-12 L / Red"}, {"unit", "Pcs"}, {"qty", 2},
                        {"ratePaise", 45000}, {"taxPct", 12}, {"sellingPricePaise", 0}}}},
                     {"discountPaise", 0},
                     {"otherChargesPaise", 0},
                     {"note", ""}};
  const auto r = call("save_purchase", {{"purchase", grid}});
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_TRUE(test::body(r).is_number_integer());
  EXPECT_EQ(stock(s), 4);
  EXPECT_EQ(stock(m), 2);
  // 5 pieces at 45,000 are 225,000, and 12 % tax adds 27,000.
  EXPECT_EQ(text("SELECT total_paise FROM purchases"), "252000");
  // The note is supplier name, blank, bill number. With the number empty the blank stays at the
  // end.
  EXPECT_EQ(text("SELECT group_concat(note, '|') FROM stock_movements"), "Gupta Traders |Gupta Traders ");
}

TEST_F(Purchases, AnEditMovesTheDifferencesInItemOrder) {
  item("Seven", 0, 7);
  item("Nine", 0, 9);
  item("Eleven", 0, 11);
  // The edit below changes item 7 from 10 to 12, drops the 4 of item 9 and adds 5 of item 11, so
  // only +2, -4 and +5 are moved. The form names 11 first, yet the movements go by item id,
  // compared as numbers: as text, 11 would come before 7.
  const int64_t id = purchase(form(gupta, json::array({line(9, "Nine", 4, 100), line(7, "Seven", 10, 100)})));
  ASSERT_TRUE(call("update_purchase", {{"id", id},
                                       {"form", form(gupta, json::array({line(11, "Eleven", 5, 120), line(7, "Seven", 12, 110)}))}})
                  .ok);
  const std::string p = " " + std::to_string(id) + " [Gupta Traders B1]\n";
  EXPECT_EQ(movements("reason = 'PURCHASE_EDIT'"), "7 2 12 PURCHASE_EDIT" + p + "9 -4 0 PURCHASE_EDIT" + p +
                                                       "11 5 5 PURCHASE_EDIT" + p);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'purchase.edit'"), R"({"total":1920})");
  EXPECT_EQ(text("SELECT purchase_price_paise FROM items WHERE id = 7"), "110");

  // The same edit again moves nothing but rewrites the lines.
  const int64_t lines_before = count("SELECT MAX(id) FROM purchase_lines");
  ASSERT_TRUE(call("update_purchase", {{"id", id},
                                       {"form", form(gupta, json::array({line(11, "Eleven", 5, 120), line(7, "Seven", 12, 110)}))}})
                  .ok);
  // Two movements from the save and three from the first edit; an edit without differences adds
  // none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 5);
  // The lowest id is above the old highest, so no old line is left.
  EXPECT_GT(count("SELECT MIN(id) FROM purchase_lines"), lines_before);
}

TEST_F(Purchases, MovingABillToAnotherSupplierTakesItsPaymentsAlong) {
  const int64_t shah = supplier("Shah Bros");
  const int64_t id = purchase(form(gupta, json::array({line(std::nullopt, "Rice", 1, 5000)})));
  ASSERT_TRUE(call("pay_supplier", {{"supplierId", gupta}, {"purchaseId", id}, {"amountPaise", 2000},
                                    {"mode", "CASH"}, {"reference", ""}, {"note", ""}})
                  .ok);
  ASSERT_TRUE(call("pay_supplier", {{"supplierId", gupta}, {"amountPaise", 300}, {"mode", "CASH"},
                                    {"reference", ""}, {"note", ""}})
                  .ok);
  ASSERT_TRUE(call("update_purchase", {{"id", id}, {"form", form(shah, json::array({line(std::nullopt, "Rice", 1, 5000)}))}}).ok);
  const json a = ledger(gupta), b = ledger(shah);
  // Only the payment of 2,000 that names the bill goes to Shah, leaving 5,000 - 2,000 = 3,000
  // there. The 300 paid on account stays with Gupta, who has no bill left, and becomes an advance.
  EXPECT_EQ(a["balancePaise"], -300);
  EXPECT_TRUE(a["bills"].empty());
  EXPECT_EQ(b["balancePaise"], 3000);
  EXPECT_EQ(b["bills"][0]["paidPaise"], 2000);
  EXPECT_EQ(b["bills"][0]["status"], "PARTIAL");
}

TEST_F(Purchases, RefusedEditsWriteNothing) {
  const int64_t rice = item("Rice", 2);
  const int64_t id = purchase(form(gupta, json::array({line(rice, "Rice", 1, 4000)})));
  const int64_t gone = purchase(form(gupta, json::array({line(rice, "Rice", 1, 4000)})));
  ASSERT_TRUE(call("delete_purchase", {{"id", gone}, {"reverseStock", true}}).ok);
  const json good = form(gupta, json::array({line(rice, "Rice", 2, 4000)}));
  json as_return = good, lower = good, bad_line = good, other = good;
  as_return["kind"] = "RETURN";
  lower["kind"] = "purchase";
  bad_line["lines"][0]["qty"] = 0;
  other["supplierId"] = 999;
  // The deleted bill is sent with a bad line as well, which pins the order: the deletion is
  // reported before the lines are checked. A kind other than the stored one is refused, even if it
  // differs only in case.
  struct Case {
    int64_t id;
    json form;
    std::string message;
  } cases[] = {
      {999, good, "not found"},
      {gone, bad_line, "this bill is deleted"},
      {id, as_return, "a purchase can't become a return"},
      {id, lower, "a purchase can't become a return"},
      {id, bad_line, "check the items: name, quantity and rate"},
      {id, other, "not found"},
  };
  const std::string before = test::fingerprint(conn());
  for (const auto& c : cases)
    EXPECT_EQ(test::error_message(call("update_purchase", {{"id", c.id}, {"form", c.form}})), c.message)
        << c.form.dump();
  EXPECT_EQ(test::fingerprint(conn()), before);
  expect_nothing_kept("update_purchase", {{"id", id}, {"form", good}}, "audit_log");
}

TEST_F(Purchases, DeleteTakesStockBackAndDropsOnlyThisBillsPayments) {
  const int64_t rice = item("Rice", 2);
  // Two lines of the same item bring the stock from 2 to 5. The delete takes them back line by
  // line, 5 to 4 to 2, whereas an edit works with one difference for each item.
  const int64_t id = purchase(form(gupta, json::array({line(rice, "Rice", 1, 4000), line(rice, "Rice", 2, 4000)})));
  ASSERT_TRUE(call("pay_supplier", {{"supplierId", gupta}, {"purchaseId", id}, {"amountPaise", 1000},
                                    {"mode", "CASH"}, {"reference", ""}, {"note", ""}})
                  .ok);
  ASSERT_TRUE(call("pay_supplier", {{"supplierId", gupta}, {"amountPaise", 500}, {"mode", "CASH"},
                                    {"reference", ""}, {"note", ""}})
                  .ok);
  now += 1000;
  ASSERT_TRUE(call("delete_purchase", {{"id", id}, {"reverseStock", true}}).ok);
  EXPECT_EQ(stock(rice), 2);
  EXPECT_EQ(movements("reason = 'PURCHASE_DELETE'"), std::to_string(rice) + " -1 4 PURCHASE_DELETE " +
                                                         std::to_string(id) + " [B1]\n" + std::to_string(rice) +
                                                         " -2 2 PURCHASE_DELETE " + std::to_string(id) + " [B1]\n");
  // The bill's own payment is marked deleted and stamped with the new time, so the row remains.
  // The payment on account keeps its old stamp.
  EXPECT_EQ(text("SELECT group_concat(is_deleted || ':' || updated_at, ',') FROM supplier_payments"),
            "1:" + std::to_string(now) + ",0:" + std::to_string(now - 1000));
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'purchase.delete'"), R"({"stock_back":true})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_lines"), 2);

  const std::string before = test::fingerprint(conn());
  // Deleting again succeeds and changes nothing; a second reversal would take the stock off twice.
  EXPECT_TRUE(call("delete_purchase", {{"id", id}, {"reverseStock", true}}).ok);
  EXPECT_EQ(test::fingerprint(conn()), before);
  EXPECT_EQ(test::error_message(call("delete_purchase", {{"id", 999}, {"reverseStock", true}})), "not found");

  const int64_t kept = purchase(form(gupta, json::array({line(rice, "Rice", 1, 4000)})));
  ASSERT_TRUE(call("delete_purchase", {{"id", kept}, {"reverseStock", false}}).ok);
  EXPECT_EQ(stock(rice), 3);
  // The goods stay in stock, 2 + 1 = 3, but the bill no longer counts as applied.
  EXPECT_EQ(text("SELECT stock_applied FROM purchases WHERE id = " + std::to_string(kept)), "0");
}

TEST_F(Purchases, DetailGivesTheFormBackAndLinesOutliveTheBill) {
  const int64_t rice = item("Rice", 2);
  json f = form(gupta, json::array({line(rice, "Rice", 1.25, 4000, 5, 4500), line(std::nullopt, "Sacks", 2, 50)}),
                now - kDayMs);
  f["note"] = "second lot";
  const int64_t id = purchase(f);
  const json d = ok_body(call("purchase_detail", {{"id", id}}));
  // The form must come back field for field, including a null itemId, so that it can be opened and
  // saved again unchanged.
  EXPECT_EQ(d["form"], f);
  EXPECT_EQ(d["hasPhoto"], false);
  EXPECT_EQ(d["form"]["lines"][1]["itemId"], nullptr);

  ASSERT_TRUE(call("delete_purchase", {{"id", id}, {"reverseStock", false}}).ok);
  EXPECT_EQ(test::error_message(call("purchase_detail", {{"id", id}})), "not found");
  // The lines can still be read once the bill is deleted, though the detail can't. An unknown id
  // gives an empty list here, not an error.
  const json lines = ok_body(call("purchase_lines", {{"purchaseId", id}}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], json({{"itemName", "Rice"}, {"unit", "Pcs"}, {"qty", 1.25}, {"ratePaise", 4000},
                            {"taxPct", 5}, {"lineTotalPaise", 5250}}));
  EXPECT_EQ(ok_body(call("purchase_lines", {{"purchaseId", 999}})), json::array());
}

}  // namespace
}  // namespace tv
