/*
 * Turns cell values into text and builds one table from cells or whole rows, stopping with an
 * error when a limit is passed. read_range runs a scan twice: CellBounds first measures the used
 * range, then RangeRows gathers the cells into a row of that width and hands it to TableBuilder.
 * The builder takes the first row with two filled cells as the header, keeps data rows up to a cap
 * and after that just adds to the row count. Rows must arrive in order, since RangeRows holds a
 * single row at a time.
 */
#include "catalog/sheet_table.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/text.h"

namespace tv::sheet {

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Below 10^15 the cast to int64_t is exact, and it turns -0.0 into "0".
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
  std::array<char, 400> buf;  // room for the fixed form of the largest double
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return std::string(buf.data(), r.ptr);
}

std::string number_text(std::string_view stored) {
  std::string_view s = trim_white_space(stored);
  // from_chars takes no leading plus, so it is cut first: "+1.50" becomes "1.5".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The parse must use up the whole trimmed text. "12 kg" stops after 12 and comes back as stored,
  // as does a number outside the range of a double.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::string(stored);
  return number_text(v);
}

std::string error_text(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2B: return "#DATA!";
    default: return "#N/A";
  }
}

std::string_view strip_sheet_quote(std::string_view s) {
  if (s.size() >= 3 && s.starts_with("=\"") && s.ends_with('"')) {
    std::string_view inner = s.substr(2, s.size() - 3);
    // An inner quote means a real formula, such as ="a"&"b", which is left whole.
    if (inner.find('"') == std::string_view::npos) return inner;
    return s;
  }
  if (s.size() >= 2 && s.front() == '=') {
    std::string_view rest = s.substr(1);
    for (char c : rest)
      if (c < '0' || c > '9') return s;
    return rest;
  }
  return s;
}

double rk_number(uint32_t rk) {
  double v;
  if (rk & 2) {
    // The signed shift drops the two flag bits and keeps the sign. 4939 has both flags set: 4939
    // >> 2 is 1234, and the division below makes it 12.34.
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    // The flag bits are masked off and the low half of the double stays zero: 0x3FF00000 gives
    // 1.0.
    uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

double le_f64(std::span<const uint8_t> d, size_t at) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | d[at + i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void append_utf16le(std::string& out, std::span<const uint8_t> bytes) {
  const size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    char32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      char32_t lo = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
}

Status TableBuilder::add_row(std::span<std::string> cells, uint64_t times, std::span<const uint32_t> unvalued) {
  if (times == 0) return {};
  auto filled = [](std::string_view c) { return !trim_white_space(c).empty(); };
  if (!have_header_) {
    size_t n = 0;
    for (const auto& c : cells) n += filled(c);
    // Titles and blank lines above the header are dropped here and never reach total_rows.
    if (n < 2) return {};
    have_header_ = true;
    out_.headers.reserve(cells.size());
    for (const auto& c : cells) out_.headers.emplace_back(trim_white_space(c));
    // Further copies of a repeated header row go on below as data. The headers were copied, so the
    // cells still hold their texts.
    if (--times == 0) return {};
  }
  // A row whose formulas kept no result counts as data even when it shows no text.
  bool any = !unvalued.empty();
  for (const auto& c : cells) any = any || filled(c);
  if (!any) return {};
  out_.total_rows += times;
  // With 19,998 rows kept and times = 5, total_rows grows by 5 but two copies are kept.
  const uint64_t room = kMaxDataRows - std::min<uint64_t>(out_.rows.size(), kMaxDataRows);
  const uint64_t copies = std::min(times, room);
  for (uint64_t i = 0; i < copies; ++i) TV_CHECK(keep(cells, i + 1 == copies, unvalued));
  return {};
}

Status TableBuilder::keep(std::span<std::string> cells, bool last_copy, std::span<const uint32_t> unvalued) {
  if ((out_.rows.size() + 1) * out_.headers.size() > kMaxKeptCells) return too_much();
  // rows.size() is the index this row is about to get, so this must run before the push_back
  // below.
  for (uint32_t col : unvalued)
    if (col < out_.headers.size()) out_.unvalued_cells.push_back({.row = out_.rows.size(), .col = col});
  std::vector<std::string> row(out_.headers.size());
  for (size_t i = 0; i < row.size() && i < cells.size(); ++i) {
    std::string_view t = trim_white_space(cells[i]);
    kept_bytes_ += t.size();
    // Moving empties the source, so it waits for the last copy, and it fits only a cell with
    // nothing to trim.
    if (last_copy && t.size() == cells[i].size()) row[i] = std::move(cells[i]);
    else row[i] = std::string(t);
  }
  if (kept_bytes_ > kMaxKeptBytes) return too_much();
  out_.rows.push_back(std::move(row));
  return {};
}

Result<SheetData> TableBuilder::finish(std::string sheet_name) && {
  if (!have_header_) return AppError::invalid(kNoTable);
  out_.sheet = std::move(sheet_name);
  return std::move(out_);
}

Status CellBounds::add(uint64_t row, uint64_t col, uint64_t rows, uint64_t cols) {
  if (rows == 0 || cols == 0) return {};
  const uint64_t last_r = row + rows - 1, last_c = col + cols - 1;
  if (last_r >= kMaxRangeRows || last_c >= kMaxRangeCols) return too_much();
  // The zeros the fields start with are no range: taking the minimum with them would stretch it to
  // row 0 and column 0.
  const bool first = cells == 0;
  cells += rows * cols;  // both below the range limits, so no overflow
  if (cells > kMaxScanCells) return too_much();
  auto r0 = static_cast<uint32_t>(row), r1 = static_cast<uint32_t>(last_r);
  auto c0 = static_cast<uint32_t>(col), c1 = static_cast<uint32_t>(last_c);
  first_row = first ? r0 : std::min(first_row, r0);
  last_row = first ? r1 : std::max(last_row, r1);
  first_col = first ? c0 : std::min(first_col, c0);
  last_col = first ? c1 : std::max(last_col, c1);
  return {};
}

Status CellBounds::check_area() const {
  // Few cells can still span a huge range: one in row 0, column 0 and one in row 1,048,575, column
  // 99 give 104,857,600, past the limit. The product is taken in 64 bits.
  return uint64_t{last_row - first_row + 1} * width() > kMaxRangeArea ? too_much() : Status{};
}

RangeRows::RangeRows(const CellBounds& b, TableBuilder& out) : b_(b), out_(out), row_(b.width()), current_(b.first_row) {}

Status RangeRows::put(uint32_t row, uint32_t col, std::string_view text) {
  if (row < current_) return unreadable();
  if (row > current_) {
    // The finished row goes out before the new one starts. Rows skipped in between are not sent at
    // all.
    TV_CHECK(flush());
    current_ = row;
  }
  if (row > b_.last_row || col < b_.first_col || col > b_.last_col) return unreadable();
  dirty_ = true;
  if (out_.counting_only()) {
    filled_ = filled_ || is_no_stored_value(text) || !trim_white_space(text).empty();
    return {};
  }
  if (is_no_stored_value(text)) unvalued_.push_back(col - b_.first_col);
  row_[col - b_.first_col] = text;
  touched_.push_back(col - b_.first_col);
  return {};
}

Status RangeRows::flush(uint64_t times) {
  if (dirty_) {
    if (out_.counting_only()) {
      for (uint32_t i : touched_) filled_ = filled_ || !trim_white_space(row_[i]).empty();
      out_.count_row(filled_, times);
    } else {
      TV_CHECK(out_.add_row(row_, times, unvalued_));
    }
    // add_row may have moved these strings away, and clear() gives them a known state again. Going
    // by touched_ spares a walk over the full width.
    for (uint32_t i : touched_) row_[i].clear();
    touched_.clear();
    unvalued_.clear();
    dirty_ = filled_ = false;
  }
  // Moves past the rows just sent, so that put refuses a late cell for them.
  current_ += static_cast<uint32_t>(std::min<uint64_t>(times, kMaxRangeRows));
  return {};
}

Result<bool> read_range(const SheetScan& scan, TableBuilder& out) {
  CellBounds bounds;
  uint32_t last_row = 0;
  TV_CHECK(scan([&](uint32_t r, uint32_t c, std::string_view) {
    if (r < last_row) return Status(unreadable());  // rows must come in order
    last_row = r;
    return bounds.add(r, c);
  }));
  // Nothing has gone to the builder yet, so the caller can try another sheet with it.
  if (!bounds.any()) return false;
  TV_CHECK(bounds.check_area());
  RangeRows rows(bounds, out);
  TV_CHECK(scan([&](uint32_t r, uint32_t c, std::string_view text) { return rows.put(r, c, text); }));
  TV_CHECK(rows.finish());
  return true;
}

}  // namespace tv::sheet
