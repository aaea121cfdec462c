// Result records of the catalogue: items as the billing screen uses them,
// the product list, spreadsheet imports, and styles with their variants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/args_catalog.h"
#include "ipc/record.h"

namespace tv {

// Written after `apply_running_sales` has had its say on the discount.
struct CatalogItem {
  // The item's own id; style_id below is a separate, optional one.
  int64_t id = 0;
  std::string name;
  std::string variant;
  std::string category;
  std::string barcode;
  // Prices are whole paise, so 4999 stands for 49.99 rupees.
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  // A value of 0 is a real rate of zero and must not be used to mean none, or the shop's default
  // rate would not apply.
  std::optional<double> gst_rate;  // none: the shop's default rate
  std::string unit;
  bool loose = false;
  // A double, so that stock of loose goods can be a fraction such as 2.5.
  double stock = 0;
  bool track_stock = false;
  // The number means nothing without discount_type beside it, so the two must be set and read
  // together.
  double discount = 0;
  std::string discount_type;
  bool favourite = false;
  // Has no value for an item that belongs to no style.
  std::optional<int64_t> style_id;
  std::string size;
  std::string color;
  std::string brand;
  // For a sale named Summer at 20 percent the text is "Summer 20%". It is made for display, and
  // the discount itself travels in the two discount members.
  std::string sale;  // "<name> <pct>%" of the season sale applied, or empty
  // No value and a quantity of 0 are different answers, so test for a value before using it.
  std::optional<double> scan_qty;
};

// Answer of `quick_items`.
struct QuickItems {
  // Full CatalogItem records, so a quick item has the same keys as any other item sent to the
  // billing screen.
  std::vector<CatalogItem> items;
  int64_t total = 0;
};

// One row of the product list. It leaves out the tax rate, discount and style members of
// CatalogItem and adds the stock alert level and the quick item flag.
struct ProductRow {
  int64_t id = 0;
  std::string name;
  std::string variant;
  std::string category;
  std::string barcode;
  std::string unit;
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  double stock = 0;
  // A double like stock, so the two can be compared without conversion.
  double min_stock_alert = 0;
  bool track_stock = false;
  bool loose = false;
  bool quick_item = false;
};

// The rows with two counts kept beside them. Neither count is worked out from rows here, so the
// code that fills the page has to supply both.
struct ProductPage {
  std::vector<ProductRow> rows;
  int64_t total = 0;
  int64_t low_stock_count = 0;
};

// One spreadsheet row that was not imported, with the reason as text.
struct ImportSkip {
  int64_t row = 0;
  std::string reason;
};

// Outcome of an import. The number of rows left out is the size of skipped: an import that adds
// 40, updates 5 and leaves out two rows holds 40, 5 and two entries.
struct ImportResult {
  uint64_t added = 0;
  uint64_t updated = 0;
  std::vector<ImportSkip> skipped;
};

// Answer of `read_sheet`.
// A cell of `SheetData::rows`: the row's index there and the column's.
struct SheetCellRef {
  // Both indexes count from 0, so row 2 and col 0 mean rows[2][0], the first cell of the third row
  // held.
  uint64_t row = 0;
  uint64_t col = 0;
};

struct SheetData {
  std::string sheet;
  std::vector<std::string> headers;
  // Cells are text whatever their type in the sheet, so numbers have to be parsed by the reader.
  std::vector<std::vector<std::string>> rows;  // at most the first 20,000
  // Can be larger than rows.size() because rows is capped: with 25,000 rows in the sheet, rows
  // stops at 20,000. Compare the two to tell whether the data was cut.
  uint64_t total_rows = 0;
  // Formula cells the file saved without their results (a sheet written by
  // a program, not opened in an office program): read as empty.
  std::vector<SheetCellRef> unvalued_cells;
};

// One item of a style, told apart from the others by size and color; item_id is the item's id, not
// the style's.
struct StyleVariant {
  int64_t item_id = 0;
  std::string size;
  std::string color;
  std::string barcode;
  double stock = 0;
};

// Answer of `get_style` and `save_style`: the style and its live items in
// item row id order.
struct StyleDetail {
  StyleForm style;
  std::vector<StyleVariant> variants;
};

// One style in a list, with its variants reduced to a count and a stock figure. StyleDetail
// carries the variants themselves.
struct StyleRow {
  int64_t id = 0;
  std::string name;
  std::string design_no;
  std::string brand;
  std::string category;
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  int64_t variant_count = 0;
  double stock = 0;
};


}  // namespace tv

namespace tv::ipc {

// The specialisations stand in tv::ipc because the Record template belongs to that namespace,
// while the structs live in tv. Each list pairs a JSON key with a pointer to a member, so a
// removed member fails to compile but a forgotten new one does not. Optional members are listed
// with opt, the others with req.
template <>
struct Record<CatalogItem> {
  static constexpr std::string_view name = "CatalogItem";
  static constexpr auto fields = std::tuple{
      req("id", &CatalogItem::id),
      req("name", &CatalogItem::name),
      req("variant", &CatalogItem::variant),
      req("category", &CatalogItem::category),
      req("barcode", &CatalogItem::barcode),
      req("pricePaise", &CatalogItem::price_paise),
      req("mrpPaise", &CatalogItem::mrp_paise),
      opt("gstRate", &CatalogItem::gst_rate),
      req("unit", &CatalogItem::unit),
      req("loose", &CatalogItem::loose),
      req("stock", &CatalogItem::stock),
      req("trackStock", &CatalogItem::track_stock),
      req("discount", &CatalogItem::discount),
      req("discountType", &CatalogItem::discount_type),
      req("favourite", &CatalogItem::favourite),
      opt("styleId", &CatalogItem::style_id),
      req("size", &CatalogItem::size),
      req("color", &CatalogItem::color),
      req("brand", &CatalogItem::brand),
      req("sale", &CatalogItem::sale),
      opt("scanQty", &CatalogItem::scan_qty)};
};

template <>
struct Record<QuickItems> {
  static constexpr std::string_view name = "QuickItems";
  static constexpr auto fields = std::tuple{
      req("items", &QuickItems::items),
      req("total", &QuickItems::total)};
};

// The same keys and order as to_json for ProductRow in result_catalog.cpp, so change the two
// together.
template <>
struct Record<ProductRow> {
  static constexpr std::string_view name = "ProductRow";
  static constexpr auto fields = std::tuple{
      req("id", &ProductRow::id),
      req("name", &ProductRow::name),
      req("variant", &ProductRow::variant),
      req("category", &ProductRow::category),
      req("barcode", &ProductRow::barcode),
      req("unit", &ProductRow::unit),
      req("pricePaise", &ProductRow::price_paise),
      req("mrpPaise", &ProductRow::mrp_paise),
      req("stock", &ProductRow::stock),
      req("minStockAlert", &ProductRow::min_stock_alert),
      req("trackStock", &ProductRow::track_stock),
      req("loose", &ProductRow::loose),
      req("quickItem", &ProductRow::quick_item)};
};

template <>
struct Record<ProductPage> {
  static constexpr std::string_view name = "ProductPage";
  static constexpr auto fields = std::tuple{
      req("rows", &ProductPage::rows),
      req("total", &ProductPage::total),
      req("lowStockCount", &ProductPage::low_stock_count)};
};

template <>
struct Record<ImportSkip> {
  static constexpr std::string_view name = "ImportSkip";
  static constexpr auto fields = std::tuple{
      req("row", &ImportSkip::row),
      req("reason", &ImportSkip::reason)};
};

template <>
struct Record<ImportResult> {
  static constexpr std::string_view name = "ImportResult";
  static constexpr auto fields = std::tuple{
      req("added", &ImportResult::added),
      req("updated", &ImportResult::updated),
      req("skipped", &ImportResult::skipped)};
};

// SheetData lists its unvalued cells as records of this shape.
template <>
struct Record<SheetCellRef> {
  static constexpr std::string_view name = "SheetCellRef";
  static constexpr auto fields = std::tuple{
      req("row", &SheetCellRef::row),
      req("col", &SheetCellRef::col)};
};

template <>
struct Record<SheetData> {
  static constexpr std::string_view name = "SheetData";
  static constexpr auto fields = std::tuple{
      req("sheet", &SheetData::sheet),
      req("headers", &SheetData::headers),
      req("rows", &SheetData::rows),
      req("totalRows", &SheetData::total_rows),
      req("unvaluedCells", &SheetData::unvalued_cells)};
};

template <>
struct Record<StyleVariant> {
  static constexpr std::string_view name = "StyleVariant";
  static constexpr auto fields = std::tuple{
      req("itemId", &StyleVariant::item_id),
      req("size", &StyleVariant::size),
      req("color", &StyleVariant::color),
      req("barcode", &StyleVariant::barcode),
      req("stock", &StyleVariant::stock)};
};

// The style is nested under its own key, so its fields do not mix with those of the variants.
template <>
struct Record<StyleDetail> {
  static constexpr std::string_view name = "StyleDetail";
  static constexpr auto fields = std::tuple{
      req("style", &StyleDetail::style),
      req("variants", &StyleDetail::variants)};
};

// The keys size, color and barcode are absent because they belong to single variants.
template <>
struct Record<StyleRow> {
  static constexpr std::string_view name = "StyleRow";
  static constexpr auto fields = std::tuple{
      req("id", &StyleRow::id),
      req("name", &StyleRow::name),
      req("designNo", &StyleRow::design_no),
      req("brand", &StyleRow::brand),
      req("category", &StyleRow::category),
      req("pricePaise", &StyleRow::price_paise),
      req("mrpPaise", &StyleRow::mrp_paise),
      req("variantCount", &StyleRow::variant_count),
      req("stock", &StyleRow::stock)};
};

}  // namespace tv::ipc
