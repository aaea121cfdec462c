// Result records of the catalogue: items as the billing screen uses them,
// the product list, spreadsheet imports, and styles with their variants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/writer.h"

namespace tv::ipc {

// Written after `apply_running_sales` has had its say on the discount.
struct CatalogItem {
  int64_t id = 0;
  std::string name;
  std::string variant;
  std::string category;
  std::string barcode;
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  std::optional<double> gst_rate;  // none: the shop's default rate
  std::string unit;
  bool loose = false;
  double stock = 0;
  bool track_stock = false;
  double discount = 0;
  std::string discount_type;
  bool favourite = false;
  std::optional<int64_t> style_id;
  std::string size;
  std::string color;
  std::string brand;
  std::string sale;  // "<name> <pct>%" of the season sale applied, or empty
  std::optional<double> scan_qty;
};

// Answer of `quick_items`.
struct QuickItems {
  std::vector<CatalogItem> items;
  int64_t total = 0;
};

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
  double min_stock_alert = 0;
  bool track_stock = false;
  bool loose = false;
  bool quick_item = false;
};

struct ProductPage {
  std::vector<ProductRow> rows;
  int64_t total = 0;
  int64_t low_stock_count = 0;
};

struct ImportSkip {
  int64_t row = 0;
  std::string reason;
};

struct ImportResult {
  uint64_t added = 0;
  uint64_t updated = 0;
  std::vector<ImportSkip> skipped;
};

// Answer of `read_sheet`.
struct SheetData {
  std::string sheet;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // at most the first 20,000
  uint64_t total_rows = 0;
};

struct StyleVariant {
  int64_t item_id = 0;
  std::string size;
  std::string color;
  std::string barcode;
  double stock = 0;
};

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

void to_json(ojson& j, const CatalogItem& i);
void to_json(ojson& j, const QuickItems& q);
void to_json(ojson& j, const ProductRow& r);
void to_json(ojson& j, const ProductPage& p);
void to_json(ojson& j, const ImportSkip& s);
void to_json(ojson& j, const ImportResult& r);
void to_json(ojson& j, const SheetData& s);
void to_json(ojson& j, const StyleVariant& v);
void to_json(ojson& j, const StyleRow& r);

}  // namespace tv::ipc
