// Records of the catalog and stock commands: `ProductForm`, `ProductFilter`,
// `StockChange`, `ImportRow`, `StyleForm` and `GridQty`. Money in paise;
// quantities and percentages are floats. The readers test JSON kinds and
// presence and each number's range (ipc/range.h) only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

// Carries the input for editing products, listing them, changing stock, importing sheet rows and
// editing styles, as plain structs with one `Record` table each. A table ties every JSON key to a
// member and some numbers to a range, and none of these records contains another. `std::optional`
// marks values whose absence differs from zero: no GST rate is not a rate of 0, and an import row
// without stock is not a row with stock 0. Words such as the stock mode are kept as sent, so the
// commands must test them.
struct ProductForm {
  std::optional<int64_t> id;  // none: a new product
  std::string name;
  std::string variant;
  std::string category;
  std::string barcode;
  std::string sku;
  std::string unit;
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  int64_t purchase_price_paise = 0;
  std::optional<double> gst_rate;  // none: no rate set
  std::string hsn;
  bool loose = false;
  bool track_stock = false;
  // The key is required even when `id` is set, so an edit has to send a number here too.
  double stock = 0;  // opening stock of a new product
  double min_stock_alert = 0;
  double discount = 0;
  bool quick_item = false;
  std::string size;
  std::string color;
  std::string brand;
  std::string season;
  bool operator==(const ProductForm&) const = default;
};

// `offset` and `limit` cut the list into pages: with a limit of 50, the third page starts at
// offset 100. The initial limit of 0 matters only to filters built in C++, since both keys are
// required in JSON.
struct ProductFilter {
  std::string query;
  std::string category;
  bool low_stock = false;
  int64_t offset = 0;
  int64_t limit = 0;
  std::string sort;
  bool operator==(const ProductFilter&) const = default;
};

// `mode` decides how `qty` is taken: with 10 in stock, "ADD" 3 makes 13 and "SET" 3 makes 3.
struct StockChange {
  int64_t product_id = 0;
  std::string mode;  // "ADD" or "SET"
  double qty = 0;
  std::string note;
  bool operator==(const StockChange&) const = default;
};

// Has no id, unlike `ProductForm`, so the row itself does not say whether it is a new product or a
// known one.
struct ImportRow {
  // Need not match the row's index in a list. It is unsigned, so taking 1 from 0 wraps to a huge
  // number instead of giving -1.
  uint64_t row = 0;  // the sheet's row number
  std::string name;
  std::string variant;
  std::string category;
  std::string barcode;
  std::string unit;
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  int64_t purchase_price_paise = 0;
  std::optional<double> gst_rate;
  std::string hsn;
  std::optional<double> stock;  // none: the sheet gives no stock
  std::string sku;
  bool operator==(const ImportRow&) const = default;
};

// Sizes and colors are two separate lists, so 3 sizes and 2 colors allow 6 combinations. Both keep
// the order and repeats they were sent with, and comparison counts these: S, M differs from M, S.
struct StyleForm {
  std::optional<int64_t> id;  // none: a new style
  std::string name;
  std::string design_no;
  std::string brand;
  std::string category;
  std::string season;
  std::vector<std::string> sizes;
  std::vector<std::string> colors;
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  int64_t purchase_price_paise = 0;
  std::optional<double> gst_rate;
  std::string hsn;
  bool operator==(const StyleForm&) const = default;
};

// The id is that of a product and not of a style, so one entry speaks for a single variant.
struct GridQty {
  int64_t item_id = 0;  // one variant product of the style
  double qty = 0;
  bool operator==(const GridQty&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<ProductForm> {
  static constexpr std::string_view name = "ProductForm";
  // The key strings are the contract with the sender: a C++ member can be renamed freely, but a
  // changed key no longer matches what is sent. `size`, `color`, `brand` and `season` may be left
  // out and then stay empty.
  static constexpr auto fields = std::tuple{
      opt("id", &ProductForm::id),
      req("name", &ProductForm::name),
      req("variant", &ProductForm::variant),
      req("category", &ProductForm::category),
      req("barcode", &ProductForm::barcode),
      req("sku", &ProductForm::sku),
      req("unit", &ProductForm::unit),
      req("pricePaise", &ProductForm::price_paise, kAmount),
      req("mrpPaise", &ProductForm::mrp_paise, kAmount),
      req("purchasePricePaise", &ProductForm::purchase_price_paise, kAmount),
      opt("gstRate", &ProductForm::gst_rate, kPercent),
      req("hsn", &ProductForm::hsn),
      req("loose", &ProductForm::loose),
      req("trackStock", &ProductForm::track_stock),
      req("stock", &ProductForm::stock, kQuantity),
      req("minStockAlert", &ProductForm::min_stock_alert, kQuantity),
      req("discount", &ProductForm::discount, kAmount),
      req("quickItem", &ProductForm::quick_item),
      def("size", &ProductForm::size),
      def("color", &ProductForm::color),
      def("brand", &ProductForm::brand),
      def("season", &ProductForm::season)};
};

template <>
struct Record<ProductFilter> {
  static constexpr std::string_view name = "ProductFilter";
  static constexpr auto fields = std::tuple{
      req("query", &ProductFilter::query),   req("category", &ProductFilter::category),
      req("lowStock", &ProductFilter::low_stock), req("offset", &ProductFilter::offset, kCount),
      req("limit", &ProductFilter::limit, kCount),   def("sort", &ProductFilter::sort)};
};

template <>
struct Record<StockChange> {
  static constexpr std::string_view name = "StockChange";
  // One range serves both modes, because a range is attached to a single key and cannot depend on
  // `mode`.
  static constexpr auto fields = std::tuple{req("productId", &StockChange::product_id), req("mode", &StockChange::mode),
                                            req("qty", &StockChange::qty, kStockChangeQty), req("note", &StockChange::note)};
};

template <>
struct Record<ImportRow> {
  static constexpr std::string_view name = "ImportRow";
  // Apart from `gstRate`, `stock` and `sku`, each row must carry every key, with empty text where
  // the sheet has none.
  static constexpr auto fields = std::tuple{
      req("row", &ImportRow::row),
      req("name", &ImportRow::name),
      req("variant", &ImportRow::variant),
      req("category", &ImportRow::category),
      req("barcode", &ImportRow::barcode),
      req("unit", &ImportRow::unit),
      req("pricePaise", &ImportRow::price_paise, kAmount),
      req("mrpPaise", &ImportRow::mrp_paise, kAmount),
      req("purchasePricePaise", &ImportRow::purchase_price_paise, kAmount),
      opt("gstRate", &ImportRow::gst_rate, kPercent),
      req("hsn", &ImportRow::hsn),
      opt("stock", &ImportRow::stock, kQuantity),
      def("sku", &ImportRow::sku)};
};

template <>
struct Record<StyleForm> {
  static constexpr std::string_view name = "StyleForm";
  // `sizes` and `colors` must both be sent; a style without colors sends an empty list.
  static constexpr auto fields = std::tuple{
      opt("id", &StyleForm::id),
      req("name", &StyleForm::name),
      req("designNo", &StyleForm::design_no),
      req("brand", &StyleForm::brand),
      req("category", &StyleForm::category),
      req("season", &StyleForm::season),
      req("sizes", &StyleForm::sizes),
      req("colors", &StyleForm::colors),
      req("pricePaise", &StyleForm::price_paise, kAmount),
      req("mrpPaise", &StyleForm::mrp_paise, kAmount),
      req("purchasePricePaise", &StyleForm::purchase_price_paise, kAmount),
      opt("gstRate", &StyleForm::gst_rate, kPercent),
      req("hsn", &StyleForm::hsn)};
};

template <>
struct Record<GridQty> {
  static constexpr std::string_view name = "GridQty";
  // `qty` is a double but takes the `kPieces` range, not the `kQuantity` range of product stock.
  static constexpr auto fields = std::tuple{req("itemId", &GridQty::item_id), req("qty", &GridQty::qty, kPieces)};
};

}  // namespace tv::ipc
