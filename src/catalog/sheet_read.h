// The spreadsheet reader: the bytes of a file the user picked on the import
// screen become a table of texts, one header row and the data rows under it.
// It knows nothing of products and touches neither the database nor the
// disk; it keeps no state and may run on any thread, several at once.
//
// Files named *.csv or *.txt are read as delimited text; every other name is
// a workbook whose format (xls, xlsx or xlsm, xlsb, ods) is told by its
// content. Every failure is an Invalid error with a text for the user.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "ipc/result_catalog.h"

namespace tv {

// At most 15 MiB of input; at most 20,000 data rows answered, with
// `totalRows` counting them all.
Result<SheetData> sheet_read_rows(std::span<const uint8_t> bytes, std::string_view file_name);

}  // namespace tv
