// Season sales at the counter lookups, and the offers kept for the counter.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "base/dates.h"
#include "billing/season_sales.h"
#include "platform/clock.h"
#include "billing_fixture.h"
#include "db/mod.h"

namespace tv {
namespace {

using test::json;


// Puts percentage sale rules and quantity offers through the command dispatcher and, for the price
// cases, through apply_running_sales directly. Sale rules get in either as forms for save_sale or,
// to skip its checks, as plain rows; the offers below go through save_scheme alone. What a rule
// does to an item is flattened into one short string, so a table of cases can compare discount,
// type and sale label at once. Whether a rule runs depends on the present time, so the tests of
// running rules build their periods around the clock's reading.
class SeasonSales : public test::BillingDb {
 protected:
  // Writes the row straight into sale_rules, past the checks of save_sale. The defaults make a
  // rule that is switched on, has no end and names neither category nor brand, so a test passes
  // only what it wants to narrow.
  void rule(const std::string& name, double pct, const std::string& category = "", const std::string& brand = "",
            int64_t from = 0, int64_t to = std::numeric_limits<int64_t>::max(), bool active = true) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO sale_rules (name, pct, category, brand, starts_at, ends_at, is_active) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // A failed prepare stops at `st &&` before the binds touch it. The braces make the bool an
    // int64_t, like the other whole numbers bound here.
    ASSERT_TRUE(st && st->bind(1, name).bind(2, pct).bind(3, category).bind(4, brand).bind(5, from).bind(6, to)
                          .bind(7, int64_t{active}).exec());
  }
  // Empty category and brand stand for the whole shop. The form has no id, so saving it adds a new
  // sale; a test that edits one sets the id itself.
  static json sale_form(const std::string& name, double pct, int64_t from, int64_t to) {
    return {{"name", name}, {"pct", pct},       {"category", ""}, {"brand", ""},
            {"startsAt", from}, {"endsAt", to}, {"isActive", true}};
  }
  // The item exists only in memory. Its discount is a percentage for PERCENTAGE and paise for
  // FIXED, so 5000 FIXED is 50 rupees.
  static CatalogItem item_of(int64_t price, double discount, const std::string& type, const std::string& category = "",
                             const std::string& brand = "") {
    return CatalogItem{.id = 1, .name = "x", .category = category, .price_paise = price, .discount = discount,
                       .discount_type = type, .brand = brand};
  }
  // The item after the running sales: "discount type sale".
  std::string priced(CatalogItem item) {
    // The sales are applied in place to a list, so the one item is wrapped and read back from the
    // same vector.
    std::vector<CatalogItem> v{std::move(item)};
    EXPECT_TRUE(apply_running_sales(conn(), v));
    return plain(v[0].discount) + " " + v[0].discount_type + " " + v[0].sale;
  }
  // Streaming a double drops the trailing zeros, 20.0 to "20" and 12.5 to "12.5", where
  // std::to_string would give "20.000000". Six significant digits are enough for the values used
  // here.
  static std::string plain(double d) {
    std::ostringstream o;
    o << d;
    return o.str();
  }
};

// The item is filed under " Sarees " and the sale under "sarees ", so the match has to ignore both
// case and outer spaces.
TEST_F(SeasonSales, RunningSaleShowsInTheBarcodeLookup) {
  exec("INSERT INTO items (name, unit, price_paise, mrp_paise, barcode, category, discount_value, discount_type) "
       "VALUES ('Silk saree', 'Pcs', 200000, 250000, '8901', ' Sarees ', 10, 'PERCENTAGE')");
  const int64_t now = platform::now_ms();
  json form = sale_form("  Diwali   Sale ", 20, now - kDayMs, now + kDayMs);
  form["category"] = "sarees ";
  const json saved = test::ok_body(h.call("save_sale", {{"sale", form}}));
  EXPECT_EQ(saved["name"], "Diwali Sale");
  EXPECT_EQ(saved["category"], "sarees");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'sale.save'"),
            R"({"active":true,"name":"Diwali Sale","pct":20.0})");

  // The sale's 20 % beats the item's own 10 %, so the lookup shows the sale's discount and names
  // the sale with its percentage.
  const json hit = test::ok_body(h.call("find_by_barcode", {{"code", "8901"}}));
  EXPECT_EQ(hit["discount"], 20.0);
  EXPECT_EQ(hit["discountType"], "PERCENTAGE");
  EXPECT_EQ(hit["sale"], "Diwali Sale 20%");

  // Switched off, it is no longer applied.
  form["id"] = saved["id"];
  // The form now carries the saved id, so this save changes the same row; the list still has one
  // entry afterwards, switched off but shown.
  form["isActive"] = false;
  ASSERT_TRUE(h.call("save_sale", {{"sale", form}}).ok);
  EXPECT_EQ(test::ok_body(h.call("find_by_barcode", {{"code", "8901"}}))["sale"], "");
  EXPECT_EQ(test::ok_body(h.call("list_sales")).size(), 1u);
  EXPECT_TRUE(test::ok_body(h.call("delete_sale", {{"id", saved["id"]}})).is_null());
  // Deleting an id that was never there answers null like a real delete, not an error.
  EXPECT_TRUE(test::ok_body(h.call("delete_sale", {{"id", 99}})).is_null());
  EXPECT_EQ(test::ok_body(h.call("list_sales")).size(), 0u);
}

TEST_F(SeasonSales, TheBiggerDiscountWins) {
  const int64_t now = platform::now_ms();
  // One rule has ended, one has not begun and one is switched off. Each offers 50 %, more than the
  // rules that run, so a leak of the first or second would show in the cases below.
  rule("Old", 50, "", "", 0, now - 1);
  rule("Later", 50, "", "", now + kDayMs);
  rule("Off", 50, "", "", 0, std::numeric_limits<int64_t>::max(), false);
  rule("Fest", 20, "Sarees", "");
  rule("Brand", 25, "", "Biba");
  rule("Both", 30, "Kurtas", "Biba");
  struct Case {
    CatalogItem item;
    std::string after;
  };
  // A sale must take off more money than the item's own discount. On 20000 paise, 5000 FIXED ties
  // with Brand's 25 % and stays, while Both's 30 % is 6000 and wins. "Saree" matches nothing
  // because the whole category is compared, and a price of 0 leaves nothing to gain.
  const std::vector<Case> cases = {
      {item_of(10000, 10, "PERCENTAGE", "sarees"), "20 PERCENTAGE Fest 20%"},
      {item_of(10000, 10, "PERCENTAGE", " Sarees "), "20 PERCENTAGE Fest 20%"},
      {item_of(10000, 10, "PERCENTAGE", "Saree"), "10 PERCENTAGE "},
      {item_of(10000, 20, "PERCENTAGE", "Sarees"), "20 PERCENTAGE "},  // equal does not replace
      {item_of(10000, 0, "PERCENTAGE", "Kurtas", "biba"), "30 PERCENTAGE Both 30%"},
      {item_of(10000, 0, "PERCENTAGE", "Tops", "BIBA"), "25 PERCENTAGE Brand 25%"},
      {item_of(20000, 5000, "FIXED", "", "Biba"), "5000 FIXED "},  // 50 rupees equals 25 %
      {item_of(20000, 5000, "FIXED", "Kurtas", "Biba"), "30 PERCENTAGE Both 30%"},
      {item_of(10000, 20000, "FIXED", "Sarees"), "20000 FIXED "},
      {item_of(0, 0, "PERCENTAGE", "Sarees"), "0 PERCENTAGE "},
  };
  for (const auto& c : cases) EXPECT_EQ(priced(c.item), c.after) << c.item.category << "/" << c.item.brand;

  // These come after the table because Half fits every item: its 12.5 % would beat the 10 % of the
  // "Saree" case. Between two sales of 20 % the later one, Fest two, is shown.
  rule("Fest two", 20, "sarees", "");
  rule("Half", 12.5, "", "");
  EXPECT_EQ(priced(item_of(10000, 0, "PERCENTAGE", "Sarees")), "20 PERCENTAGE Fest two 20%");
  EXPECT_EQ(priced(item_of(10000, 0, "PERCENTAGE", "Shoes")), "12.5 PERCENTAGE Half 12.5%");
}

TEST_F(SeasonSales, SaveChecksAndTheOwnersRight) {
  struct Case {
    json form;
    std::string error;
  };
  // Each form is wrong in one field only, so the message tells which check refused it.
  const std::vector<Case> cases = {
      {sale_form("  ", 10, 0, 1), "give the sale a name"},
      {sale_form("A", 0, 0, 1), "sale must be between 1 and 90% off"},
      {sale_form("A", 90.01, 0, 1), "sale must be between 1 and 90% off"},
      {sale_form("A", 10, 2, 1), "the sale ends before it starts"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_message(h.call("save_sale", {{"sale", c.form}})), c.error);
  // Start and end may be the same moment; only an end before the start is refused.
  EXPECT_TRUE(h.call("save_sale", {{"sale", sale_form("Tiny", 0.5, 5, 5)}}).ok);
  json gone = sale_form("Gone", 10, 0, 1);
  gone["id"] = 77;
  const std::string before = fingerprint();
  // An id that is not stored is refused; it is not saved as a new sale.
  EXPECT_FALSE(h.call("save_sale", {{"sale", gone}}).ok);
  EXPECT_EQ(fingerprint(), before);

  // Until here there were no counter users and the saves went through. The manager preset lacks
  // the shop settings right, so the same kind of form is now refused, while the two lists stay
  // open to him.
  test::owner_and_user_at_counter(h, perms_preset_manager());
  const std::string refused = "not allowed for you: shop settings. Ask the owner";
  EXPECT_EQ(test::error_message(h.call("save_sale", {{"sale", sale_form("B", 10, 0, 1)}})), refused);
  EXPECT_EQ(test::error_message(h.call("delete_sale", {{"id", 1}})), refused);
  const json scheme = {{"name", "B"},     {"kind", "BUY_GET"}, {"x", 2},       {"y", 1},         {"pricePaise", 0},
                       {"category", "Tea"}, {"startsAt", 0},     {"endsAt", 1}, {"isActive", true}};
  EXPECT_EQ(test::error_message(h.call("save_scheme", {{"scheme", scheme}})), refused);
  EXPECT_EQ(test::error_message(h.call("delete_scheme", {{"id", 1}})), refused);
  EXPECT_TRUE(h.call("list_sales").ok);
  EXPECT_TRUE(h.call("running_schemes").ok);
}

class Offers : public test::BillingDb {
 protected:
  // The meaning of the numbers follows the kind. BUY_GET reads x and y, so 2 and 1 is buy 2 get 1,
  // with price 0; MULTI_PRICE sells x pieces for the price, so 3 and 10000 is three for 100
  // rupees, with y 0.
  static json offer(const std::string& name, const std::string& kind, int64_t x, int64_t y, int64_t price,
                    int64_t from, int64_t to) {
    return {{"name", name}, {"kind", kind},     {"x", x},           {"y", y},           {"pricePaise", price},
            {"category", "Dairy"}, {"startsAt", from}, {"endsAt", to}, {"isActive", true}};
  }
  Reply save_offer(const json& o) { return h.call("save_scheme", {{"scheme", o}}); }
};

TEST_F(Offers, SaveChecksAndTheRunningList) {
  struct Case {
    json form;
    std::string error;
  };
  json no_target = offer("A", "BUY_GET", 2, 1, 0, 0, 1);
  no_target["category"] = "  ";
  // The numbers sit just past their limits: 0 to buy, 101 free, a price of -1, a set of one piece,
  // a set for nothing. An unknown kind gets the same message as a bad number.
  const std::vector<Case> cases = {
      {offer(" ", "BUY_GET", 2, 1, 0, 0, 1), "give the offer a name"},
      {offer("A", "BUY_GET", 0, 1, 0, 0, 1), "check the offer's numbers"},
      {offer("A", "BUY_GET", 2, 101, 0, 0, 1), "check the offer's numbers"},
      {offer("A", "BUY_GET", 2, 1, -1, 0, 1), "check the offer's numbers"},
      {offer("A", "MULTI_PRICE", 1, 0, 10000, 0, 1), "check the offer's numbers"},
      {offer("A", "MULTI_PRICE", 3, 0, 0, 0, 1), "check the offer's numbers"},
      {offer("A", "COMBO", 3, 1, 100, 0, 1), "check the offer's numbers"},
      {no_target, "choose a product or a category"},
      {offer("A", "BUY_GET", 2, 1, 0, 2, 1), "the offer ends before it starts"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_message(save_offer(c.form)), c.error) << c.form;

  const int64_t now = platform::now_ms();
  // This form names both a product and the category Dairy, to show which of the two is kept.
  json on_item = offer(" Buy 2   get 1 ", "BUY_GET", 2, 1, 0, now - kDayMs, now + kDayMs);
  on_item["productId"] = 42;
  const json a = test::ok_body(save_offer(on_item));
  EXPECT_EQ(a["name"], "Buy 2 get 1");
  EXPECT_EQ(a["category"], "");  // a product offer keeps no category
  EXPECT_EQ(a["productId"], 42);
  const json b = test::ok_body(save_offer(offer("3 for 100", "MULTI_PRICE", 3, 0, 10000, now - kDayMs, now + kDayMs)));
  EXPECT_TRUE(b["productId"].is_null());
  // Over ended a millisecond ago and Off is inside its period but switched off, so each is missing
  // from the running list for a reason of its own.
  test::ok_body(save_offer(offer("Over", "MULTI_PRICE", 3, 0, 10000, 0, now - 1)));
  json off = offer("Off", "BUY_GET", 1, 1, 0, now - kDayMs, now + kDayMs);
  off["isActive"] = false;
  test::ok_body(save_offer(off));
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'scheme.save' ORDER BY id LIMIT 1"),
            R"({"active":true,"kind":"BUY_GET","name":"Buy 2 get 1"})");

  // Two of the four saved offers run, listed in the order they were saved; list_schemes gives all
  // four.
  const json running = test::ok_body(h.call("running_schemes"));
  ASSERT_EQ(running.size(), 2u);
  EXPECT_EQ(running[0]["id"], a["id"]);
  EXPECT_EQ(running[1]["id"], b["id"]);
  const json all = test::ok_body(h.call("list_schemes"));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3]["name"], "Off");

  // The reply to a save is itself a valid form. With its id it changes the stored offer, and with
  // an unknown id it is refused.
  json changed = b;
  changed["x"] = 4;
  EXPECT_EQ(test::ok_body(save_offer(changed))["x"], 4);
  changed["id"] = 99;
  const std::string before = fingerprint();
  EXPECT_FALSE(save_offer(changed).ok);
  EXPECT_EQ(fingerprint(), before);
  EXPECT_TRUE(test::ok_body(h.call("delete_scheme", {{"id", b["id"]}})).is_null());
  // Four less the deleted one: the edit of x above added no row.
  EXPECT_EQ(test::ok_body(h.call("list_schemes")).size(), 3u);
}

}  // namespace
}  // namespace tv
