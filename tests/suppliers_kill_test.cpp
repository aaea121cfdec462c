// The program killed outright during a run of purchase bills: afterwards
// every item's stock is what its movements add up to, and every answered
// bill is there with its lines.
#include <gtest/gtest.h>

#include "db/mod.h"
#include "support.h"
#include "support/kill_loop.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using json = nlohmann::json;

// Kills the serving program while it saves purchase bills, then opens its database and checks that
// what remains is consistent. purchase_call() turns a running number into the next command, and
// the loop sends these until the kill, keeping the answered ones. The checks compare stock with
// movements, and the stored bills with the answers.
constexpr int kItems = 3;

json product(int n) {
  // The null id asks for a new item. Its opening stock of 5 has to be in the movements too, or the
  // sum checked at the end would be off by 5.
  return {{"id", nullptr},     {"name", "Item " + std::to_string(n)}, {"variant", ""},      {"category", ""},
          {"barcode", ""},     {"sku", ""},                           {"unit", "Pcs"},      {"pricePaise", 1000},
          {"mrpPaise", 0},     {"purchasePricePaise", 700},           {"gstRate", nullptr}, {"hsn", ""},
          {"loose", false},    {"trackStock", true},                  {"stock", 5},         {"minStockAlert", 1},
          {"discount", 0},     {"quickItem", false}};
}

// A supplier and the items first, then purchases and returns of them.
std::pair<std::string, json> purchase_call(int n) {
  // Call 0 makes the supplier and calls 1 to 3 the items. The bills after them use supplier 1 and
  // items 1 to 3, which relies on a new database numbering its rows from 1.
  if (n == 0)
    return {"save_supplier", {{"supplier", {{"name", "Gupta"}, {"contactPerson", ""}, {"phone", ""}, {"gstin", ""},
                                            {"address", ""}, {"category", ""}, {"creditDays", 30},
                                            {"openingPaise", 0}, {"notes", ""}}}}};
  if (n <= kItems) return {"save_product", {{"product", product(n)}}};
  json lines = json::array();
  // Call 4 gets two lines, items 2 and 3 with quantities 0.5 and 1.5. Call 5 gets three lines,
  // items 3, 1 and 2, and is a return. No item comes twice in a bill.
  for (int i = 0; i < 1 + n % kItems; ++i)
    lines.push_back({{"itemId", 1 + (n + i) % kItems}, {"itemName", "Item"}, {"unit", "Pcs"}, {"qty", 0.5 + i},
                     {"ratePaise", 700 + n}, {"taxPct", 5}, {"sellingPricePaise", 0}});
  return {"save_purchase", {{"purchase", {{"supplierId", 1}, {"kind", n % 5 == 0 ? "RETURN" : "PURCHASE"},
                                          {"billNumber", "B" + std::to_string(n)}, {"billDate", 0}, {"lines", lines},
                                          {"discountPaise", 0}, {"otherChargesPaise", 0}, {"note", ""}}}}};
}

TEST(SuppliersKill, KilledDuringPurchasesLeavesEveryStockItsMovementsSum) {
  test::TempDir data;
  auto p = test::ServeProcess::start({.data = data.path()});
  ASSERT_NE(p.port, 0) << "the program printed no address: " << p.first_line << p.err;
  const auto run = test::call_until_killed(p, 30, purchase_call);
  EXPECT_EQ(run.refused, "");
  EXPECT_TRUE(run.killed && run.died_of_kill);
  ASSERT_GE(run.answered.size(), 30u);
  // Takes away the supplier and the three items, which were answered first; 30 answers mean at
  // least 26 bills.
  const int64_t answered = static_cast<int64_t>(run.answered.size()) - 1 - kItems;

  auto db = test::open_shop_db(data.path());
  ASSERT_TRUE(db);
  // Quantities are floating point, so tiny differences are allowed. An item without movements
  // counts as a sum of 0.
  auto off = query_int(db->conn,
                       "SELECT COUNT(*) FROM items i WHERE abs(i.stock - (SELECT COALESCE(SUM(change), 0) FROM "
                       "stock_movements WHERE item_id = i.id)) > 0.0005");
  ASSERT_TRUE(off);
  EXPECT_EQ(*off, 0);
  auto bills = query_int(db->conn, "SELECT COUNT(*) FROM purchases");
  ASSERT_TRUE(bills);
  // There may be more bills than answers, because the kill can fall after a bill is saved but
  // before its reply arrives.
  EXPECT_GE(*bills, answered) << "an answered bill is missing";
  // Covers unanswered bills as well: whatever bill was stored must have at least one line and
  // exactly one audit row, so none may be half saved.
  auto bare = query_int(db->conn, "SELECT COUNT(*) FROM purchases p WHERE NOT EXISTS (SELECT 1 FROM purchase_lines "
                                 "WHERE purchase_id = p.id) OR (SELECT COUNT(*) FROM audit_log WHERE action = "
                                 "'purchase.save' AND entity_id = p.id) <> 1");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, 0) << "each bill has its lines and its audit row";
}

}  // namespace
}  // namespace tv
