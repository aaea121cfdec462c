// The catalogue's commands: products and stock, counter lookups, styles and
// the size report, the products export, and the spreadsheet import.
#include <algorithm>
#include <filesystem>

#include "command/bind.h"
#include "catalog/commands.h"
#include "base/text.h"
#include "catalog/barcodes.h"
#include "catalog/export.h"
#include "catalog/import.h"
#include "catalog/lists.h"
#include "catalog/products.h"
#include "catalog/search.h"
#include "catalog/sheet_read.h"
#include "catalog/size_report.h"
#include "catalog/stock.h"
#include "catalog/styles.h"
#include "db/mod.h"
#include "platform/documents.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

namespace {

// Both areas go with the same right, Perms::inventory, in the commands below; they differ in the
// text handed to the gate.
constexpr std::string_view kChangeArea = "change products or stock";
constexpr std::string_view kProductsArea = "products";

// The rights test and the work in one hold, so a counter locked or handed
// over in between changes nothing.
Result<DbLock> lock_for_inventory(Db& db, CounterSession& session) {
  return lock_for(db, session, kChangeArea, &Perms::inventory);
}

// Takes the connection the caller already holds, so the right is read under the same lock or
// snapshot as the data it guards.
Result<bool> may_see_cost(CounterSession& session, sqlite3* conn) {
  TV_TRY(Perms p, session_perms(session, conn));
  return p.cost;
}

// Runs `work(cost)` under the acting user's cost right; without it the
// answer's purchase price (`price` of the result) reads 0. A save passes the
// right on, so a user who was shown 0 keeps the stored price.
template <class Work, class Price>
auto under_cost_right(CounterSession& session, sqlite3* conn, Work work, Price price) -> decltype(work(true)) {
  // The right is read before the work starts, so a failure here returns with nothing written.
  TV_TRY(bool cost, may_see_cost(session, conn));
  TV_TRY(auto out, work(cost));
  // Changes the answer alone. It runs after the work, so the 0 cannot reach the stored row.
  if (!cost) price(out) = 0;
  return out;
}

// These two return references, which lets under_cost_right set the price to 0 inside the form or
// detail it is about to return.
int64_t& product_cost(ProductForm& f) { return f.purchase_price_paise; }
int64_t& style_cost(StyleDetail& d) { return d.style.purchase_price_paise; }

// Takes the lookup's Result whole, so callers can nest the lookup in the call: a failed one passes
// straight through, and a failure of the sales step replaces the list with its error.
Result<std::vector<CatalogItem>> with_sales(const CounterLookups& lookups, sqlite3* conn,
                                            Result<std::vector<CatalogItem>> items) {
  if (!items) return items;
  TV_CHECK(run_running_sales(lookups, conn, *items));
  return items;
}

// ---- products and stock --------------------------------------------------

Result<ProductPage> list_products(Db& db, const ProductFilter& filter) {
  TV_TRY(DbLock conn, lock_db(db));
  return list_products_page(conn, filter);
}

// Opening a product needs no inventory right; the cost right decides just whether its purchase
// price is shown. The lambda ignores its argument because a load has no price to keep.
Result<ProductForm> get_product(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_db(db));
  return under_cost_right(session, conn, [&](bool) { return load_product(conn, id); }, product_cost);
}

// Without the cost right, keep_purchase_price is set, because the form then carries the 0 that
// get_product showed and saving it would wipe the real price. The answer hides the price again in
// the same way.
Result<ProductForm> save_product(Db& db, CounterSession& session, const ProductForm& product) {
  TV_TRY(DbLock conn, lock_for_inventory(db, session));
  return under_cost_right(
      session, conn,
      [&](bool cost) { return save_product_form(conn, product, StoreOptions{.keep_purchase_price = !cost}); },
      product_cost);
}

Status delete_product(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for_inventory(db, session));
  return soft_delete_product(conn, id);
}

Result<double> adjust_stock(Db& db, CounterSession& session, const StockChange& change) {
  TV_TRY(DbLock conn, lock_for_inventory(db, session));
  // change_stock works inside a transaction that its caller opens and commits. If it fails, the
  // return comes before the commit.
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(double after, change_stock(tx, change));
  TV_CHECK(tx.commit());
  return after;
}

Result<std::vector<StockEntry>> stock_history(Db& db, int64_t item_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return stock_history_rows(conn, item_id);
}

// The code is a proposal and is not reserved. Until a product is saved with it, another call could
// in principle offer the same one.
Result<std::string> next_barcode(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return new_store_barcode(conn);
}

Result<std::vector<std::pair<int64_t, std::string>>> assign_barcodes(Db& db, CounterSession& session,
                                                                     const std::vector<int64_t>& ids) {
  TV_TRY(DbLock conn, lock_for(db, session, kChangeArea, &Perms::inventory));
  return assign_missing_barcodes(conn, ids);
}

Result<std::vector<std::string>> product_categories(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return top_categories(conn);
}

// The documents folder is looked up first, so a failure there costs no database work. The cost
// right is then read from the same snapshot as the rows, and without it the purchase price column
// stays blank.
Result<std::string> export_products(Db& db, CounterSession& session) {
  TV_TRY(std::filesystem::path docs, platform::documents_dir());
  TV_TRY(Snapshot conn, snapshot_for(db, session, kProductsArea, &Perms::inventory));
  TV_TRY(bool cost, may_see_cost(session, conn));
  return write_products_csv(conn, docs / "Tavrelon", cost);
}

// ---- counter lookups -----------------------------------------------------

Result<std::vector<CatalogItem>> favourites(Db& db, CounterLookups& lookups) {
  TV_TRY(DbLock conn, lock_db(db));
  return with_sales(lookups, conn, favourite_items(conn));
}

Status set_favourite(Db& db, CounterSession& session, int64_t id, bool on) {
  TV_TRY(DbLock conn, lock_for(db, session, kProductsArea, &Perms::inventory));
  return set_item_favourite(conn, id, on);
}

Status order_favourites(Db& db, CounterSession& session, const std::vector<int64_t>& ids) {
  TV_TRY(DbLock conn, lock_for(db, session, kProductsArea, &Perms::inventory));
  return order_favourite_items(conn, ids);
}

Result<QuickItems> quick_items(Db& db, CounterLookups& lookups, const std::string& tab, const std::string& category, int64_t offset,
                               int64_t limit) {
  TV_TRY(DbLock conn, lock_db(db));
  // The items sit inside a page object, so with_sales does not fit here and the sales step runs on
  // page.items directly.
  TV_TRY(QuickItems page, quick_items_page(conn, tab, category, offset, limit));
  TV_CHECK(run_running_sales(lookups, conn, page.items));
  return page;
}

Result<std::vector<CatalogItem>> search_products(Db& db, CounterLookups& lookups, const std::string& query,
                                                 const std::optional<uint64_t>& limit) {
  TV_TRY(DbLock conn, lock_db(db));
  // No limit means 8 and a larger one is cut to 50, so 200 asks for 50. The cut is made while the
  // number is still unsigned; cast first, a huge value could turn negative and slip past the
  // maximum.
  const int64_t n = limit ? static_cast<int64_t>(std::min<uint64_t>(*limit, 50)) : 8;
  return with_sales(lookups, conn, search_items_fts(conn, query, n));
}

// An item's own barcode wins. When no item has the code, it is tried as a scale code, which names
// an item and the quantity to sell. An unknown code is answered with an empty optional, not an
// error.
Result<std::optional<CatalogItem>> find_by_barcode(Db& db, CounterLookups& lookups, const std::string& code) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(auto item, catalog_item_by_barcode(conn, code));
  if (!item) {
    TV_TRY(auto hit, run_scale_lookup(lookups, conn, trim_white_space(code)));
    if (hit) {
      TV_TRY(item, catalog_item_by_id(conn, hit->item_id));
      // The item id from the scale lookup may match no item; then the result stays empty and the
      // test below answers none.
      if (item) item->scan_qty = hit->qty;
    }
  }
  if (!item) return std::optional<CatalogItem>{};
  // The sales step works on a list, so the single item is moved into one and taken out again
  // afterwards. From here on `item` is moved from and must not be read.
  std::vector<CatalogItem> one{std::move(*item)};
  TV_CHECK(run_running_sales(lookups, conn, one));
  return std::optional<CatalogItem>{std::move(one.front())};
}

// ---- styles --------------------------------------------------------------

Result<std::vector<StyleRow>> list_styles(Db& db, const std::string& query) {
  TV_TRY(DbLock conn, lock_db(db));
  return search_styles(conn, query);
}

// Works like get_product: open without the inventory right, with the purchase price set to 0 for a
// user without the cost right.
Result<StyleDetail> get_style(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_db(db));
  return under_cost_right(session, conn, [&](bool) { return load_style(conn, id); }, style_cost);
}

// Follows the same rule as save_product: a user who was shown 0 as purchase price must not store
// that 0 over the real one.
Result<StyleDetail> save_style(Db& db, CounterSession& session, const StyleForm& style) {
  TV_TRY(DbLock conn, lock_for_inventory(db, session));
  return under_cost_right(
      session, conn, [&](bool cost) { return store_style(conn, style, StyleSaveOptions{.keep_purchase_price = !cost}); },
      style_cost);
}

Status delete_style(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for_inventory(db, session));
  return remove_style(conn, id);
}

Result<std::vector<CatalogItem>> style_products(Db& db, CounterLookups& lookups, int64_t style_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return with_sales(lookups, conn, style_variant_items(conn, style_id));
}

Result<uint64_t> style_stock_in(Db& db, CounterSession& session, const std::vector<GridQty>& cells,
                                const std::string& note) {
  TV_TRY(DbLock conn, lock_for_inventory(db, session));
  return stock_in_style_cells(conn, cells, note);
}

// Needs the reports right, unlike the other gated commands here, which ask for inventory, and
// reads from a snapshot as the products export does.
Result<std::vector<SizeReportStyle>> size_report(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  TV_TRY(Snapshot conn, snapshot_for(db, session, "reports", &Perms::reports));
  return size_report_rows(conn, from_ms, to_ms);
}

// ---- the spreadsheet import ------------------------------------------------

Result<SheetData> read_sheet(Invocation& in) {
  // The sheet arrives as the raw payload of the call and not as named arguments, so this command
  // takes the whole Invocation. It touches no database: it answers the sheet's data, and
  // import_products does the writing in a separate call.
  const Call& call = in.call();
  const auto* bytes = std::get_if<Bytes>(&call.payload);
  if (!bytes) return AppError::invalid("no file received");
  // The name is only looked at for its ending; the front end sends it
  // percent-encoded, so anything beyond printable ASCII is not its own.
  std::string name = "file.xlsx";
  // Without the header, or with one that fails the test below, the file is treated as "file.xlsx".
  if (auto it = call.headers.find("file-name"); it != call.headers.end()) {
    const std::string& h = it->second;
    // Bytes above 0x7E fail the test whether char is signed or not: as signed they are negative
    // and fall below 0x20, as unsigned they exceed the upper bound.
    if (std::all_of(h.begin(), h.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); })) name = h;
  }
  return sheet_read_rows(*bytes, name);
}

Result<ImportResult> import_products(Db& db, CounterSession& session, const std::vector<ImportRow>& rows,
                                     const std::optional<bool>& update_existing) {
  TV_TRY(DbLock conn, lock_for(db, session, kChangeArea, &Perms::inventory));
  // Leaving the choice out means yes: products already in the catalogue are updated.
  return import_product_rows(conn, rows, update_existing.value_or(true));
}

// Needs neither the database nor a right, since the sample's text is built into the program.
Result<std::string> save_import_sample(bool sizes) {
  TV_TRY(std::filesystem::path docs, platform::documents_dir());
  return save_import_sample_file(docs / "Tavrelon", sizes);
}

}  // namespace

// The names given to bound() are the argument names the front end sends, in the order of the
// function's own parameters after Db, session or lookups. stock_history's item_id, for example,
// arrives as "itemId". Reordering parameters without reordering the names would mix up the
// arguments.
void register_catalog_commands(CommandTable& t) {
  t.define("list_products", bound(list_products, "filter"));
  t.define("get_product", bound(get_product, "id"));
  t.define("save_product", bound(save_product, "product"));
  t.define("delete_product", bound(delete_product, "id"));
  t.define("adjust_stock", bound(adjust_stock, "change"));
  t.define("stock_history", bound(stock_history, "itemId"));
  t.define("next_barcode", bound(next_barcode));
  t.define("assign_barcodes", bound(assign_barcodes, "ids"));
  t.define("product_categories", bound(product_categories));
  t.define("export_products", bound(export_products));
  t.define("favourites", bound(favourites));
  t.define("set_favourite", bound(set_favourite, "id", "on"));
  t.define("order_favourites", bound(order_favourites, "ids"));
  // Offset and limit are plain int64_t parameters, so their allowed range is stated here, at the
  // binding.
  t.define("quick_items", bound(quick_items, "tab", "category", ranged("offset", ipc::kCount), ranged("limit", ipc::kCount)));
  t.define("search_products", bound(search_products, "query", "limit"));
  t.define("find_by_barcode", bound(find_by_barcode, "code"));
  t.define("list_styles", bound(list_styles, "query"));
  t.define("get_style", bound(get_style, "id"));
  t.define("save_style", bound(save_style, "style"));
  t.define("delete_style", bound(delete_style, "id"));
  t.define("style_products", bound(style_products, "styleId"));
  t.define("style_stock_in", bound(style_stock_in, "cells", "note"));
  t.define("size_report", bound(size_report, "fromMs", "toMs"));
}

// The import runs as two calls: read_sheet turns the file into data, and import_products takes the
// rows the front end sends back.
void register_sheet_commands(CommandTable& t) {
  t.define("read_sheet", bound(read_sheet));
  t.define("import_products", bound(import_products, "rows", "updateExisting"));
  t.define("save_import_sample", bound(save_import_sample, "sizes"));
}

}  // namespace tv
