/*
 * Lists the printers in the order the user should see them and passes raw jobs to the platform
 * spooler, with a blank-name check in front for receipts.
 */
#include "printing/spooler.h"

#include <algorithm>
#include <string>

#include "platform/spooler.h"
#include "printing/settings.h"

namespace tv {

Result<PrinterList> list_printers_sorted() {
  auto sp = platform::spooler();
  auto listed = sp->printers();
  // This test must come before TV_TRY, which would return the missing service as an error; other
  // failures still go that way.
  if (!listed && platform::no_printing_service(listed.error())) return PrinterList{.service = false};
  TV_TRY(auto names, std::move(listed));
  PrinterList list;
  auto& out = list.printers;
  if (names.empty()) return list;
  const std::string def = sp->default_printer();
  for (auto& n : names) out.push_back({std::move(n), false});
  // An empty default name marks no printer, not even one whose own name is empty.
  for (auto& p : out) p.is_default = !def.empty() && p.name == def;
  std::stable_sort(out.begin(), out.end(), [](const PrinterInfo& a, const PrinterInfo& b) {
    if (a.is_default != b.is_default) return a.is_default;
    return a.name < b.name;
  });
  return list;
}

Status print_raw(std::string_view printer, std::span<const uint8_t> bytes) {
  return platform::spooler()->print_raw(printer, bytes);
}

Status print_to_receipt_printer(std::string_view printer, std::span<const uint8_t> bytes) {
  if (no_printer(printer)) return AppError::invalid("choose a receipt printer in Settings first");
  return print_raw(printer, bytes);
}

}  // namespace tv
