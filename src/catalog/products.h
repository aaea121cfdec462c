// The product store: one `items` row per product or variant, never removed
// (a deleted item keeps its row with `is_deleted` = 1 so bills and stock
// movements always resolve it).
//
// Owns: `items` (with its full-text index `items_fts`, kept by triggers; never
// write items with INSERT OR REPLACE, which leaves the index stale). Stock
// columns are written only through catalog/stock.h. The cloud download
// (src/cloud/) also writes items, stock included, from cloud documents, by
// cloud id.
//
// Call everything with `Db` locked. Functions taking `Tx&` write inside the
// caller's transaction and never begin their own; `save_product` and
// `soft_delete_product` run their own one transaction on the held lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_catalog.h"

namespace tv {

// Runs of Unicode white space become one blank; the ends are trimmed.
std::string collapse_ws(std::string_view s);

// A unit of goods sold by weight, volume or length with a decimal quantity:
// g, l, m, kg, gm, ml, kgs, ltr, mtr, litre, metre or meter, in any case.
bool unit_is_fractional(std::string_view unit);

// An "item" audit row stamped now with this PC's `install_id`; `detail`
// must be an object (written compact, keys in byte order).
Status write_item_audit(Tx& tx, std::string_view action, int64_t item_id, const nlohmann::json& detail);
// The 'item' upload row.
Status queue_item_upload(Tx& tx, int64_t item_id);
// Stamps a change a person made to the item's profile with the copy's shared
// time, so the copy can tell the later of two edits.
Status stamp_item_edit(Tx& tx, int64_t item_id);
// The stamp and the upload row.
Status queue_item_edit(Tx& tx, int64_t item_id);

// One above the highest pin rank of the live items; 1 when none is pinned.
Result<int64_t> next_pin_rank(sqlite3* conn);
Result<int64_t> item_pin_rank(sqlite3* conn, int64_t item_id);

// What a bill line or a purchase line needs of an item. Reads deleted rows
// too; none when no row has this id.
struct ItemFacts {
  int64_t id = 0;
  std::string name;
  std::string variant;
  std::string unit;
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  int64_t purchase_price_paise = 0;
  double gst_rate = -1;  // below 0: the shop's default
  std::string hsn;
  bool track_stock = false;
  double stock = 0;
  bool is_deleted = false;
};
Result<std::optional<ItemFacts>> item_facts(sqlite3* conn, int64_t item_id);

// The live item with this id; NotFound otherwise.
Result<ProductForm> load_product(sqlite3* conn, int64_t item_id);

// The checks of a product form, in order; the first failure is returned as
// an Invalid error and nothing is read or written.
Status check_product_form(const ProductForm& f);

struct StoreOptions {
  // The saving user may not see purchase prices: a change keeps the stored
  // purchase price instead of the form's (which the user was shown as 0).
  bool keep_purchase_price = false;
};

// Checks the form and its barcode, then inserts (no id) or updates (id) one
// item inside the caller's transaction, with its audit row, its upload row
// and, for a new tracked item, the opening movement. Never changes the stock
// of an existing item. Returns the item id.
Result<int64_t> store_product(Tx& tx, const ProductForm& f, const StoreOptions& opt = {});

// store_product in a transaction of its own, then the stored item as read
// back after the commit.
Result<ProductForm> save_product_form(sqlite3* conn, const ProductForm& f, const StoreOptions& opt = {});

// The refusal of a selling price above the item's MRP (an MRP of 0 is none).
inline constexpr std::string_view kPriceOverMrp = "selling price can't be more than MRP";

// Stores a live item's buying and selling price inside the caller's
// transaction, with its "item.update" audit row and its upload row. The
// prices are stored as given, but a price above the item's MRP is refused
// with kPriceOverMrp. NotFound when there is no live item with this id.
Status write_item_prices(Tx& tx, int64_t item_id, int64_t purchase_price_paise, int64_t price_paise);

// Sets a live item's discount to `pct` percent inside the caller's
// transaction, with its "item.update" audit row and its upload row. NotFound
// when there is no live item with this id.
Status write_item_discount(Tx& tx, int64_t item_id, double pct);

// Marks the live item deleted and unpinned, with its audit and upload rows,
// in one transaction. NotFound when there is no live item with this id.
Status soft_delete_product(sqlite3* conn, int64_t item_id);

}  // namespace tv
