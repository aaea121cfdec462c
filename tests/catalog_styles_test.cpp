/*
 * Covers styles, which are grids of sizes and colours with one item per cell, from both
 * directions. The Styles tests save a form and follow the items it creates, retires, revives or
 * restocks; most keep the returned ids and save the same form again with its id set. The Filing
 * tests go the other way: they start from a loose item, read its variant text and attach it to a
 * style found or made by name. Results are checked through the returned details and by querying
 * the tables.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/styles.h"
#include "catalog_fixture.h"
#include "db/mod.h"

namespace tv {
namespace {

class Styles : public test::CatalogDb {
 protected:
  // A valid form with a price below its MRP, so a test can break or change one field and know that
  // field caused the result.
  StyleForm style(std::vector<std::string> sizes, std::vector<std::string> colors = {}) {
    return StyleForm{.name = "Cotton Shirt",
                     .design_no = "CS-104",
                     .sizes = std::move(sizes),
                     .colors = std::move(colors),
                     .price_paise = 50000,
                     .mrp_paise = 60000,
                     .purchase_price_paise = 30000};
  }
  // ASSERT can't be used in a function that returns a value, so a failure is recorded with its
  // message and an empty detail comes back.
  StyleDetail save(const StyleForm& f, const StyleSaveOptions& opt = {}) {
    auto r = store_style(conn(), f, opt);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : StyleDetail{};
  }
  // The inner query fixes the id order before group_concat joins the rows, and retired items are
  // left out.
  std::string variants(int64_t style_id) {
    return text("SELECT group_concat(variant, ',') FROM (SELECT variant FROM items WHERE style_id = " +
                std::to_string(style_id) + " AND is_deleted = 0 ORDER BY id)");
  }
};

TEST_F(Styles, CleansOptionListsAndBuildsTheItemName) {
  // Outer spaces go, inner runs shrink to one, blanks vanish, and of values differing only in case
  // the first spelling stays.
  EXPECT_EQ(clean_style_options({"S", "s", "  S ", "", " M  L "}), (std::vector<std::string>{"S", "M L"}));
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("Z" + std::to_string(i));
  // Thirty distinct values are cut to the limit of 24.
  EXPECT_EQ(clean_style_options(many).size(), 24u);
  EXPECT_EQ(style_item_name("  Cotton   Shirt ", " CS-104 "), "Cotton Shirt CS-104");
  // The design number is not appended when the name already contains it, whatever the case.
  EXPECT_EQ(style_item_name("Shirt CS-104", "cs-104"), "Shirt CS-104");
  EXPECT_EQ(style_item_name("Shirt", ""), "Shirt");
}

TEST_F(Styles, AGridMakesOneItemPerCellWithStoreBarcodesAndAudit) {
  auto d = save(style({"S", "M"}, {"Red"}));
  const int64_t id = *d.style.id;
  EXPECT_EQ(variants(id), "S / Red,M / Red");
  ASSERT_EQ(d.variants.size(), 2u);
  EXPECT_TRUE(d.variants[0].barcode.starts_with("20"));
  // This form sets no GST rate, and its items store -1.0 for that. Pcs is the unit here with no
  // business kind set by the test.
  EXPECT_EQ(text("SELECT name || '|' || unit || '|' || track_stock || '|' || min_stock_alert || '|' || gst_rate "
                 "FROM items LIMIT 1"),
            "Cotton Shirt CS-104|Pcs|1|1.0|-1.0");
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item'"), 2);
  // Two sizes times one colour make the 2 cells. The closing bar is followed by an empty device
  // id.
  EXPECT_EQ(text("SELECT detail_json || '|' || entity || '|' || device_id FROM audit_log WHERE action = 'style.save'"),
            "{\"cells\":2,\"name\":\"Cotton Shirt\"}|style|");

  // With no sizes and no colours there is still one item, its size, colour and variant all empty.
  auto plain = save(StyleForm{.name = "Plain"});
  EXPECT_EQ(plain.variants.size(), 1u);
  EXPECT_EQ(text("SELECT size || color || variant FROM items WHERE style_id = " + std::to_string(*plain.style.id)),
            "");
}

TEST_F(Styles, ChecksTheFormAndChangesNothingOnARefusal) {
  struct Case { std::function<void(StyleForm&)> change; const char* message; };
  // Each case spoils one field of a good form. A negative selling price shares the message of a
  // price above the MRP, and id 77 is an update of a style that doesn't exist. The count after the
  // loop shows that no refusal left a style or item behind.
  for (const auto& c : std::vector<Case>{
           {[](StyleForm& f) { f.name = "  "; }, "style name is required"},
           {[](StyleForm& f) { f.price_paise = -1; }, "selling price can't be more than MRP"},
           {[](StyleForm& f) { f.price_paise = 70000; }, "selling price can't be more than MRP"},
           {[](StyleForm& f) { f.purchase_price_paise = -1; }, "price can't be negative"},
           {[](StyleForm& f) { f.gst_rate = 41; }, "GST rate must be between 0 and 40%"},
           {[](StyleForm& f) { f.gst_rate = -5; }, "GST rate must be between 0 and 40%"},
           {[](StyleForm& f) { f.id = 77; }, "not found"},
       }) {
    auto f = style({"S"});
    c.change(f);
    auto r = store_style(conn(), f);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_EQ(count("SELECT count(*) FROM styles") + count("SELECT count(*) FROM items"), 0);
  auto ok = style({"S"});
  ok.gst_rate = 5;
  EXPECT_EQ(*save(ok).style.gst_rate, 5);
}

TEST_F(Styles, DroppedCellsRetireOnlyWithoutStockAndComeBackWithTheirBarcode) {
  auto f = style({"S", "M", "L"});
  auto d = save(f);
  const int64_t id = *d.style.id;
  const int64_t m = d.variants[1].item_id, l = d.variants[2].item_id;
  const std::string m_code = d.variants[1].barcode;
  // Gives L stock so that dropping it from the sizes can't retire it; M stays at zero and can be.
  exec("UPDATE items SET stock = 3 WHERE id = " + std::to_string(l));
  f.id = id;
  f.sizes = {"S"};
  d = save(f);
  EXPECT_EQ(d.variants.size(), 2u);  // L holds stock and stays
  EXPECT_EQ(count("SELECT is_deleted FROM items WHERE id = " + std::to_string(m)), 1);
  EXPECT_EQ(count("SELECT is_deleted FROM items WHERE id = " + std::to_string(l)), 0);

  // Lower-case "m" matches the retired "M", so the same row comes back with its old barcode and
  // takes the new spelling.
  f.sizes = {"S", "m"};
  d = save(f);
  EXPECT_EQ(count("SELECT is_deleted FROM items WHERE id = " + std::to_string(m)), 0);
  EXPECT_EQ(text("SELECT size || '|' || barcode FROM items WHERE id = " + std::to_string(m)), "m|" + m_code);
}

TEST_F(Styles, ARevivedVariantNeverSharesABarcodeWithALiveItem) {
  auto f = style({"S", "M"});
  auto d = save(f);
  const int64_t m = d.variants[1].item_id;
  const std::string m_code = d.variants[1].barcode;
  f.id = d.style.id;
  f.sizes = {"S"};
  save(f);
  // The retired item's code was free, and another item took it.
  auto other = form("Belt");
  // Belt now owns the code M had, so reviving M with it would put one barcode on two live items.
  other.barcode = m_code;
  const int64_t belt = add(other);
  f.sizes = {"S", "M"};
  save(f);
  EXPECT_EQ(count("SELECT is_deleted FROM items WHERE id = " + std::to_string(m)), 0);
  EXPECT_EQ(count("SELECT count(*) FROM items WHERE is_deleted = 0 AND barcode = '" + m_code + "'"), 1);
  EXPECT_EQ(text("SELECT barcode FROM items WHERE id = " + std::to_string(belt)), m_code);
  // The returning variant gives way: Belt keeps the code and M gets another one from the store's
  // own "20" range.
  EXPECT_TRUE(text("SELECT barcode FROM items WHERE id = " + std::to_string(m)).starts_with("20"));
}

TEST_F(Styles, RenamingAColourKeepsTheItemAndAFootwearShopUsesPairs) {
  // Must be set before saving, because the business kind decides the unit new items get.
  ASSERT_TRUE(setting_set(conn(), setting_key::kBusinessKind, "footwear"));
  auto f = style({"8"}, {"red"});
  auto d = save(f);
  const int64_t item = d.variants[0].item_id;
  exec("UPDATE items SET stock = 4");
  f.id = d.style.id;
  // Only the case changes, so the cell still matches its item: id and stock of 4 stay, and the
  // colour takes the new spelling. Size 9 is a new cell.
  f.colors = {"Red"};
  f.sizes = {"8", "9"};
  d = save(f);
  EXPECT_EQ(d.variants[0].item_id, item);
  EXPECT_EQ(d.variants[0].color, "Red");
  EXPECT_EQ(d.variants[0].stock, 4);
  EXPECT_EQ(count("SELECT count(*) FROM items WHERE unit = 'Pair'"), 2);
  // A unit changed on the item itself survives the next save of the style.
  exec("UPDATE items SET unit = 'Set' WHERE id = " + std::to_string(item));
  save(f);
  EXPECT_EQ(text("SELECT unit FROM items WHERE id = " + std::to_string(item)), "Set");
}

TEST_F(Styles, KeepingThePurchasePriceUsesTheStoredOne) {
  auto f = style({"S"});
  auto d = save(f);
  f.id = d.style.id;
  // The form says 0, but with keep_purchase_price the stored 30000 stays on both the style and its
  // item.
  f.purchase_price_paise = 0;
  d = save(f, StyleSaveOptions{.keep_purchase_price = true});
  EXPECT_EQ(d.style.purchase_price_paise, 30000);
  EXPECT_EQ(count("SELECT purchase_price_paise FROM items"), 30000);
}

TEST_F(Styles, ListMatchesTextNotPatternsAndCountsLiveVariants) {
  auto d = save(style({"S", "M"}));
  exec("UPDATE items SET stock = 2");
  auto other = style({});
  other.name = "Kurta 50off";
  other.design_no = "";
  save(other);
  // The query is trimmed and loses its % and _, leaving "50off". For the same reason "%_" becomes
  // an empty search and lists both styles.
  auto rows = search_styles(conn(), " 50%_off ");
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().name, "Kurta 50off");
  rows = search_styles(conn(), "cs-1");
  ASSERT_EQ(rows->size(), 1u);
  // The search finds part of the design number CS-104 in any case. Two variants holding 2 each
  // give the stock of 4.
  EXPECT_EQ(rows->front().variant_count, 2);
  EXPECT_EQ(rows->front().stock, 4);
  EXPECT_EQ(search_styles(conn(), "%_")->size(), 2u);
  // A backslash must be taken as plain text and simply match nothing.
  EXPECT_TRUE(search_styles(conn(), "x\\y")->empty());
}

TEST_F(Styles, RemovingRetiresEveryItemOnce) {
  auto d = save(style({"S"}));
  exec("UPDATE items SET stock = 5, pin_rank = 2");
  // Removing the style retires its item despite the stock of 5, unlike dropping a cell from the
  // form, and also clears its pin. A second removal reports NotFound.
  ASSERT_TRUE(remove_style(conn(), *d.style.id));
  EXPECT_EQ(count("SELECT count(*) FROM items WHERE is_deleted = 1 AND pin_rank = 0"), 1);
  EXPECT_EQ(load_style(conn(), *d.style.id).error().kind, ErrorKind::NotFound);
  EXPECT_EQ(remove_style(conn(), *d.style.id).error().kind, ErrorKind::NotFound);
}

TEST_F(Styles, StockInIsOneTransactionWithOneMovementPerCell) {
  auto d = save(style({"S", "M", "L"}));
  const auto& v = d.variants;
  // Cells with zero or negative quantities are skipped without an error, and the result counts
  // only those stocked, here 1.
  auto n = stock_in_style_cells(conn(), {{v[0].item_id, 0}, {v[1].item_id, 3}, {v[2].item_id, -1}}, "arrived");
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(text("SELECT reason || ' ' || change || ' ' || note FROM stock_movements"), "RESTOCK 3.0 arrived");
  EXPECT_EQ(*stock_in_style_cells(conn(), {}, ""), 0u);

  // A failing cell takes the whole grid back with it.
  auto r = stock_in_style_cells(conn(), {{v[0].item_id, 2}, {v[1].item_id, 2}, {9999, 1}}, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::NotFound);
  // The one movement is from the first call. The first cell's 2 was undone when item 9999 failed,
  // so its stock reads 0.
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 1);
  EXPECT_EQ(number("SELECT stock FROM items WHERE id = " + std::to_string(v[0].item_id)), 0);
}

// ---- filing ----------------------------------------------------------------

class Filing : public Styles {
 protected:
  // Filing depends on the business kind: "clothes" turns it on, while "kirana" in a later test
  // leaves items unfiled.
  void SetUp() override { ASSERT_TRUE(setting_set(conn(), setting_key::kBusinessKind, "clothes")); }
  int64_t item(const std::string& name, const std::string& variant) {
    auto f = form(name);
    f.variant = variant;
    return add(f);
  }
  // file_item_under_style works inside its caller's transaction, so this helper opens one and
  // commits it.
  Status file(int64_t id) {
    auto tx = Tx::begin(conn());
    if (!tx) return tx.error();
    TV_CHECK(file_item_under_style(*tx, id));
    return tx->commit();
  }
  std::string filed(int64_t id) {
    // COALESCE is needed because joining with a NULL style_id would make the whole text NULL.
    return text("SELECT size || '|' || color || '|' || COALESCE(style_id, 'none') FROM items WHERE id = " +
                std::to_string(id));
  }
};

TEST_F(Filing, ReadsTheVariantAsSizeAndColour) {
  struct Case { const char* variant; const char* size; const char* color; };
  // The first slash splits size from colour, so "a / b / c" keeps "b / c" as the colour, and
  // position alone decides: "red / M" makes red the size. Without a slash, the text counts as a
  // colour if recognised as one, like "Sky Blue", and otherwise as a size, like "Navy Blue".
  for (const auto& c : std::initializer_list<Case>{{"M / Red", "M", "Red"}, {"/Red", "", "Red"}, {"M/", "M", ""},
                                                  {"RED", "", "RED"},        {"Sky Blue", "", "Sky Blue"},
                                                  {"Navy Blue", "Navy Blue", ""}, {"XL", "XL", ""},
                                                  {"red / M", "red", "M"},  {"a / b / c", "a", "b / c"}}) {
    const int64_t id = item("Tee", c.variant);
    ASSERT_TRUE(file(id));
    EXPECT_EQ(text("SELECT size || '|' || color FROM items WHERE id = " + std::to_string(id)),
              std::string(c.size) + "|" + c.color)
        << c.variant;
  }
  // A variant of spaces only gives nothing to file by, so the call succeeds and the item stays
  // without a style.
  const int64_t blank = item("Tee", "  ");
  ASSERT_TRUE(file(blank));
  EXPECT_EQ(filed(blank), "||none");
}

TEST_F(Filing, FilesByItemNameIntoOneStyleAndGrowsItsLists) {
  const int64_t a = item("Cotton Shirt", "M / Red");
  // Matches the first item's style although case and spacing differ, and adds L and Blue to its
  // lists.
  const int64_t b = item("cotton  shirt", "L / Blue");
  const int64_t c = item("Cotton Shirt", "m");
  ASSERT_TRUE(file(a));
  ASSERT_TRUE(file(b));
  ASSERT_TRUE(file(c));
  EXPECT_EQ(count("SELECT count(*) FROM styles"), 1);
  EXPECT_EQ(text("SELECT name || sizes_json || colors_json || is_synced FROM styles"),
            "Cotton Shirt[\"M\",\"L\"][\"Red\",\"Blue\"]1");
  // The item keeps its own "m", while the style's list doesn't grow because "M" is already there.
  EXPECT_EQ(filed(c), "m||1");
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item'"), 3);  // the creations only
}

TEST_F(Filing, FindsAStyleByItsNameWithDesignNumberAndLeavesFiledOrDeletedItems) {
  auto d = save(style({"S"}));
  // The name equals the style's name plus its design number, the form style_item_name builds, so
  // the item joins the saved style and no other is needed.
  const int64_t a = item("Cotton Shirt CS-104", "XL");
  ASSERT_TRUE(file(a));
  EXPECT_EQ(filed(a), "XL||" + std::to_string(*d.style.id));
  const int64_t gone = item("Cotton Shirt CS-104", "XXL");
  exec("UPDATE items SET is_deleted = 1 WHERE id = " + std::to_string(gone));
  // A deleted item is passed over with success and not an error.
  ASSERT_TRUE(file(gone));
  EXPECT_EQ(filed(gone), "||none");
}

TEST_F(Filing, DoesNothingWithTheModuleOffAndForAnUnknownCloudId) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kBusinessKind, "kirana"));
  const int64_t a = item("Tee", "M");
  ASSERT_TRUE(file(a));
  EXPECT_EQ(filed(a), "||none");
  auto tx = Tx::begin(conn());
  // A cloud id that belongs to no item also counts as success.
  EXPECT_TRUE(style_for_cloud_item(*tx, "nobody"));
}

// Works on JSON text alone, so it needs no database fixture. Values are compared without regard to
// case, unreadable text starts a new list, entries that aren't strings are dropped, and an empty
// value adds nothing.
TEST(OptionList, AppendsNewValuesOnly) {
  EXPECT_EQ(add_to_option_list("[\"M\"]", "m"), "[\"M\"]");
  EXPECT_EQ(add_to_option_list("[\"M\"]", "L"), "[\"M\",\"L\"]");
  EXPECT_EQ(add_to_option_list("not json", "L"), "[\"L\"]");
  EXPECT_EQ(add_to_option_list("[1]", ""), "[]");
}

}  // namespace
}  // namespace tv
