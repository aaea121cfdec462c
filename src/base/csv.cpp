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

std::string csv_text_cell(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

Status CsvWriter::drain() {
  if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) {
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
