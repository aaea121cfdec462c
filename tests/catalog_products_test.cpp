/*
 * Checks saving, loading and soft-deleting products, with the rows a save writes beside the item:
 * the audit entry, the sync outbox and the opening stock movement. A form without an id makes a
 * new item and one with an id changes that item, so several tests add a form, set its id and save
 * it again. Refused and failed saves must leave nothing behind, which is checked by counting rows.
 */
#include <gtest/gtest.h>

#include "catalog/products.h"
#include "catalog_fixture.h"

namespace tv {
namespace {

using Products = test::CatalogDb;

TEST_F(Products, CleansTextsAndReadsBackWhatItStored) {
  // The tab, the repeated spaces and the no-break space at the end are all cleaned away, so the
  // cleaning covers more than ASCII blanks.
  auto f = form("  Basmati \t  Rice\u00A0 ");
  f.variant = " 5  kg ";
  f.barcode = "  8901234567890 ";
  f.sku = " SKU-1 ";
  f.gst_rate = std::nullopt;
  const int64_t id = add(f);
  auto p = load_product(conn(), id);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "Basmati Rice");
  EXPECT_EQ(p->variant, "5 kg");
  EXPECT_EQ(p->barcode, "8901234567890");
  EXPECT_EQ(p->sku, "SKU-1");
  EXPECT_FALSE(p->gst_rate);
  // No rate is stored as -1 and read back as no value, which keeps it apart from a real rate of 0.
  EXPECT_EQ(number("SELECT gst_rate FROM items"), -1);
  EXPECT_EQ(text("SELECT discount_type FROM items"), "PERCENTAGE");
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item'"), 1);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'item.create'"),
            "{\"name\":\"Basmati Rice\",\"price\":1000}");
}

TEST_F(Products, ChecksInOrderAndWritesNothingOnARefusal) {
  struct Case {
    const char* what;
    // Changes one thing in a form that is otherwise valid, so a refusal can only come from that
    // change.
    std::function<void(ProductForm&)> change;
    const char* message;  // "" when accepted
  };
  // Sixty characters of three UTF-8 bytes each, 180 bytes in all. It is accepted as a variant
  // while 61 ASCII letters are refused, so the limit counts characters and not bytes.
  const std::string devanagari60 = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "\u0915";
    return s;
  }();
  // Most limits are tried on both sides: 120 characters for a name, 1'000'000'000 paise for a
  // price, 48 characters for a barcode. A variant that is too long shares the name's message, and
  // a price over the maximum shares the one for negative prices. An MRP of 0 means none is set, so
  // any price passes; otherwise the price may equal the MRP but not exceed it.
  const std::vector<Case> cases = {
      {"blank name", [](ProductForm& f) { f.name = " \t "; }, "product name is required"},
      {"120 chars", [](ProductForm& f) { f.name = std::string(120, 'a'); }, ""},
      {"121 chars", [](ProductForm& f) { f.name = std::string(121, 'a'); }, "name is too long"},
      {"61 variant", [](ProductForm& f) { f.variant = std::string(61, 'a'); }, "name is too long"},
      {"60 devanagari", [&](ProductForm& f) { f.variant = devanagari60; }, ""},
      {"max price", [](ProductForm& f) { f.price_paise = 1'000'000'000; }, ""},
      {"over max", [](ProductForm& f) { f.price_paise = 1'000'000'001; }, "price can't be negative"},
      {"negative cost", [](ProductForm& f) { f.purchase_price_paise = -1; }, "price can't be negative"},
      {"mrp 0 any price", [](ProductForm& f) { f.price_paise = 99999; }, ""},
      {"price = mrp", [](ProductForm& f) { f.mrp_paise = f.price_paise; }, ""},
      {"price > mrp", [](ProductForm& f) { f.mrp_paise = f.price_paise - 1; }, "selling price can't be more than MRP"},
      {"gst 40", [](ProductForm& f) { f.gst_rate = 40; }, ""},
      {"gst 0", [](ProductForm& f) { f.gst_rate = 0; }, ""},
      {"gst 40.5", [](ProductForm& f) { f.gst_rate = 40.5; }, "GST rate must be between 0 and 40%"},
      {"discount 101", [](ProductForm& f) { f.discount = 101; }, "discount must be 0 to 100%"},
      {"alert -1", [](ProductForm& f) { f.min_stock_alert = -1; }, "wrong stock value"},
      {"48 barcode", [](ProductForm& f) { f.barcode = std::string(48, '7'); }, ""},
      {"49 barcode", [](ProductForm& f) { f.barcode = std::string(49, '7'); },
       "barcode can only have letters, digits and -"},
      {"space inside", [](ProductForm& f) { f.barcode = "12 34"; }, "barcode can only have letters, digits and -"},
      {"underscore", [](ProductForm& f) { f.barcode = "12_34"; }, "barcode can only have letters, digits and -"},
  };
  for (const auto& c : cases) {
    auto f = form("Pen");
    c.change(f);
    // Counted anew for each case, because the accepted ones before it stay in the table.
    const int64_t before = count("SELECT count(*) FROM items");
    auto r = save_product_form(conn(), f);
    if (*c.message == 0) {
      EXPECT_TRUE(r) << c.what << ": " << (r ? "" : r.error().message());
    } else {
      // An assertion that ends the test, since the next line may read the error only if there is
      // one.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message(), c.message) << c.what;
      EXPECT_EQ(count("SELECT count(*) FROM items"), before) << c.what;
    }
  }
}

TEST_F(Products, BarcodeOfAnotherLiveItemConflictsButItsOwnAndADeletedOnesDoNot) {
  auto shirt = form("Shirt");
  shirt.variant = "M / Blue";
  shirt.barcode = "ABC-1";
  const int64_t id = add(shirt);
  auto again = form("Pen");
  again.barcode = "ABC-1";
  auto r = save_product_form(conn(), again);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Conflict);
  // The message names the item that holds the barcode, with its variant in brackets, so the user
  // can find it.
  EXPECT_EQ(r.error().message(), "this barcode is already used by Shirt (M / Blue)");

  // With its id set the form is a change of the same item, whose own barcode must not count
  // against it.
  shirt.id = id;
  EXPECT_TRUE(save_product_form(conn(), shirt));
  ASSERT_TRUE(soft_delete_product(conn(), id));
  // The form refused above is now accepted unchanged, because deleting the shirt freed its
  // barcode.
  EXPECT_TRUE(save_product_form(conn(), again));
}

TEST_F(Products, OpeningStockIsRoundedAndRecordedOnlyForTrackedItems) {
  auto tracked = form("Sugar");
  tracked.track_stock = true;
  // Rounded to three decimals, 2.0004 becomes 2. The movement below shows it as 2.0 because SQLite
  // writes a REAL with a decimal point when it is joined to text.
  tracked.stock = 2.0004;
  const int64_t a = add(tracked);
  EXPECT_EQ(load_product(conn(), a)->stock, 2);
  EXPECT_EQ(text("SELECT reason || ' ' || change || ' ' || note FROM stock_movements WHERE item_id = " +
                 std::to_string(a)),
            "RESTOCK 2.0 Opening stock");

  auto untracked = form("Salt");
  // A stock given for an untracked item is dropped: the item reads 0 and no movement is written.
  untracked.stock = 12;
  const int64_t b = add(untracked);
  EXPECT_EQ(load_product(conn(), b)->stock, 0);

  auto negative = form("Oil");
  negative.track_stock = true;
  // A negative opening stock is allowed and recorded as it is, so Sugar and Oil make the two
  // movements counted below, each with its own outbox row.
  negative.stock = -3;
  const int64_t c = add(negative);
  EXPECT_EQ(number("SELECT change FROM stock_movements WHERE item_id = " + std::to_string(c)), -3);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'stock_event'"), 2);
}

TEST_F(Products, ChangeKeepsStockAndPinAndAuditsThePriceOnlyWhenItMoved) {
  auto f = form("Tea", 5000);
  f.track_stock = true;
  f.stock = 4;
  f.quick_item = true;
  const int64_t id = add(f);
  exec("UPDATE items SET pin_rank = 3 WHERE id = " + std::to_string(id));
  const int64_t other = add("Coffee");
  // A higher pin on another item shows below whether a save keeps a rank or gives a new one.
  exec("UPDATE items SET pin_rank = 7 WHERE id = " + std::to_string(other));

  f.id = id;
  // Stock in the form counts only when the item is made. On a change the stored 4 must stay, or an
  // old form would overwrite what was sold since it was opened.
  f.stock = 99;
  ASSERT_TRUE(save_product_form(conn(), f));
  EXPECT_EQ(load_product(conn(), id)->stock, 4);
  EXPECT_EQ(count("SELECT pin_rank FROM items WHERE id = " + std::to_string(id)), 3);
  // The newest audit row comes first, and text reads only the first row, so this sees the latest
  // change. The price is missing because it didn't move; when it does, the entry holds the old and
  // the new value.
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'item.update' ORDER BY id DESC"),
            "{\"name\":\"Tea\"}");

  f.price_paise = 5500;
  f.quick_item = false;
  ASSERT_TRUE(save_product_form(conn(), f));
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'item.update' ORDER BY id DESC"),
            "{\"name\":\"Tea\",\"price\":[5000,5500]}");
  EXPECT_EQ(count("SELECT pin_rank FROM items WHERE id = " + std::to_string(id)), 0);

  f.quick_item = true;
  ASSERT_TRUE(save_product_form(conn(), f));
  // Clearing the quick item set the rank to 0, so pinning again puts it last, one after Coffee's
  // 7, and not back at 3.
  EXPECT_EQ(count("SELECT pin_rank FROM items WHERE id = " + std::to_string(id)), 8);
}

TEST_F(Products, KeepingThePurchasePriceIgnoresTheFormsValue) {
  auto f = form("Ghee");
  f.purchase_price_paise = 40000;
  const int64_t id = add(f);
  f.id = id;
  f.purchase_price_paise = 0;
  // The option keeps the stored 40000 although the form says 0. The same form saved without it
  // writes the 0.
  ASSERT_TRUE(save_product_form(conn(), f, StoreOptions{.keep_purchase_price = true}));
  EXPECT_EQ(load_product(conn(), id)->purchase_price_paise, 40000);
  ASSERT_TRUE(save_product_form(conn(), f));
  EXPECT_EQ(load_product(conn(), id)->purchase_price_paise, 0);
}

TEST_F(Products, DeletedItemsAreGoneForReadsChangesAndASecondDelete) {
  const int64_t id = add("Soap");
  exec("UPDATE items SET pin_rank = 2");
  ASSERT_TRUE(soft_delete_product(conn(), id));
  // The row is still in the table, which is why its rank can be read; deleting it only marks it
  // and takes away the pin.
  EXPECT_EQ(count("SELECT pin_rank FROM items"), 0);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'item.delete'"), "{}");
  EXPECT_EQ(load_product(conn(), id).error().kind, ErrorKind::NotFound);
  EXPECT_EQ(soft_delete_product(conn(), id).error().kind, ErrorKind::NotFound);
  auto f = form("Soap");
  f.id = id;
  EXPECT_EQ(save_product_form(conn(), f).error().kind, ErrorKind::NotFound);
  // The refused second delete and the refused change added no audit rows of their own.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 2);  // create and delete
}

TEST_F(Products, AFailingAuditInsertLeavesNoItem) {
  // Makes the audit insert fail inside the save. The item, its opening movement and its outbox
  // rows must then all be undone, so they have to share one transaction with the audit row.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'full'); END");
  auto f = form("Jam");
  // Tracked and with stock, so that the save has an opening movement to undo as well.
  f.track_stock = true;
  f.stock = 3;
  auto r = save_product_form(conn(), f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Db);
  EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox"), 0);
}

}  // namespace
}  // namespace tv
