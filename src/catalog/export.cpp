/*
 * Writes the live, named items to a new CSV file that a spreadsheet can open without spoiling
 * codes, prices or accents. Rows are streamed from one query straight into the file, and small
 * helpers turn each value into its cell text: money from paise to rupees, numbers without an
 * exponent, and long digit codes wrapped as text. Values that count as not set become blank cells.
 * Each write, the flush and the close are checked, so a path is answered only for a file that was
 * written out in full.
 */
#include "catalog/export.h"
#include "platform/clock.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/csv.h"
#include "base/text.h"
#include "catalog/stock.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "platform/files.h"

namespace tv {

namespace {

// The shortest decimal that reads back as the value, never in exponent form.
std::string plain_number(double v) {
  if (v == 0) v = 0;  // no "-0"
  // A number whose fixed form needs more than 64 characters, such as 1e80, does not fit, and "0"
  // is given instead.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// The limit itself does not count: with 7, a code needs at least 8 digits. An empty code never
// passes, even with 0.
bool digit_code(std::string_view code, size_t longer_than) {
  if (code.size() <= longer_than) return false;
  for (char c : code)
    if (!is_ascii_digit(static_cast<unsigned char>(c))) return false;
  return true;
}

// ="…" keeps a spreadsheet from reading a code as a number, which would
// drop its leading zeros or round its last digits.
std::string code_cell(std::string_view code, size_t longer_than) {
  // The code is all digits here, so it holds no quote that could end the formula's text early.
  if (digit_code(code, longer_than)) return "=\"" + std::string(code) + "\"";
  return csv_text_cell(code);
}

}  // namespace

std::string rupees_text(int64_t paise) {
  // The sign is taken off first because / and % would both give negative parts: -4550 becomes "-"
  // and "45.50".
  if (paise < 0) return "-" + rupees_text(-paise);
  const int64_t rupees = paise / 100, rest = paise % 100;
  if (rest == 0) return std::to_string(rupees);
  // A rest below 10 needs its leading zero: 4505 gives "45.05", not "45.5".
  return std::to_string(rupees) + (rest < 10 ? ".0" : ".") + std::to_string(rest);
}

Result<std::string> write_products_csv(sqlite3* conn, const std::filesystem::path& folder, bool include_cost) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The error code is what counts, since create_directories also returns false for a folder that
  // already exists.
  if (ec) return AppError::io(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  const auto path = folder / ("Tavrelon_Items_Export_" + std::to_string(platform::now_ms()) + ".csv");
  // The unique_ptr closes the file on each early return below.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return io_error(errno);
  if (std::fwrite("\xEF\xBB\xBF", 1, 3, file.get()) != 3) return io_error(errno);

  CsvWriter csv(file.get());
  static const std::string kHeader[] = {"Item Name", "Variant", "Sale Price", "MRP",     "Purchase Price", "Stock Quantity",
                                        "Unit",      "Category", "Barcode",   "SKU",     "GST %",          "HSN"};
  TV_CHECK(csv.row(kHeader));
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT name, variant, price_paise, mrp_paise, purchase_price_paise, stock, unit, "
                                "category, barcode, sku, gst_rate, hsn FROM items "
                                "WHERE is_deleted = 0 AND trim(name) <> '' "
                                "ORDER BY use_count DESC, name COLLATE NOCASE, variant"));
  std::string cells[12];
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t mrp = st.col_int(3), cost = st.col_int(4);
    const double gst = st.col_double(10);
    // Trimmed before the digit test, where a stray space would make a numeric code look like plain
    // text.
    const std::string barcode(trim_white_space(st.col_text(8)));
    cells[0] = csv_text_cell(st.col_text(0));
    cells[1] = csv_text_cell(st.col_text(1));
    cells[2] = rupees_text(st.col_int(2));
    cells[3] = mrp >= 1 ? rupees_text(mrp) : "";
    // Blank for a cost of 0 as well as for a user without the cost right, so the column does not
    // show which of the two it is.
    cells[4] = include_cost && cost > 0 ? rupees_text(cost) : "";
    cells[5] = plain_number(round_stock(st.col_double(5)));
    cells[6] = csv_text_cell(st.col_text(6));
    cells[7] = csv_text_cell(st.col_text(7));
    // Codes of up to 7 digits stay plain cells; 8 digits and more are wrapped.
    cells[8] = code_cell(barcode, 7);
    cells[9] = csv_text_cell(st.col_text(9));
    // A negative rate stands for "not set", which is what the import stores for a missing one,
    // while a real 0% is written as "0".
    cells[10] = gst < 0 ? "" : plain_number(gst);
    cells[11] = code_cell(st.col_text(11), 0);
    TV_CHECK(csv.row(cells));
  }
  TV_CHECK(csv.flush());
  // release() comes first so the unique_ptr does not close the file a second time. The result
  // matters because buffered bytes may reach the disk, and fail, only at the close.
  if (std::fclose(file.release()) != 0) return io_error(errno);
  return platform::path_text(path);
}

}  // namespace tv
