// Inside the spreadsheet reader: the limits every format obeys, the texts of
// its refusals, the turning of cell values into text, and the table builder
// that finds the header row and keeps the data rows under it.
//
// Every format reader feeds rows to a TableBuilder in file order, so a file
// is never held as a whole grid: only the first kMaxDataRows data rows are
// kept, the rest are counted. Pure code: no database, no disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ipc/result_catalog.h"

namespace tv::sheet {

inline constexpr size_t kMaxFileBytes = 15'728'640;
inline constexpr size_t kMaxDataRows = 20'000;

// Bounds on what a small file may unfold into (a zip bomb, a repeated ODS
// row, a range stretched to the last column), so a hostile file is refused
// in bounded memory and time.
inline constexpr uint32_t kMaxRangeRows = 1'048'576;
inline constexpr uint32_t kMaxRangeCols = 16'384;
inline constexpr uint64_t kMaxScanCells = 10'000'000;  // cells with a value in the sheet read
inline constexpr uint64_t kMaxKeptCells = 2'000'000;   // header width times kept rows
inline constexpr uint64_t kMaxKeptBytes = 64u << 20;   // text of the kept cells
inline constexpr uint64_t kMaxRangeArea = 64'000'000;  // rows times columns of the used range
inline constexpr size_t kMaxCellBytes = 1u << 20;      // text of one cell
inline constexpr size_t kMaxXmlDepth = 100;
inline constexpr size_t kMaxPartBytes = 64u << 20;       // one unzipped sheet or string table
inline constexpr size_t kMaxSmallPartBytes = 4u << 20;   // workbook lists and relations
inline constexpr size_t kMaxUnzippedBytes = 128u << 20;  // all parts of one file together

inline constexpr const char* kFileEmpty = "the file is empty";
inline constexpr const char* kFileTooBig = "the file is too big (max 15 MB)";
inline constexpr const char* kUnreadable = "this file can't be read; save it as .xlsx or .csv";
inline constexpr const char* kNoData = "the file has no data";
inline constexpr const char* kBrokenCsv = "the CSV file is broken";
inline constexpr const char* kNoTable = "no table found in the file";
inline constexpr const char* kTooMuch = "the sheet is too big to read; split it into smaller files";

inline AppError unreadable() { return AppError::invalid(kUnreadable); }
inline AppError too_much() { return AppError::invalid(kTooMuch); }

// A number as text: a whole value below 10^15 in magnitude as its digits,
// any other as the shortest decimal that reads back the same, never with an
// exponent.
std::string number_text(double v);
// A number kept as text in a file (xlsx, ods); text that is no number stays.
std::string number_text(std::string_view stored);
// "#N/A" and its kin for an Excel error code; "#N/A" for an unknown code.
std::string error_text(uint8_t code);

// The text a spreadsheet shows for `="digits"` or `=digits`, the forms that
// keep a long number whole; any other text unchanged.
std::string_view strip_sheet_quote(std::string_view s);

// The number of an RK value (xls and xlsb): a 30-bit integer or the high
// bits of a double, divided by 100 when its flag says so.
double rk_number(uint32_t rk);

// Little-endian fields; the caller has checked that they fit.
inline uint16_t le16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }
inline uint32_t le32(std::span<const uint8_t> d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
double le_f64(std::span<const uint8_t> d, size_t at);

// Appends UTF-16LE code units as UTF-8; an unpaired surrogate becomes U+FFFD.
void append_utf16le(std::string& out, std::span<const uint8_t> bytes);

// The text a reader passes for a formula cell saved without its result.
// Told apart by its address, so no text in a file can stand for it.
inline constexpr char kNoStoredValue[] = "";
inline bool is_no_stored_value(std::string_view text) { return text.data() == kNoStoredValue; }

// Finds the header row (the first with two non-empty cells) and keeps the
// trimmed data rows under it, cut or padded to its width.
class TableBuilder {
 public:
  // One row in file order, `times` times over (ODS repeats rows); the cells
  // are taken (moved from) as they are kept. `unvalued` holds the columns
  // of its formula cells without a stored result.
  Status add_row(std::span<std::string> cells, uint64_t times = 1, std::span<const uint32_t> unvalued = {});
  // True once the header is found and kMaxDataRows rows are kept: later rows
  // are only counted, so their texts need not be built.
  bool counting_only() const { return have_header_ && out_.rows.size() >= kMaxDataRows; }
  // A row seen while counting only: `filled` tells whether any cell has text.
  void count_row(bool filled, uint64_t times = 1) { out_.total_rows += filled ? times : 0; }
  // The table; kNoTable when no row could be the header.
  Result<SheetData> finish(std::string sheet_name) &&;

 private:
  Status keep(std::span<std::string> cells, bool last_copy, std::span<const uint32_t> unvalued);
  bool have_header_ = false;
  uint64_t kept_bytes_ = 0;
  SheetData out_;
};

// The used range of a worksheet: the rows and columns that hold cells with a
// value. Counting refuses a range or a cell count past the limits.
struct CellBounds {
  uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  uint64_t cells = 0;
  bool any() const { return cells > 0; }
  // `rows` by `cols` cells starting at (row, col); 1 by 1 for a plain cell.
  Status add(uint64_t row, uint64_t col, uint64_t rows = 1, uint64_t cols = 1);
  uint32_t width() const { return last_col - first_col + 1; }
  // kTooMuch when the range's rows times its columns pass kMaxRangeArea.
  Status check_area() const;
};

// Turns cells given in row order into the rows of the used range.
class RangeRows {
 public:
  RangeRows(const CellBounds& b, TableBuilder& out);
  // A cell of the range; a row before the current one is a damaged file.
  Status put(uint32_t row, uint32_t col, std::string_view text);
  // Sends the current row `times` times (ODS repeats rows) and starts a new one.
  Status flush(uint64_t times = 1);
  Status finish() { return flush(); }

 private:
  const CellBounds& b_;
  TableBuilder& out_;
  std::vector<std::string> row_;
  std::vector<uint32_t> touched_;  // cells of row_ holding text
  std::vector<uint32_t> unvalued_;  // cells of row_ whose formula kept no result
  uint32_t current_ = 0;
  bool dirty_ = false;
  bool filled_ = false;  // while counting only: a cell of the row has text
};

// A worksheet scan: calls `cell` for every cell with a value, in file order.
using CellFn = std::function<Status(uint32_t row, uint32_t col, std::string_view text)>;
using SheetScan = std::function<Status(const CellFn& cell)>;
// Runs the scan twice, for the used range and then for the rows, which go
// to `out`; false (nothing sent) when the sheet holds no cell.
Result<bool> read_range(const SheetScan& scan, TableBuilder& out);

}  // namespace tv::sheet
