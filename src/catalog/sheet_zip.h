// Inside the spreadsheet reader: the zip container of xlsx, xlsm, xlsb and
// ods files, read from memory through libzip. Every part read is counted
// against one budget of unzipped bytes, so a zip bomb is refused after at
// most kMaxUnzippedBytes, whatever sizes its directory claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

struct zip;

namespace tv::sheet {

class ZipBook {
 public:
  // None when the bytes are not a zip archive libzip can open. The bytes
  // must outlive the book.
  static std::optional<ZipBook> open(std::span<const uint8_t> bytes);

  bool has(std::string_view name) const;
  // The whole part. kTooMuch past `cap` bytes or past the budget; kUnreadable
  // when it is missing, encrypted or damaged.
  Result<std::string> read(std::string_view name, size_t cap);

 private:
  struct Close {
    void operator()(zip* z) const;
  };
  explicit ZipBook(zip* z) : z_(z) {}
  std::unique_ptr<zip, Close> z_;
  size_t budget_ = 0;  // bytes unzipped so far
};

// A target of an OOXML relation resolved against the folder of its source
// part ("xl/" for "xl/workbook.xml"): "/xl/a.xml" and "worksheets/../a.xml"
// both name "xl/a.xml".
std::string resolve_part(std::string_view base_folder, std::string_view target);

}  // namespace tv::sheet
