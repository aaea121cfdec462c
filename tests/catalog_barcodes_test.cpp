/*
 * Checks how 13-digit store barcodes are made, looked up and given to items that have none. Some
 * tests pass in a RandomSource that writes known bytes, which makes the resulting code predictable
 * and lets a clash be forced. The assignment tests then read items, sync_outbox and audit_log
 * directly, because one assignment has to change all three together or none of them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "catalog/barcodes.h"
#include "catalog_fixture.h"

namespace tv {
namespace {

using Barcodes = test::CatalogDb;

// The check digit tops up the sum of the digits, weighted 1 and 3 in turn, to a multiple of ten:
// 201234567890 sums to 87, so 3; 200000000000 sums to 2, so 8.
TEST(Ean13, CheckDigit) {
  EXPECT_EQ(ean13_check_digit("201234567890"), '3');
  EXPECT_EQ(ean13_check_digit("200000000000"), '8');
}

TEST_F(Barcodes, NewCodesAreValidStoreCodesMadeFromBytesModuloTen) {
  for (int i = 0; i < 50; ++i) {
    auto code = new_store_barcode(conn());
    ASSERT_TRUE(code);
    ASSERT_EQ(code->size(), 13u);
    EXPECT_TRUE(code->starts_with("20"));
    EXPECT_EQ((*code)[12], ean13_check_digit(code->substr(0, 12)));
  }
  platform::RandomSource fixed = [](void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(250 + i % 6);  // 250..255 -> 0..5
  };
  // Modulo ten the bytes give 0123450123, which follows the prefix 20 to make the first twelve
  // digits.
  EXPECT_EQ(*new_store_barcode(conn(), fixed), std::string("200123450123") + ean13_check_digit("200123450123"));
}

// Zero bytes make 2000000000008 on every try, so while an item holds that code the search can't
// succeed and has to end in an error.
TEST_F(Barcodes, FiftyTakenCodesGiveUp) {
  platform::RandomSource zeros = [](void* out, size_t n) { std::memset(out, 0, n); };
  auto f = form("Taken");
  f.barcode = "2000000000008";
  add(f);
  auto r = new_store_barcode(conn(), zeros);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "could not make a new barcode, try again");
  exec("UPDATE items SET is_deleted = 1");
  EXPECT_EQ(*new_store_barcode(conn(), zeros), "2000000000008");  // a deleted item's code is free
}

TEST_F(Barcodes, HolderTextLeavesOutTheGivenItem) {
  auto f = form("Shirt");
  f.barcode = "X1";
  const int64_t plain = add(f);
  EXPECT_EQ(barcode_holder(conn(), "X1")->value_or(""), "Shirt");
  EXPECT_FALSE(*barcode_holder(conn(), "X1", plain));
  EXPECT_FALSE(*barcode_holder(conn(), ""));
  exec("UPDATE items SET variant = 'M / Blue'");
  EXPECT_EQ(barcode_holder(conn(), "X1", plain + 1)->value_or(""), "Shirt (M / Blue)");
}

TEST_F(Barcodes, AssigningSkipsItemsWithCodesAndUnknownIdsInOneAuditedChange) {
  const int64_t a = add("A"), b = add("B"), c = add("C");
  auto coded = form("D");
  coded.barcode = "D-1";
  const int64_t d = add(coded);
  exec("UPDATE items SET barcode = '   ' WHERE id = " + std::to_string(c));
  exec("DELETE FROM sync_outbox; DELETE FROM audit_log");
  // Of these six ids, d has a code, 999 matches no item and the second a is a repeat, so three
  // pairs come back, in the order asked. c counts as having no code because its barcode is only
  // spaces.
  auto pairs = assign_missing_barcodes(conn(), {a, d, 999, b, c, a});
  ASSERT_TRUE(pairs);
  ASSERT_EQ(pairs->size(), 3u);
  EXPECT_EQ((*pairs)[0].first, a);
  EXPECT_EQ((*pairs)[1].first, b);
  EXPECT_EQ((*pairs)[2].first, c);
  EXPECT_NE((*pairs)[0].second, (*pairs)[1].second);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item'"), 3);
  EXPECT_EQ(text("SELECT detail_json || '|' || COALESCE(entity_id, 'null') || '|' || device_id FROM audit_log"),
            "{\"count\":3}|null|");
  exec("DELETE FROM audit_log");
  EXPECT_TRUE(assign_missing_barcodes(conn(), {a, d})->empty());
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

TEST_F(Barcodes, TwoItemsInOneCallNeverShareACodeEvenFromTheSameBytes) {
  const int64_t a = add("A"), b = add("B");
  int calls = 0;
  platform::RandomSource repeat_once = [&](void* out, size_t n) {
    std::memset(out, calls++ < 2 ? 1 : 2, n);  // the second item first gets the first item's bytes
  };
  auto pairs = assign_missing_barcodes(conn(), {a, b}, repeat_once);
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_NE((*pairs)[0].second, (*pairs)[1].second);
}

TEST_F(Barcodes, AFailedAssignmentKeepsNoCode) {
  const int64_t a = add("A"), b = add("B");
  // Set after both items are added, so it stops the assignment's audit row and not their creation;
  // the codes and outbox rows of the assignment must go with it.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(assign_missing_barcodes(conn(), {a, b}));
  EXPECT_EQ(count("SELECT count(*) FROM items WHERE barcode <> ''"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox"), 2);  // the two creations only
}

}  // namespace
}  // namespace tv
