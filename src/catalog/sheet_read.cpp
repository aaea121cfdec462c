/*
 * Turns a picked file's bytes into one table by choosing a format reader and letting it fill a
 * shared TableBuilder. Size limits come first, then the file name decides between text and
 * workbook, and a workbook's leading bytes or zip parts pick its reader. That reader returns the
 * sheet name, which finish() takes along with the collected rows.
 */
#include "catalog/sheet_read.h"

#include <array>

#include "base/text.h"
#include "catalog/sheet_formats.h"

namespace tv {

namespace sheet {

Result<std::string> first_sheet_with_cells(ZipBook& zip, const SheetParts& sheets, const PartScan& scan,
                                           TableBuilder& out) {
  for (const auto& [name, part] : sheets) {
    if (part.empty() || !zip.has(part)) continue;
    auto bytes = zip.read(part, kMaxPartBytes);
    if (!bytes) {
      // Only kUnreadable moves on to the next sheet; another error, such as kTooMuch, ends the
      // import instead of quietly answering a later sheet.
      if (passes_over(bytes.error())) continue;
      return bytes.error();
    }
    auto read = read_range([&](const CellFn& cell) { return scan(*bytes, cell); }, out);
    if (!read) {
      if (passes_over(read.error())) continue;
      return read.error();
    }
    // False means the range was read but held no cell, so the loop goes on.
    if (*read) return name;
  }
  return AppError::invalid(kNoData);
}

namespace {

constexpr std::array<uint8_t, 8> kOle2Magic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool text_name(std::string_view name) {
  std::string lower = to_lower(name);
  return lower.size() >= 4 && (lower.ends_with(".csv") || lower.ends_with(".txt"));
}

Result<std::string> read_workbook(std::span<const uint8_t> bytes, TableBuilder& out) {
  // The size test keeps std::equal from reading past a file shorter than 8 bytes.
  if (bytes.size() >= kOle2Magic.size() && std::equal(kOle2Magic.begin(), kOle2Magic.end(), bytes.begin()))
    return read_xls(bytes, out);
  auto zip = ZipBook::open(bytes);
  if (!zip) return unreadable();
  if (zip->has("xl/workbook.xml")) return read_xlsx(*zip, out);
  if (zip->has("xl/workbook.bin")) return read_xlsb(*zip, out);
  if (zip->has("content.xml")) {
    // An OpenDocument file without its mimetype part is tried as a sheet too.
    if (!zip->has("mimetype")) return read_ods(*zip, out);
    // A mimetype that fails to read or names another document kind falls through to unreadable().
    auto mime = zip->read("mimetype", 256);
    if (mime && trim_white_space(*mime) == "application/vnd.oasis.opendocument.spreadsheet")
      return read_ods(*zip, out);
  }
  return unreadable();
}

}  // namespace
}  // namespace sheet

Result<SheetData> sheet_read_rows(std::span<const uint8_t> bytes, std::string_view file_name) {
  using namespace sheet;
  if (bytes.empty()) return AppError::invalid(kFileEmpty);
  if (bytes.size() > kMaxFileBytes) return AppError::invalid(kFileTooBig);
  TableBuilder table;
  // The name outranks the content: "Stock.CSV" is read as text even if it holds a workbook, while
  // "stock.csv.xlsx" goes to read_workbook.
  if (text_name(file_name)) {
    TV_CHECK(read_text_rows(bytes, table));
    return std::move(table).finish("CSV");
  }
  TV_TRY(std::string sheet_name, read_workbook(bytes, table));
  return std::move(table).finish(std::move(sheet_name));
}

}  // namespace tv
