/*
 * Runs size_report_rows on rows put in through the fixture and raw SQL, then compares the returned
 * groups field by field. Between them the tests cover styled items sold around the edges of a
 * period, items that belong to no style, and a style deleted after its items were made.
 */
#include <gtest/gtest.h>

#include "catalog/size_report.h"
#include "catalog/styles.h"
#include "catalog_fixture.h"

namespace tv {
namespace {

using SizeReport = test::CatalogDb;

TEST_F(SizeReport, GroupsByStyleSumsCellsAndCountsNetSalesInTheHalfOpenPeriod) {
  auto d = store_style(conn(), StyleForm{.name = "Tee", .design_no = "T1", .sizes = {"S", "M", "L"}});
  ASSERT_TRUE(d);
  const auto& v = d->variants;
  exec("UPDATE items SET stock = 2 WHERE style_id IS NOT NULL");
  // L still holds 2 in its row, but an untracked item reports 0, so the group's stock is 2 + 2 =
  // 4.
  exec("UPDATE items SET track_stock = 0 WHERE id = " + std::to_string(v[2].item_id));
  bill(v[0].item_id, 3, 1000);
  bill(v[0].item_id, -1, 1500, "return");
  // Sold comes to 3 - 1 = 2: the bill exactly at `from` counts, the return subtracts, and the 5
  // billed with the final `true` add nothing.
  bill(v[0].item_id, 5, 1600, "sale", true);
  bill(v[1].item_id, 1, 2000);  // at `to`: left out
  auto rows = size_report_rows(conn(), 1000, 2000);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const auto& g = rows->front();
  EXPECT_EQ(g.style_id, d->style.id);
  EXPECT_EQ(g.name, "Tee");
  EXPECT_EQ(g.design_no, "T1");
  EXPECT_EQ(g.sold, 2);
  EXPECT_EQ(g.stock, 4);
  ASSERT_EQ(g.cells.size(), 3u);
  EXPECT_EQ(g.cells[0].size, "S");
  EXPECT_EQ(g.cells[2].stock, 0);
}

TEST_F(SizeReport, UnstyledItemsGroupByNameAndGroupsSortBySoldThenStockStably) {
  auto item = [&](const char* name, const char* size, double stock) {
    auto f = form(name);
    f.size = size;
    f.sku = std::string(name) + "-sku";
    f.track_stock = true;
    f.stock = stock;
    return add(f);
  };
  const int64_t kurta = item("Kurta", "M", 1);
  // Differs from the first item only in case, so both share one group, which shows the name and
  // SKU of the item added first.
  item("KURTA", "L", 1);
  const int64_t saree = item("Saree", "Free", 5);
  const int64_t dupatta = item("Dupatta", "Free", 2);
  item("Scarf", "Free", 2);
  add("Plain item");  // no style, size or colour: not in the report
  bill(kurta, 1, 10);
  auto rows = size_report_rows(conn(), 0, 100);
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0].name, "Kurta");
  EXPECT_EQ((*rows)[0].design_no, "Kurta-sku");
  EXPECT_EQ((*rows)[0].cells.size(), 2u);
  EXPECT_FALSE((*rows)[0].style_id);
  // Kurta leads on its single sale. The rest sold nothing, so Saree's stock of 5 beats the two
  // groups holding 2.
  EXPECT_EQ((*rows)[1].cells[0].product_id, saree);
  EXPECT_EQ((*rows)[2].cells[0].product_id, dupatta);  // ties with Scarf: the older first
  EXPECT_EQ((*rows)[3].name, "Scarf");
}

TEST_F(SizeReport, ADeletedStyleKeepsItsIdButShowsTheItemsNameAndSku) {
  auto d = store_style(conn(), StyleForm{.name = "Tee", .sizes = {"S"}});
  exec("UPDATE styles SET is_deleted = 1; UPDATE items SET sku = 'OWN'");
  auto rows = size_report_rows(conn(), 0, 100);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().style_id, d->style.id);
  EXPECT_EQ(rows->front().name, "Tee");
  EXPECT_EQ(rows->front().design_no, "OWN");
}

}  // namespace
}  // namespace tv
