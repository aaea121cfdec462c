#include <gtest/gtest.h>

#include <cstdlib>

#include "catalog/search.h"
#include "users/users.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

// Builds a whole product with a null id, which makes save_product create a new one. Keys in
// changes overwrite the defaults, so a test names just the fields it cares about.
json product(const std::string& name, json changes = json::object()) {
  json p{{"id", nullptr},     {"name", name},      {"variant", ""},      {"category", ""},
         {"barcode", ""},     {"sku", ""},         {"unit", "Pcs"},      {"pricePaise", 1000},
         {"mrpPaise", 0},     {"purchasePricePaise", 700}, {"gstRate", nullptr}, {"hsn", ""},
         {"loose", false},    {"trackStock", true}, {"stock", 5},        {"minStockAlert", 1},
         {"discount", 0},     {"quickItem", false}};
  for (auto& [k, v] : changes.items()) p[k] = v;
  return p;
}

class CatalogCommands : public test::CommandTest {
 protected:
  int64_t save(json p) { return test::ok_body(h.call("save_product", {{"product", std::move(p)}})).value("id", 0); }
};

TEST_F(CatalogCommands, AUserWithoutTheCostRightNeverSeesOrWipesThePurchasePrice) {
  const int64_t id = save(product("Ghee"));
  auto style = test::ok_body(h.call("save_style", {{"style", {{"name", "Tee"}, {"designNo", ""}, {"brand", ""},
                                                              {"category", ""}, {"season", ""}, {"sizes", {"S"}},
                                                              {"colors", json::array()}, {"pricePaise", 100},
                                                              {"mrpPaise", 0}, {"purchasePricePaise", 60},
                                                              {"hsn", ""}}}}));
  Perms p = perms_preset_cashier();
  p.inventory = true;
  act_as(p);

  auto shown = test::ok_body(h.call("get_product", {{"id", id}}));
  EXPECT_EQ(shown["purchasePricePaise"], 0);
  // The product goes back with the purchase price of 0 that this user was shown. The save must
  // keep the stored 700 instead of taking that 0 as a new price, and must still answer with 0.
  shown["name"] = "Desi Ghee";
  auto saved = test::ok_body(h.call("save_product", {{"product", shown}}));
  EXPECT_EQ(saved["purchasePricePaise"], 0);
  EXPECT_EQ(count("SELECT purchase_price_paise FROM items WHERE id = " + std::to_string(id)), 700);

  auto st = test::ok_body(h.call("get_style", {{"id", style["style"]["id"]}}));
  EXPECT_EQ(st["style"]["purchasePricePaise"], 0);
  test::ok_body(h.call("save_style", {{"style", st["style"]}}));
  EXPECT_EQ(count("SELECT purchase_price_paise FROM styles"), 60);
  // Saving the style also writes to the items made from it, so the hidden price of 60 has to
  // survive there as well as on the style row.
  EXPECT_EQ(count("SELECT purchase_price_paise FROM items WHERE style_id IS NOT NULL"), 60);
}

TEST_F(CatalogCommands, ChangesNeedTheInventoryRightAndARefusalWritesNothing) {
  const int64_t id = save(product("Tea"));
  act_as(perms_preset_cashier());
  // Audit rows for user actions are left out, so the count compares catalog changes alone.
  const int64_t audit = count("SELECT count(*) FROM audit_log WHERE action NOT LIKE 'user.%'");
  const std::string change = "not allowed for you: change products or stock. Ask the owner";
  const std::string products = "not allowed for you: products. Ask the owner";
  struct Case { const char* cmd; json args; std::string message; };
  // Each case pairs a command with the right it lacks: favourites and the export ask for products,
  // the size report for reports, the rest for changing stock or products. No style exists here,
  // yet delete_style answers with the refusal, so the right is checked before the record is looked
  // up.
  for (const auto& c : std::vector<Case>{
           {"save_product", {{"product", product("Coffee")}}, change},
           {"delete_product", {{"id", id}}, change},
           {"adjust_stock", {{"change", {{"productId", id}, {"mode", "ADD"}, {"qty", 1}, {"note", ""}}}}, change},
           {"assign_barcodes", {{"ids", {id}}}, change},
           {"set_favourite", {{"id", id}, {"on", true}}, products},
           {"order_favourites", {{"ids", {id}}}, products},
           {"delete_style", {{"id", 1}}, change},
           {"style_stock_in", {{"cells", json::array()}, {"note", ""}}, change},
           {"size_report", {{"fromMs", 0}, {"toMs", 1}}, "not allowed for you: reports. Ask the owner"},
           {"export_products", json::object(), products},
       }) {
    EXPECT_EQ(test::error_message(h.call(c.cmd, c.args)), c.message) << c.cmd;
  }
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action NOT LIKE 'user.%'"), audit);
  EXPECT_EQ(count("SELECT count(*) FROM items"), 1);
  // A pin_rank still at 0 shows that neither favourites command touched the item.
  EXPECT_EQ(count("SELECT pin_rank FROM items"), 0);
  // Lookups need no right.
  EXPECT_EQ(test::ok_body(h.call("search_products", {{"query", "tea"}})).size(), 1u);
}

TEST_F(CatalogCommands, ProductRoadFromSaveToStockHistory) {
  const int64_t id = save(product("Sugar", {{"barcode", "8901"}}));
  EXPECT_EQ(test::ok_body(h.call("adjust_stock", {{"change", {{"productId", id}, {"mode", "ADD"}, {"qty", 2.5},
                                                              {"note", " van "}}}})),
            7.5);
  auto history = test::ok_body(h.call("stock_history", {{"itemId", id}}));
  // The opening stock of 5 is itself a movement, so the addition of 2.5 makes two. The newest
  // comes first, with its note trimmed.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0]["reason"], "RESTOCK");
  EXPECT_EQ(history[0]["note"], "van");
  EXPECT_EQ(history[0]["billLabel"], "");
  auto found = test::ok_body(h.call("find_by_barcode", {{"code", " 8901 "}}));
  EXPECT_EQ(found["id"], id);
  EXPECT_TRUE(found["scanQty"].is_null());
  EXPECT_TRUE(test::ok_body(h.call("find_by_barcode", {{"code", "nothing"}})).is_null());
  // A limit of 0 does not mean no results: the match still comes back, while a negative limit is
  // refused.
  EXPECT_EQ(test::ok_body(h.call("search_products", {{"query", "sug"}, {"limit", 0}})).size(), 1u);
  EXPECT_FALSE(h.call("search_products", {{"query", "sug"}, {"limit", -1}}).ok);
  // The largest count is brought down to 50; a number past it is no count.
  EXPECT_EQ(test::ok_body(h.call("search_products", {{"query", "sug"}, {"limit", UINT64_MAX}})).size(), 1u);
  EXPECT_FALSE(h.call("search_products", {{"query", "sug"}, {"limit", 18446744073709551616.0}}).ok);
  EXPECT_TRUE(test::ok_body(h.call("delete_product", {{"id", id}})).is_null());
  EXPECT_EQ(test::error_message(h.call("delete_product", {{"id", id}})), "not found");
  EXPECT_EQ(test::error_message(h.call("get_product", {{"id", id}})), "not found");
}

// A quantity past a crore units is refused in the commands' own words,
// however far past; one too small to count changes nothing.
TEST_F(CatalogCommands, StockQuantitiesPastTheEndAreAWrongQuantity) {
  const int64_t id = save(product("TMT bar"));
  const auto adjust = [&](double qty) {
    return h.call("adjust_stock", {{"change", {{"productId", id}, {"mode", "ADD"}, {"qty", qty}, {"note", ""}}}});
  };
  const std::string moves = "SELECT count(*) FROM stock_movements";
  const int64_t before = count(moves);
  // The first value is just one unit over the limit. 1e300 and -1e300 fit no 64-bit integer, so
  // the range has to be checked before a quantity is turned into one.
  for (const double qty : {10'000'001.0, 1e15, 1e300, -1e300}) {
    EXPECT_EQ(test::error_message(adjust(qty)), "wrong quantity") << qty;
    if (qty > 0) {
      EXPECT_EQ(test::error_message(h.call("style_stock_in", {{"cells", {{{"itemId", id}, {"qty", qty}}}}, {"note", ""}})),
                "wrong quantity")
          << qty;
    }
  }
  EXPECT_EQ(count(moves), before);
  // 0.0004 is too small to count, so the call succeeds with the stock still at 5 and records no
  // movement.
  EXPECT_EQ(test::ok_body(adjust(0.0004)), 5);
  EXPECT_EQ(count(moves), before);
  // Exactly one crore is allowed, and the limit applies to the quantity added, not to the stock it
  // leads to: 5 + 10,000,000 passes.
  EXPECT_EQ(test::ok_body(adjust(10'000'000)), 10'000'005);
}

TEST_F(CatalogCommands, AssignedBarcodesAnswerAsPairs) {
  const int64_t id = save(product("Pen"));
  auto pairs = test::ok_body(h.call("assign_barcodes", {{"ids", {id}}}));
  ASSERT_EQ(pairs.size(), 1u);
  // Each pair is a two-element array, the item id and then its new code.
  EXPECT_EQ(pairs[0][0], id);
  EXPECT_EQ(pairs[0][1].get<std::string>().size(), 13u);
  EXPECT_EQ(test::ok_body(h.call("next_barcode")).get<std::string>().size(), 13u);
}

// Stands in for the running sales hook, which changes the found items in place before they are
// returned.
Status twenty_percent_off(sqlite3*, std::vector<CatalogItem>& items) {
  for (auto& i : items) {
    i.discount = 20;
    i.sale = "Diwali 20%";
  }
  return {};
}

// Stands in for the scale reader. An unknown code is a success holding no hit, not an error; the
// one known label means 0.25 of item 1.
Result<std::optional<ScaleHit>> scale_label(sqlite3*, std::string_view code) {
  if (code != "2100001002500") return std::optional<ScaleHit>{};
  return std::optional<ScaleHit>{ScaleHit{.item_id = 1, .qty = 0.25}};
}

TEST_F(CatalogCommands, CounterLookupsPassThroughTheSaleAndTheScaleReader) {
  // Rice must be saved first, because scale_label points at item id 1. Dal's barcode is the very
  // code that scale_label knows.
  save(product("Rice"));
  save(product("Dal", {{"barcode", "2100001002500"}}));
  *states.get<CounterLookups>() = CounterLookups{.running_sales = twenty_percent_off, .scale = scale_label};
  auto search = test::ok_body(h.call("search_products", {{"query", "rice"}}));
  EXPECT_EQ(search[0]["sale"], "Diwali 20%");
  // A stored barcode wins over a scale label with the same digits.
  auto scanned = test::ok_body(h.call("find_by_barcode", {{"code", "2100001002500"}}));
  EXPECT_EQ(scanned["name"], "Dal");
  EXPECT_TRUE(scanned["scanQty"].is_null());
  // With Dal's barcode cleared no stored code matches any more, so the same scan falls through to
  // the scale reader and finds Rice. The discount of 20 below shows that the sale hook runs on
  // this path too.
  ASSERT_TRUE(exec_batch(conn(), "UPDATE items SET barcode = '' WHERE name = 'Dal'"));
  scanned = test::ok_body(h.call("find_by_barcode", {{"code", "2100001002500"}}));
  EXPECT_EQ(scanned["name"], "Rice");
  EXPECT_EQ(scanned["scanQty"], 0.25);
  EXPECT_EQ(scanned["discount"], 20);
}

TEST_F(CatalogCommands, ExportGoesToTheTavrelonFolderOfDocuments) {
  save(product("Soap"));
  ::setenv("TAVRELON_DOCUMENTS_DIR", (t.dir / "Documents").c_str(), 1);
  // The environment variable is process-wide, so it is set just around this call and removed
  // before the checks; a failed check can't leave it behind for later tests.
  auto path = test::ok_body(h.call("export_products")).get<std::string>();
  ::unsetenv("TAVRELON_DOCUMENTS_DIR");
  EXPECT_EQ(fs::path(path).parent_path(), t.dir / "Documents" / "Tavrelon");
  EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace tv
