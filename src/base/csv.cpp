/*
 * Builds CSV text for export and writes it through a buffer. csv_text_cell and paise_text prepare
 * a cell's content; CsvWriter::row then does the quoting, so cells must reach it unquoted. Rows
 * gather in memory and reach the file when the buffer fills or on flush.
 */
#include "base/csv.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace tv {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

// "-12.50", "7", "0.125": a spreadsheet reads it as the number it is.
bool plain_number(std::string_view s) {
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  const size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // At least one digit is needed on each side of the point: ".5" and "5." are not plain numbers.
  if (i == start) return false;
  if (i == s.size()) return true;
  if (s[i] != '.') return false;
  const size_t frac = ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i == s.size() && i > frac;
}

}  // namespace

std::string paise_text(int64_t paise) {
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  const uint64_t abs = paise < 0 ? uint64_t(0) - uint64_t(paise) : uint64_t(paise);
  std::string out = paise < 0 ? "-" : "";
  out += std::to_string(abs / 100);
  out += '.';
  // Tens and units are written separately to keep the leading zero: 5 gives "0.05".
  out += char('0' + abs % 100 / 10);
  out += char('0' + abs % 10);
  return out;
}

bool csv_cell_is_guarded(std::string_view cell) {
  // Apostrophes already in front of a formula start would be taken for the
  // guard on the way back, so they are guarded too: "'=x" goes as "''=x".
  while (!cell.empty() && cell.front() == '\'') cell.remove_prefix(1);
  if (cell.empty() || plain_number(cell)) return false;
  return std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

std::string csv_text_cell(std::string_view text) {
  if (csv_cell_is_guarded(text)) return "'" + std::string(text);
  return std::string(text);
}

Status CsvWriter::drain() {
  if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) {
    // Saved first, since later calls may change errno.
    const int err = errno;
    buf_.clear();
    return csv_write_error(std::strerror(err));
  }
  buf_.clear();
  return {};
}

Status CsvWriter::row(std::span<const std::string> fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) buf_ += ',';
    buf_ += csv_field(fields[i]);
  }
  buf_ += eol_;
  // A successful row may still be only in the buffer; without a final flush() the last rows never
  // reach the file, as no destructor writes them.
  if (buf_.size() >= 8192) return drain();
  return {};
}

Status CsvWriter::flush() {
  if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) return io_error(errno);
  buf_.clear();
  if (std::fflush(file_) != 0) return io_error(errno);
  return {};
}

}  // namespace tv
