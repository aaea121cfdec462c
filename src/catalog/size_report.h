// The size report: for a period, every style (and every unstyled item with
// a size or colour, grouped by name) with its stock and quantity sold, one
// cell per variant item. Read-only; call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/record.h"

namespace tv {

struct SizeReportCell {
  int64_t product_id = 0;
  std::string size;
  std::string color;
  double stock = 0;  // 0 for an item that does not count stock
  double sold = 0;   // net of returns
};

struct SizeReportStyle {
  std::optional<int64_t> style_id;  // none: items without a style, grouped by name
  std::string name;
  std::string design_no;
  double stock = 0;
  double sold = 0;
  std::vector<SizeReportCell> cells;  // item id order
};

// Bills from `from_ms` (included) to `to_ms` (excluded); groups by sold,
// then stock, both descending, ties in order of their first item.
Result<std::vector<SizeReportStyle>> size_report_rows(sqlite3* conn, int64_t from_ms, int64_t to_ms);

}  // namespace tv

namespace tv::ipc {
template <>
struct Record<SizeReportCell> {
  static constexpr std::string_view name = "SizeReportCell";
  static constexpr auto fields =
      std::tuple{req("productId", &SizeReportCell::product_id), req("size", &SizeReportCell::size),
                 req("color", &SizeReportCell::color), req("stock", &SizeReportCell::stock),
                 req("sold", &SizeReportCell::sold)};
};
template <>
struct Record<SizeReportStyle> {
  static constexpr std::string_view name = "SizeReportStyle";
  static constexpr auto fields =
      std::tuple{opt("styleId", &SizeReportStyle::style_id), req("name", &SizeReportStyle::name),
                 req("designNo", &SizeReportStyle::design_no), req("stock", &SizeReportStyle::stock),
                 req("sold", &SizeReportStyle::sold), req("cells", &SizeReportStyle::cells)};
};
}  // namespace tv::ipc
