// The counter's ready-made item lists (favourites, quick-item tabs), the
// paged product list of the products screen and the categories in use.
//
// Writes only `items.pin_rank` (the order of pinned quick items: 0 = not
// pinned, lower first). Call with `Db` locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_catalog.h"
#include "ipc/result_catalog.h"

namespace tv {

// At most 12: pinned items in pin order, then used ones, most used first.
Result<std::vector<CatalogItem>> favourite_items(sqlite3* conn);
// Pins a live unpinned item after every pinned one (`on`), or unpins it;
// an unknown id changes nothing.
Status set_item_favourite(sqlite3* conn, int64_t id, bool on);
// Ranks 1, 2, 3 ... by list position for the listed pinned items (an
// unpinned id uses up its number), in one transaction of its own.
Status order_favourite_items(sqlite3* conn, const std::vector<int64_t>& ids);
// Tab "top": the 40 best sellers of the last 90 days; "fav": pinned items;
// any other: every live item. `category` empty means all.
Result<QuickItems> quick_items_page(sqlite3* conn, std::string_view tab, std::string_view category, int64_t offset,
                                    int64_t limit);
// The filtered, sorted page of the products screen (no season sale).
Result<ProductPage> list_products_page(sqlite3* conn, const ProductFilter& filter);
// The categories of live items, most used first, at most 50.
Result<std::vector<std::string>> top_categories(sqlite3* conn);

}  // namespace tv
