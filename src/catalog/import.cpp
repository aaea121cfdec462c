/*
 * Brings spreadsheet rows into the products table, adding new items and updating those that match.
 * Rows first pass checks that need no database; the survivors go, in file order, through a writer
 * that matches, inserts or updates within one transaction. A bad row is skipped with a reason
 * while the others go on, but a database error ends the import before its commit. The writer keeps
 * an index of names in step with its own writes, so later rows see what earlier ones did. The
 * built-in sample sheets are written from here too.
 */
#include "catalog/import.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <variant>

#include "base/text.h"
#include "catalog/barcodes.h"
#include "catalog/products.h"
#include "catalog/sheet_table.h"
#include "catalog/stock.h"
#include "catalog/styles.h"
#include "db/audit.h"
#include "db/mod.h"
#include "shop/profile.h"
#include "platform/files.h"
#include "shop/business.h"

namespace tv {

namespace {

// A row that passed the checks that need no database, its texts cleaned.
struct CleanRow {
  // Position in the caller's rows, used to file a skip reason and to look up the sheet's own row
  // number once rejected rows have been left out.
  size_t index = 0;
  std::string name, variant, category, barcode, unit, hsn, sku;
  int64_t price = 0, mrp = 0, purchase = 0;  // mrp already raised to the price
  // None means the sheet gave no value, which differs from 0: a stock of 0 is a count, a missing
  // one leaves stock alone.
  std::optional<double> gst_rate, stock;
};

// Answers the cleaned row or the reason it is refused. `seen` is shared by all rows of one import.
std::variant<CleanRow, std::string> check_row(const ImportRow& r, size_t index, std::unordered_set<std::string>& seen) {
  CleanRow c{.index = index, .name = collapse_ws(r.name)};
  if (c.name.empty()) return std::string("no product name");
  c.variant = collapse_ws(r.variant);
  // A NUL or other control byte would cut or garble the name on screens and receipts.
  for (const std::string* text : {&c.name, &c.variant})
    if (std::any_of(text->begin(), text->end(), [](char ch) { return (ch >= 0 && ch < 0x20) || ch == 0x7F; }))
      return std::string("name has a control character");
  // Zero passes: on an update it means "keep the stored price".
  if (r.price_paise < 0 || r.mrp_paise < 0 || r.purchase_price_paise < 0) return std::string("negative price");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (r.gst_rate && !(*r.gst_rate >= 0 && *r.gst_rate <= 40)) return std::string("GST rate must be 0 to 40%");
  // A barcode kept whole by a spreadsheet as ="8901..." arrives without the quote.
  c.barcode = std::string(sheet::strip_sheet_quote(trim_white_space(r.barcode)));
  // The first row with a barcode keeps it. A row refused by the tests above has not claimed its
  // barcode, so a later good row may still use it. Rows without a barcode are exempt.
  if (!c.barcode.empty() && !seen.insert(c.barcode).second) return std::string("same barcode twice in the file");
  c.category = collapse_ws(r.category);
  c.unit = std::string(trim_white_space(r.unit));
  c.hsn = std::string(trim_white_space(r.hsn));
  c.sku = std::string(trim_white_space(r.sku));
  c.price = r.price_paise;
  c.purchase = r.purchase_price_paise;
  // An MRP of 0 means none and stays 0; otherwise it is at least the price, so a price of 12000
  // paise with an MRP of 10000 gives 12000.
  c.mrp = r.mrp_paise == 0 ? 0 : std::max(r.mrp_paise, r.price_paise);
  c.gst_rate = r.gst_rate;
  if (r.stock) c.stock = round_stock(*r.stock);
  return c;
}

// The live items by name and variant as the database's lower() compares
// them (ASCII letters folded), kept up to date while the import writes.
class NameIndex {
 public:
  static std::string key(std::string_view name, std::string_view variant) {
    // The separator keeps "ab" with "c" apart from "a" with "bc". check_row refuses control
    // characters, so it cannot occur within a row's own name or variant.
    return ascii_upper(name) + '\x1F' + ascii_upper(variant);
  }
  Status load(sqlite3* conn) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, name, variant FROM items WHERE is_deleted = 0"));
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) return {};
      put(st.col_int(0), key(st.col_text(1), st.col_text(2)));
    }
  }
  // The lowest id with this name and variant.
  std::optional<int64_t> find(const std::string& k) const {
    auto it = ids_.find(k);
    // put() can leave an empty set behind when an item moves to another key, so finding the key is
    // not enough.
    if (it == ids_.end() || it->second.empty()) return std::nullopt;
    return *it->second.begin();
  }
  // Files the id under its current key and takes it off the old one. Without that, a row with the
  // old name would still match an item that has since been renamed.
  void put(int64_t id, std::string k) {
    auto old = key_of_.find(id);
    if (old != key_of_.end()) {
      if (old->second == k) return;
      ids_[old->second].erase(id);
    }
    ids_[k].insert(id);
    key_of_[id] = std::move(k);
  }

 private:
  // The sets are ordered, which is what makes the first element the lowest id. The second map runs
  // the other way, from id to key, so put() can find the old entry.
  std::map<std::string, std::set<int64_t>> ids_;
  std::map<int64_t, std::string> key_of_;
};

// Facts that hold for the whole import, read once. They include a single timestamp, so rows
// written by the same import share their updated_at.
struct ImportContext {
  std::string device_id;
  int64_t now = 0;
  bool variants = false;
  std::string default_unit;
};

// Keeps references to the transaction and the context, so both must outlive it. prepare() must
// succeed before any other method, since it loads the names and readies the statements that are
// reused for row after row.
class ImportWriter {
 public:
  ImportWriter(Tx& tx, const ImportContext& ctx) : tx_(tx), ctx_(ctx) {}

  Status prepare() {
    TV_CHECK(names_.load(tx_));
    // `barcode <> ''` lets the planner use the partial barcode index.
    TV_TRY(by_barcode_, Stmt::prepare(tx_, "SELECT id FROM items WHERE barcode = ?1 AND barcode <> '' "
                                           "AND is_deleted = 0 ORDER BY id LIMIT 1"));
    TV_TRY(insert_, Stmt::prepare(tx_,
                                  "INSERT INTO items (name, variant, category, barcode, unit, price_paise, mrp_paise, "
                                  "purchase_price_paise, gst_rate, hsn, loose, track_stock, stock, updated_at, "
                                  "device_id, sku) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                  "?14, ?15, ?16)"));
    // An empty text, a 0 amount or a missing rate keeps what is stored, so
    // a sheet without a column never blanks that field.
    TV_TRY(update_, Stmt::prepare(tx_,
                                  "UPDATE items SET name = ?1, "
                                  "variant = CASE WHEN ?2 = '' THEN variant ELSE ?2 END, "
                                  "category = CASE WHEN ?3 = '' THEN category ELSE ?3 END, "
                                  "barcode = CASE WHEN ?4 = '' THEN barcode ELSE ?4 END, "
                                  "unit = CASE WHEN ?5 = '' THEN unit ELSE ?5 END, "
                                  "price_paise = CASE WHEN ?6 = 0 THEN price_paise ELSE ?6 END, "
                                  "mrp_paise = CASE WHEN ?7 = 0 THEN mrp_paise ELSE ?7 END, "
                                  "purchase_price_paise = CASE WHEN ?8 = 0 THEN purchase_price_paise ELSE ?8 END, "
                                  "gst_rate = COALESCE(?9, gst_rate), "
                                  "hsn = CASE WHEN ?10 = '' THEN hsn ELSE ?10 END, "
                                  "sku = CASE WHEN ?11 = '' THEN sku ELSE ?11 END, "
                                  "is_synced = 0, updated_at = ?12 WHERE id = ?13 RETURNING name, variant, stock"));
    // A counted stock also switches tracking on, for an item that was not tracked before.
    TV_TRY(set_stock_, Stmt::prepare(tx_, "UPDATE items SET stock = ?1, track_stock = 1 WHERE id = ?2"));
    return {};
  }

  // The live item the row matches: by barcode first, then by name and variant.
  Result<std::optional<int64_t>> match(const CleanRow& r) {
    if (!r.barcode.empty()) {
      // A statement that has been stepped must be reset before new values can be bound. The other
      // reused statements are handled the same way.
      TV_CHECK(by_barcode_.reset());
      by_barcode_.bind(1, r.barcode);
      TV_TRY(bool row, by_barcode_.step());
      if (row) return std::optional<int64_t>(by_barcode_.col_int(0));
    }
    // Also reached when the row's barcode is unknown. An existing product can thus be found by
    // name and given its barcode by the update.
    return names_.find(NameIndex::key(r.name, r.variant));
  }

  // Inserts the row as a new item, with its opening stock movement, style and upload entry, and
  // answers the new id.
  Result<int64_t> add(const CleanRow& r) {
    const std::string unit = r.unit.empty() ? ctx_.default_unit : r.unit;
    std::string barcode = r.barcode;
    // With the variants module on, an item with a variant but no barcode gets a store barcode. The
    // search goes through the transaction, so it sees codes given to earlier rows.
    if (ctx_.variants && !r.variant.empty() && barcode.empty()) {
      TV_TRY(barcode, new_store_barcode(tx_));
    }
    const double stock = r.stock.value_or(0);
    TV_CHECK(insert_.reset());
    insert_.bind(1, r.name).bind(2, r.variant).bind(3, r.category).bind(4, barcode).bind(5, unit);
    // A missing GST rate is stored as -1 here, whereas update() binds it as null so that COALESCE
    // keeps the old rate.
    insert_.bind(6, r.price).bind(7, r.mrp).bind(8, r.purchase).bind(9, r.gst_rate.value_or(-1)).bind(10, r.hsn);
    // Giving a stock, even 0, turns tracking on; without one the item starts untracked at 0.
    insert_.bind(11, unit_is_fractional(unit)).bind(12, r.stock.has_value()).bind(13, stock).bind(14, ctx_.now);
    insert_.bind(15, ctx_.device_id).bind(16, r.sku);
    TV_CHECK(insert_.exec());
    // Must be read before the calls below, as any insert they make on this connection would change
    // the last row id.
    const int64_t id = sqlite3_last_insert_rowid(tx_);
    // From now on a later row with the same name and variant matches this item, and the import can
    // report it as a duplicate.
    names_.put(id, NameIndex::key(r.name, r.variant));
    // An opening stock of 0 changes nothing, so no movement is recorded for it.
    if (r.stock && stock != 0)
      TV_CHECK(record_stock_movement(
          tx_, StockMove{.item_id = id, .change = stock, .balance_after = stock, .reason = "RESTOCK", .note = "Import"}));
    TV_CHECK(finish_item(id, r.variant));
    return id;
  }

  // None when updated; else the reason the row is skipped.
  Result<std::optional<std::string>> update(int64_t id, const CleanRow& r) {
    // match() falls back to the name only when no live item has the barcode, so a holder found
    // here means a second live item shares the barcode by which this one was matched.
    TV_TRY(auto holder, barcode_holder(tx_, r.barcode, id));
    if (holder) return std::optional<std::string>("barcode belongs to " + *holder);
    TV_CHECK(update_.reset());
    update_.bind(1, r.name).bind(2, r.variant).bind(3, r.category).bind(4, r.barcode).bind(5, r.unit);
    update_.bind(6, r.price).bind(7, r.mrp).bind(8, r.purchase).bind(9, r.gst_rate).bind(10, r.hsn);
    update_.bind(11, r.sku).bind(12, ctx_.now).bind(13, id);
    // Stepped rather than just executed because RETURNING hands back the row as it now stands. No
    // row means the update hit nothing, which is treated as an error.
    TV_TRY(bool row, update_.step());
    if (!row) return sqlite_error(tx_);
    // The stored variant, which may differ from the row's: a blank cell keeps the old one. The
    // name index and the style filing need the text that is really in the table.
    const std::string variant = update_.col_text(1);
    names_.put(id, NameIndex::key(update_.col_text(0), variant));
    // The update does not touch stock, so this is still the quantity from before the import.
    const double stored = update_.col_double(2);
    TV_CHECK(update_.reset());
    // A count equal to the stored one within the tolerance writes nothing. Otherwise the movement
    // holds the difference: 10 in stock and 12.5 in the sheet records a change of 2.5 and a
    // balance of 12.5.
    if (r.stock && std::fabs(*r.stock - stored) >= kStockEpsilon) {
      TV_CHECK(set_stock_.reset());
      TV_CHECK(set_stock_.bind(1, *r.stock).bind(2, id).exec());
      TV_CHECK(record_stock_movement(tx_, StockMove{.item_id = id,
                                                    .change = *r.stock - stored,
                                                    .balance_after = *r.stock,
                                                    .reason = "MANUAL",
                                                    .note = "Import"}));
    }
    TV_CHECK(finish_item(id, variant));
    return std::optional<std::string>();
  }

 private:
  // Filing comes first because it still writes size, colour and style to the item; the edit is
  // queued once the row has its final state.
  Status finish_item(int64_t id, const std::string& variant) {
    if (ctx_.variants && !variant.empty()) TV_CHECK(file_item_under_style(tx_, id));
    return queue_item_edit(tx_, id);
  }

  Tx& tx_;
  const ImportContext& ctx_;
  NameIndex names_;
  Stmt by_barcode_, insert_, update_, set_stock_;
};

Result<ImportContext> import_context(sqlite3* conn) {
  ImportContext ctx{.now = platform::now_ms()};
  TV_TRY(ThisDevice device, this_device(conn));
  ctx.device_id = std::move(device.install_id);
  TV_TRY(ctx.variants, has_variants_module(conn));
  ctx.default_unit = "Pcs";
  if (ctx.variants) {
    TV_TRY(std::string kind, read_business_kind(conn));
    // Footwear shops count in pairs, but this is looked at only with the variants module on. The
    // default is used for new items without a unit; an update keeps the stored one.
    if (kind == "footwear") ctx.default_unit = "Pair";
  }
  return ctx;
}

// Written to the file as they stand, so a cell must not contain a comma or a quote. The first line
// is the header, and each line needs as many cells as it has.
constexpr std::array<std::string_view, 4> kItemsSample = {
    "Item Name,Variant,Sale Price,MRP,Purchase Price,Stock Quantity,Unit,Category,Barcode,GST %,HSN",
    "Maggi Noodles,70 g,14,15,12,50,Pcs,Grocery,8901058000017,18,1902",
    "Tata Salt,1 kg,28,28,24.5,20,Pack,Grocery,,0,",
    "Fortune Sunflower Oil,1 L,165,180,150,10,Ltr,Oil & Ghee,,5,1512"};

// Has design number, size and colour columns where the other sample has a single variant column,
// with one row for each size and colour.
constexpr std::array<std::string_view, 6> kSizesSample = {
    "Item Name,Design No,Size,Colour,Sale Price,MRP,Purchase Price,Stock Quantity,Category,Barcode,GST %,HSN",
    "Walking Shoes,WK-30,7,Black,1299,1599,640,4,Sports shoes,,5,6404",
    "Walking Shoes,WK-30,8,Black,1299,1599,640,6,Sports shoes,,5,6404",
    "Walking Shoes,WK-30,8,Navy,1299,1599,640,3,Sports shoes,,5,6404",
    "Cotton Kurti,KR-104,M,Teal,1499,1799,720,5,Kurtis,,5,6204",
    "Cotton Kurti,KR-104,L,Teal,1499,1799,720,4,Kurtis,,5,6204"};

}  // namespace

// Imports the rows in one transaction and answers the counts plus the skipped rows with their
// reasons. A refused row is not an error of the call; too many rows or a failing database is.
Result<ImportResult> import_product_rows(sqlite3* conn, const std::vector<ImportRow>& rows, bool update_existing) {
  if (rows.size() > kMaxImportRows) return AppError::invalid("at most 20,000 rows per import");

  // Every row is checked before the first write.
  std::vector<std::optional<std::string>> reasons(rows.size());
  // Keeps the order of the file, on which the "earlier row wins" rules below depend.
  std::vector<CleanRow> clean;
  clean.reserve(rows.size());
  std::unordered_set<std::string> seen_barcodes;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto checked = check_row(rows[i], i, seen_barcodes);
    if (auto* reason = std::get_if<std::string>(&checked)) reasons[i] = std::move(*reason);
    else clean.push_back(std::move(std::get<CleanRow>(checked)));
  }

  // Read before the transaction opens, so a failure here leaves nothing to undo.
  TV_TRY(ImportContext ctx, import_context(conn));
  ImportResult result;
  TV_TRY(Tx tx, Tx::begin(conn));
  ImportWriter writer(tx, ctx);
  TV_CHECK(writer.prepare());
  // The row each item of this import came from: a later row of the file
  // that falls on the same item would silently replace the earlier one.
  std::map<int64_t, uint64_t> row_of_item;
  for (const CleanRow& r : clean) {
    TV_TRY(std::optional<int64_t> match, writer.match(r));
    // Tested before update_existing, so a repeat within the file is named as such even when
    // updates are off. If row 5 added "Soap", a row 9 with "soap" and the same variant is skipped
    // as "same product as row 5".
    if (match && row_of_item.contains(*match)) {
      reasons[r.index] = "same product as row " + std::to_string(row_of_item[*match]);
    } else if (!match) {
      TV_TRY(int64_t id, writer.add(r));
      // Uses the row number that came with the data, not the position in the list, so messages
      // point at the line the user sees in the sheet.
      row_of_item[id] = rows[r.index].row;
      ++result.added;
    } else if (!update_existing) {
      reasons[r.index] = "already in products (left as it is)";
    } else {
      TV_TRY(std::optional<std::string> skipped, writer.update(*match, r));
      // A refused update does not claim the item, so a later row may still update it.
      if (skipped) {
        reasons[r.index] = std::move(*skipped);
      } else {
        row_of_item[*match] = rows[r.index].row;
        ++result.updated;
      }
    }
  }
  // Reasons were filed by position, so the skipped rows come out in file order whether a check or
  // the writer refused them.
  for (size_t i = 0; i < rows.size(); ++i)
    if (reasons[i]) result.skipped.push_back({static_cast<int64_t>(rows[i].row), std::move(*reasons[i])});

  // Put together by hand, which needs no escaping because the values are plain counts.
  const std::string detail = "{\"added\":" + std::to_string(result.added) +
                             ",\"skipped\":" + std::to_string(result.skipped.size()) +
                             ",\"updated\":" + std::to_string(result.updated) + "}";
  // Written in the same transaction as the items, so the audit row and the changes are kept or
  // dropped together. It is written even when no row was added or updated.
  TV_CHECK(audit_write(tx, AuditRow{.action = "item.import", .entity = "item", .detail_json = detail, .device = true}));
  TV_CHECK(tx.commit());
  return result;
}

Result<std::string> save_import_sample_file(const std::filesystem::path& folder, bool sizes) {
  TV_CHECK(platform::create_dirs(folder));
  std::string text = "\xEF\xBB\xBF";
  // A generic lambda, because the two samples are arrays of different lengths and so of different
  // types. Lines end in CR LF, the usual line end of CSV files.
  auto add_lines = [&](auto& lines) {
    for (std::string_view line : lines) text.append(line).append("\r\n");
  };
  if (sizes) add_lines(kSizesSample);
  else add_lines(kItemsSample);
  const std::string file = sizes ? "Tavrelon_Sizes_Sample.csv" : "Tavrelon_Items_Sample.csv";
  const auto path = folder / file;
  // The temporary file sits in the target folder, so moving it into place stays within one file
  // system. The name is fixed, so saving a sample again replaces the earlier copy.
  TV_CHECK(platform::write_file_atomic(path, folder / (file + ".tmp"), text));
  return path.string();
}

}  // namespace tv
