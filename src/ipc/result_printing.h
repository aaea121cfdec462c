// Result records of printing: the printer list, one entry of it and the
// outcome of a label print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

struct PrinterInfo {
  std::string name;
  bool is_default = false;  // the name equals the default printer's, byte for byte
  bool operator==(const PrinterInfo&) const = default;
};

// No printing service on this PC is a state of the list, not a failure:
// `service` false and no printers.
struct PrinterList {
  bool service = true;
  std::vector<PrinterInfo> printers;
  bool operator==(const PrinterList&) const = default;
};

struct LabelPrintResult {
  uint32_t labels = 0;   // labels sent
  uint32_t skipped = 0;  // jobs left out: the item is gone or has no barcode
  bool operator==(const LabelPrintResult&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<PrinterInfo> {
  static constexpr std::string_view name = "PrinterInfo";
  static constexpr auto fields =
      std::tuple{req("name", &PrinterInfo::name), req("isDefault", &PrinterInfo::is_default)};
};

template <>
struct Record<PrinterList> {
  static constexpr std::string_view name = "PrinterList";
  static constexpr auto fields =
      std::tuple{req("service", &PrinterList::service), req("printers", &PrinterList::printers)};
};

template <>
struct Record<LabelPrintResult> {
  static constexpr std::string_view name = "LabelPrintResult";
  static constexpr auto fields =
      std::tuple{req("labels", &LabelPrintResult::labels), req("skipped", &LabelPrintResult::skipped)};
};

}  // namespace tv::ipc
