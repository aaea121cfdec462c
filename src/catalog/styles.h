// Styles ("designs"): one fashion design sold in sizes and colours. Each
// size x colour cell is an ordinary item (`items.style_id`, `size`, `color`)
// with its own barcode and stock; the style row keeps the shared data and
// the size and colour lists. Also the filing of single items (imported or
// pulled from the cloud) under a style from their variant text.
//
// Owns: `styles`; writes the variant items through the product columns.
// Call with `Db` locked. The operations behind commands run one transaction
// of their own; the filing functions take the caller's `Tx&`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "catalog/barcodes.h"
#include "db/sqlite.h"
#include "ipc/args_catalog.h"
#include "ipc/result_catalog.h"

namespace tv {

// Each entry's white space collapsed; empty entries and repeats (ASCII case
// folded, the first kept) dropped; at most 24.
std::vector<std::string> clean_style_options(const std::vector<std::string>& entries);
// The name (white space collapsed), plus " " and the trimmed design number
// unless that is empty or already inside the name (ignoring case).
std::string style_item_name(std::string_view name, std::string_view design_no);

struct StyleSaveOptions {
  // The saving user may not see purchase prices: a change keeps the style's
  // stored purchase price in place of the form's.
  bool keep_purchase_price = false;
};

// Checks and saves the style, then writes one live item per grid cell
// (reviving a retired one, or a new item with a new store barcode) and
// retires the style's other items that hold no stock, with the upload rows
// and the "style.save" audit row, in one transaction. Answers load_style.
Result<StyleDetail> store_style(sqlite3* conn, const StyleForm& form, const StyleSaveOptions& opt = {},
                                const platform::RandomSource& rnd = platform::system_random());
// The live style and its live items in id order; NotFound otherwise.
Result<StyleDetail> load_style(sqlite3* conn, int64_t style_id);
// Live styles whose name, design number or brand hold the text (ASCII case
// ignored), last changed first, at most 300.
Result<std::vector<StyleRow>> search_styles(sqlite3* conn, std::string_view query);
// Marks the live style and all its items deleted (items unpinned).
Status remove_style(sqlite3* conn, int64_t style_id);
// change_stock "ADD" for every cell above 0, all in one transaction; the
// number of cells applied.
Result<uint64_t> stock_in_style_cells(sqlite3* conn, const std::vector<GridQty>& cells, std::string_view note);

// ---- filing ----------------------------------------------------------------

// With the variants module on: reads the live, unfiled item's variant as a
// size and a colour ("M / Red", "Red", "XL"), finds the live style whose item
// name is the item's name (or makes one) and files the item under it,
// adding the size and colour to the style's lists.
Status file_item_under_style(Tx& tx, int64_t item_id);
// file_item_under_style of the item with this cloud id, if any.
Status style_for_cloud_item(Tx& tx, std::string_view cloud_id);
// The JSON list with the value appended unless it is empty or already there
// (ASCII case folded); a text that is no list of texts counts as empty.
std::string add_to_option_list(std::string_view list_json, std::string_view value);

}  // namespace tv
