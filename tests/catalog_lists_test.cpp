/*
 * Checks the lists built from the catalogue: favourites and their order, the quick-item tabs, the
 * filtered product list and the categories by use. Items are stored through the fixture, then
 * ranks and use counts are set directly with SQL to reach the state a test needs. A pin_rank of 0
 * means not pinned, and pinned items are listed from the lowest rank up.
 */
#include <gtest/gtest.h>

#include "catalog/lists.h"
#include "platform/clock.h"
#include "catalog_fixture.h"
#include "db/mod.h"

namespace tv {
namespace {

class Lists : public test::CatalogDb {
 protected:
  std::vector<int64_t> ids(const std::vector<CatalogItem>& items) {
    std::vector<int64_t> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
  }
  // Pastes the assignments into an UPDATE, going round the store so that a test can choose ranks
  // and counts freely. An id that doesn't exist changes no row and still passes.
  void set(int64_t id, const std::string& assignments) {
    exec("UPDATE items SET " + assignments + " WHERE id = " + std::to_string(id));
  }
  int64_t pin(int64_t id) { return count("SELECT pin_rank FROM items WHERE id = " + std::to_string(id)); }
};

TEST_F(Lists, FavouritesArePinsInOrderThenMostUsedAtMostTwelve) {
  EXPECT_TRUE(favourite_items(conn())->empty());
  const int64_t a = add("A"), b = add("B"), c = add("C"), d = add("D");
  set(a, "pin_rank = 2");
  set(b, "pin_rank = 1");
  set(c, "use_count = 3");
  set(d, "use_count = 9");
  add("Never used");
  // Pins come first by rank, b with 1 and a with 2, then the unpinned by use, d with 9 and c with
  // 3. The item with neither is left out.
  EXPECT_EQ(ids(*favourite_items(conn())), (std::vector<int64_t>{b, a, d, c}));
  // Fifteen more pins make seventeen, so the twelve places are filled by pins alone and d and c
  // drop out.
  for (int i = 0; i < 15; ++i) set(add("P" + std::to_string(i)), "pin_rank = " + std::to_string(10 + i));
  auto fav = *favourite_items(conn());
  ASSERT_EQ(fav.size(), 12u);
  for (const auto& item : fav) EXPECT_TRUE(item.favourite);
}

TEST_F(Lists, PinningGoesLastKeepsAnExistingPinAndUnpinningClears) {
  const int64_t a = add("A"), b = add("B");
  ASSERT_TRUE(set_item_favourite(conn(), a, true));
  ASSERT_TRUE(set_item_favourite(conn(), b, true));
  EXPECT_EQ(pin(a), 1);
  EXPECT_EQ(pin(b), 2);
  ASSERT_TRUE(set_item_favourite(conn(), a, true));
  EXPECT_EQ(pin(a), 1);
  ASSERT_TRUE(set_item_favourite(conn(), a, false));
  ASSERT_TRUE(set_item_favourite(conn(), a, true));
  // The rank 1 that a gave up is not used again: b holds the highest rank, 2, so a returns with 3.
  EXPECT_EQ(pin(a), 3);
  // An unknown id is accepted as nothing to do, not reported as an error.
  EXPECT_TRUE(set_item_favourite(conn(), 999, true));
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action NOT LIKE 'item.create'"), 0);
}

TEST_F(Lists, ReorderNumbersByPositionAndAnUnpinnedIdUsesUpItsNumber) {
  const int64_t a = add("A"), b = add("B"), c = add("C"), d = add("D");
  set(a, "pin_rank = 5");
  set(c, "pin_rank = 6");
  set(d, "pin_rank = 9");
  // The ranks become 1, 2 and 3 by position. b is not pinned, so it stays at 0 but its 2 is
  // skipped, and d keeps 9 because it isn't in the list.
  ASSERT_TRUE(order_favourite_items(conn(), {c, b, a}));
  EXPECT_EQ(pin(c), 1);
  EXPECT_EQ(pin(b), 0);
  EXPECT_EQ(pin(a), 3);
  EXPECT_EQ(pin(d), 9);
  ASSERT_TRUE(order_favourite_items(conn(), {}));
  EXPECT_EQ(pin(c), 1);
}

TEST_F(Lists, ReorderFailingHalfWayChangesNoRank) {
  const int64_t a = add("A"), b = add("B");
  set(a, "pin_rank = 5");
  set(b, "pin_rank = 6");
  // The update of a goes through before the trigger stops the one of b, so a is back at 5 only if
  // both run in one transaction.
  exec("CREATE TRIGGER refuse BEFORE UPDATE OF pin_rank ON items WHEN new.id = " + std::to_string(b) +
       " BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(order_favourite_items(conn(), {a, b}));
  EXPECT_EQ(pin(a), 5);
}

TEST_F(Lists, TopTabRanksNinetyDaysOfSalesAndIgnoresLimitAndOffset) {
  const int64_t now = platform::now_ms(), day = 86'400'000;
  const int64_t recent = add("Recent"), old = add("Old"), returned = add("Returned"), used = add("Used");
  // One day inside the ninety days, and the next bill one day outside, so the time that passes
  // during the test doesn't matter. The old, returned and deleted bills have larger quantities
  // than this one and would lead if they were counted.
  bill(recent, 2, now - 89 * day);
  bill(old, 50, now - 91 * day);
  bill(returned, 10, now, "return");
  bill(returned, 10, now, "sale", true);
  set(used, "use_count = 4");
  for (int i = 0; i < 45; ++i) add("Z" + std::to_string(i));
  // An offset of 40 and a limit of 10 are asked for, yet the answer is the first forty of the 49
  // items, and the total is that same forty.
  auto page = quick_items_page(conn(), "top", "", 40, 10);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->items.size(), 40u);
  EXPECT_EQ(page->total, 40);
  EXPECT_EQ(page->items[0].id, recent);
  EXPECT_EQ(page->items[1].id, used);
}

TEST_F(Lists, FavTabAndAllTabPageWithTotalsAndExactCategory) {
  for (int i = 0; i < 7; ++i) {
    auto f = form("Item " + std::to_string(i));
    // The odd numbers 1, 3 and 5 get "Snacks" and the other four "snacks", so an exact match finds
    // three.
    f.category = i % 2 ? "Snacks" : "snacks";
    f.quick_item = i < 6;
    add(f);
  }
  auto fav = quick_items_page(conn(), "fav", "", 0, 5);
  EXPECT_EQ(fav->items.size(), 6u);  // the limit is 200 whatever was asked
  EXPECT_EQ(fav->total, 6);
  // The negative offset counts as 0, which is why the page begins with "Item 1".
  auto snacks = quick_items_page(conn(), "all", "Snacks", -5, 2);
  EXPECT_EQ(snacks->items.size(), 2u);
  EXPECT_EQ(snacks->total, 3);
  EXPECT_EQ(snacks->items[0].name, "Item 1");
  // A limit of 0 is raised to 1, and an unknown tab name lists everything.
  EXPECT_EQ(quick_items_page(conn(), "", "", 0, 0)->items.size(), 1u);
  EXPECT_EQ(quick_items_page(conn(), "other", "", 0, 1000)->items.size(), 7u);
}

TEST_F(Lists, ProductListCombinesFiltersAndCountsLowStockOverEverything) {
  auto item = [&](const char* name, const char* category, bool tracked, double stock) {
    auto f = form(name);
    f.category = category;
    f.track_stock = tracked;
    f.stock = stock;
    return add(f);
  };
  item("Parle biscuit", "Snacks", true, 2);
  const int64_t low_snack = item("Marie biscuit", "Snacks", true, 0);
  item("Biscuit tin", "Home", true, 1);
  item("Chips", "Snacks", false, 0);  // untracked: never low
  item("Dal", "Grocery", true, 50);

  auto page = list_products_page(conn(), ProductFilter{.query = "bisc", .category = "Snacks", .low_stock = true});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 2);
  ASSERT_EQ(page->rows.size(), 2u);
  EXPECT_EQ(page->rows[0].id, low_snack);  // low-stock default: at or below zero first
  // The tin is counted too, although the category filter left it out of the rows: the count
  // ignores the filters. With the fixture's alert level of 5, the stocks 2, 0 and 1 are low and 50
  // is not.
  EXPECT_EQ(page->low_stock_count, 3);
  EXPECT_EQ(list_products_page(conn(), ProductFilter{.query = "dal"})->low_stock_count, 3);

  // Punctuation alone leaves no word to search for, so the query doesn't filter and all five items
  // are listed.
  auto punct = list_products_page(conn(), ProductFilter{.query = "--", .sort = "name_asc"});
  EXPECT_EQ(punct->total, 5);
  EXPECT_EQ(punct->rows[0].name, "Biscuit tin");
  EXPECT_EQ(list_products_page(conn(), ProductFilter{.sort = "newest"})->rows[0].name, "Dal");
  // Marie biscuit also has a stock of 0, but it is tracked, so the untracked item must come after
  // it.
  EXPECT_EQ(list_products_page(conn(), ProductFilter{.sort = "stock_high"})->rows[4].name, "Chips");
}

TEST_F(Lists, ProductListLimits) {
  for (int i = 0; i < 520; ++i) add("N" + std::to_string(i));
  // Here a limit of 0 means the default of 100, unlike the quick-item page, where it becomes 1.
  EXPECT_EQ(list_products_page(conn(), ProductFilter{.limit = 0})->rows.size(), 100u);
  EXPECT_EQ(list_products_page(conn(), ProductFilter{.limit = 10000})->rows.size(), 500u);
  EXPECT_EQ(list_products_page(conn(), ProductFilter{.offset = 510, .limit = 50})->rows.size(), 10u);
}

TEST_F(Lists, CategoriesByUseThenTextCaseKept) {
  for (const char* c : {"Snacks", "Snacks", "Snacks", "snacks", "Dairy", "Dairy", ""}) {
    auto f = form("x");
    f.category = c;
    add(f);
  }
  // Three, two and one uses. The empty category is left out, and "snacks" is not merged into
  // "Snacks".
  EXPECT_EQ(*top_categories(conn()), (std::vector<std::string>{"Snacks", "Dairy", "snacks"}));
}

}  // namespace
}  // namespace tv
