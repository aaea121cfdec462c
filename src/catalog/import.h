// Product import: rows built by the import screen from a spreadsheet, a
// pasted list or typed rows become new items or update the items they
// match; a row that fails a check is skipped with its reason, and the next
// row is taken. Also the sample sheets that show the expected columns.
//
// Writes `items` (new and matched rows), `stock_movements` and their upload
// rows (catalog/stock.h), the 'item' upload rows, `styles` through the filing
// of variants (catalog/styles.h) and one "item.import" audit row. Call with
// `Db` locked; the import runs one transaction of its own, so a database
// failure on any row leaves nothing of the import behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_catalog.h"
#include "ipc/result_catalog.h"

namespace tv {

inline constexpr size_t kMaxImportRows = 20'000;

// Every row is checked before anything is written; then one transaction.
// With `update_existing` false a row matching a live item is skipped and the
// item left alone. A row that falls on an item an earlier row of the same
// call added or updated is skipped with "same product as row N". An update never blanks a field the row leaves empty: the
// stored unit, variant and price stay when the row has none, as do the
// category, barcode, MRP, purchase price, GST rate, HSN and SKU.
Result<ImportResult> import_product_rows(sqlite3* conn, const std::vector<ImportRow>& rows, bool update_existing);

// Writes "Tavrelon_Sizes_Sample.csv" (sizes) or "Tavrelon_Items_Sample.csv"
// into `folder`, creating it, replacing an older one; answers the full path.
Result<std::string> save_import_sample_file(const std::filesystem::path& folder, bool sizes);

}  // namespace tv
