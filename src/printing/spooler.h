// The printers as the core offers them, and the one way bytes leave for a
// printer: `print_raw` through the process spooler (platform/spooler.h).
// None of these may be called with `Db` locked: a slow printer would hold up
// every other command.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ipc/result_printing.h"

namespace tv {

// Default printer first, then by name in byte order; equal entries keep the
// spooler's order. A PC without a printing service gets `service` false.
Result<PrinterList> list_printers_sorted();

// One raw job; the name goes to the spooler exactly as given.
Status print_raw(std::string_view printer, std::span<const uint8_t> bytes);

// "choose a receipt printer in Settings first" when the name is blank, else
// print_raw with the name as stored.
Status print_to_receipt_printer(std::string_view printer, std::span<const uint8_t> bytes);

}  // namespace tv
