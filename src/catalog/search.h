// Finding items at the counter: full-text search over `items_fts`, the exact
// barcode lookup, one item by id, a style's variants, and the `CatalogItem`
// record every counter list hands to the billing screen.
//
// Owns `items_fts` (an external-content index kept by the triggers of
// `items`) and `items_search_log` (the recent changes of items, written by
// triggers). Writes nothing to the shop's file except rebuild_items_fts.
// Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/result_catalog.h"

namespace tv {

// The 19 `items` columns a CatalogItem is read from, in this order, each
// with the prefix "i." (the alias every catalogue query gives `items`).
inline constexpr std::string_view kCatalogColumns =
    "i.id, i.name, i.variant, i.category, i.barcode, i.price_paise, i.mrp_paise, i.gst_rate, i.unit, i.loose, "
    "i.stock, i.track_stock, i.discount_value, i.discount_type, i.pin_rank, i.style_id, i.size, i.color, i.brand";
// A row selected with kCatalogColumns starting at column 0.
CatalogItem read_catalog_item(const Stmt& st);
// Every row of a statement selecting kCatalogColumns.
Result<std::vector<CatalogItem>> read_catalog_items(Stmt& st);

// The index query of a typed text: its first 6 tokens (cut at white space,
// ASCII punctuation and the danda, curly quotes and dashes), each lower-cased
// and quoted as a prefix term, joined with AND; none without a token. The
// typed text never reaches the query syntax: a token holds no quote.
std::optional<std::string> fts_query_from_text(std::string_view text);

// The exact barcode of a live item first (one item), else the full-text
// matches of live items, best first over every match: bm25 with the column
// weights 10, 4, 3, 1, 1, 0.5, then use count highest first, then name in
// binary order; `limit` held to 1..50. Each connection keeps, for the
// queries it answered, every matching row's token count and weighted hits
// per term, each term's rows, row sizes and use counts, and for a score
// shared by more rows than the answer takes, those rows in use count and
// name order; a change that `items_search_log` shows is applied by testing
// that item alone, every kept row is scored again at the index's new
// totals, and only the changed items move in the kept orders. A changed
// item is tested by cutting its columns with the index's own tokenizer.
Result<std::vector<CatalogItem>> search_items_fts(sqlite3* conn, std::string_view text, int64_t limit);
// The live item whose barcode equals the trimmed code (case counts).
Result<std::optional<CatalogItem>> catalog_item_by_barcode(sqlite3* conn, std::string_view code);
Result<std::optional<CatalogItem>> catalog_item_by_id(sqlite3* conn, int64_t id);
// The style's live items in id order.
Result<std::vector<CatalogItem>> style_variant_items(sqlite3* conn, int64_t style_id);
// Builds the index again from every row of `items`.
Status rebuild_items_fts(sqlite3* conn);

// ---- passes of higher subsystems over counter items ------------------------
// The catalogue sits below billing and printing, so start-up hands in their
// parts of the counter lookups as a state: the running season sale (changes
// items in place) and the weighing-scale label reader (an item id and a
// quantity, or none). Without them the items stay as read and no code reads
// as a scale label.
using RunningSalesPass = Status (*)(sqlite3* conn, std::vector<CatalogItem>& items);
struct ScaleHit {
  int64_t item_id = 0;
  double qty = 0;
  bool operator==(const ScaleHit&) const = default;
};
using ScaleLookup = Result<std::optional<ScaleHit>> (*)(sqlite3* conn, std::string_view code);
struct CounterLookups {
  static constexpr const char* kStateKey = "counter_lookups";
  RunningSalesPass running_sales = nullptr;
  ScaleLookup scale = nullptr;
};
Status run_running_sales(const CounterLookups& lookups, sqlite3* conn, std::vector<CatalogItem>& items);
Result<std::optional<ScaleHit>> run_scale_lookup(const CounterLookups& lookups, sqlite3* conn,
                                                 std::string_view code);

}  // namespace tv
