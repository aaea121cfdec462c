// Receipt-printer and label-printer settings and label jobs: `PrintSettings`,
// `LabelSettings`, `LabelJob` and its `LabelImage` (a 1-bit picture of label
// text). The readers test JSON kinds and presence and each number's range
// (ipc/range.h) only; the saving commands and `print_labels` test the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

struct PrintSettings {
  std::string printer;  // empty: none chosen
  uint32_t paper_mm = 0;
  std::string mode;  // "auto", "text" or "picture"
  bool auto_print = false;
  bool drawer_on_cash = false;
  uint32_t copies = 1;
  std::string language = "en";
  bool show_logo = false;
  bool show_qr = false;
  bool show_mrp = false;
  std::string footer_note;
  uint32_t exchange_days = 7;
  bool operator==(const PrintSettings&) const = default;
};

struct LabelSettings {
  std::string printer;
  std::string language;  // "tspl" or "zpl"
  std::string size;      // "50x25", "38x25" or "50x38"
  uint32_t columns = 0;
  uint32_t gap_mm = 0;
  bool show_shop = false;
  bool show_mrp = false;
  bool operator==(const LabelSettings&) const = default;
};

struct LabelImage {
  uint32_t width_bytes = 0;   // bytes per row, 8 dots each
  uint32_t height = 0;        // rows
  std::vector<uint8_t> data;  // rows in order; high bit leftmost, set is black
  bool operator==(const LabelImage&) const = default;
};

struct LabelJob {
  int64_t product_id = 0;
  uint32_t copies = 0;
  std::optional<LabelImage> text_image;  // none: the printer's own font
  bool operator==(const LabelJob&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<PrintSettings> {
  static constexpr std::string_view name = "PrintSettings";
  static constexpr auto fields = std::tuple{
      req("printer", &PrintSettings::printer),       req("paperMm", &PrintSettings::paper_mm, kCount),
      req("mode", &PrintSettings::mode),             req("autoPrint", &PrintSettings::auto_print),
      req("drawerOnCash", &PrintSettings::drawer_on_cash), def("copies", &PrintSettings::copies, kCount),
      def("language", &PrintSettings::language),     def("showLogo", &PrintSettings::show_logo),
      def("showQr", &PrintSettings::show_qr),        def("showMrp", &PrintSettings::show_mrp),
      def("footerNote", &PrintSettings::footer_note), def("exchangeDays", &PrintSettings::exchange_days, kDays)};
};

template <>
struct Record<LabelSettings> {
  static constexpr std::string_view name = "LabelSettings";
  static constexpr auto fields = std::tuple{
      req("printer", &LabelSettings::printer), req("language", &LabelSettings::language),
      req("size", &LabelSettings::size),       req("columns", &LabelSettings::columns, kCount),
      req("gapMm", &LabelSettings::gap_mm, kCount),    req("showShop", &LabelSettings::show_shop),
      req("showMrp", &LabelSettings::show_mrp)};
};

template <>
struct Record<LabelImage> {
  static constexpr std::string_view name = "LabelImage";
  static constexpr auto fields = std::tuple{req("widthBytes", &LabelImage::width_bytes),
                                            req("height", &LabelImage::height), req("data", &LabelImage::data)};
};

template <>
struct Record<LabelJob> {
  static constexpr std::string_view name = "LabelJob";
  static constexpr auto fields = std::tuple{req("productId", &LabelJob::product_id), req("copies", &LabelJob::copies, kCount),
                                            def("textImage", &LabelJob::text_image)};
};

}  // namespace tv::ipc
