// A small RFC 4180 CSV writer for exports: fields are quoted only when they
// hold a comma, a double quote, CR or LF, and inner quotes are doubled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// One field as written in a row.
std::string csv_field(std::string_view text);
// A text cell that a spreadsheet would run as a formula (it starts with
// =, +, -, @, a tab or CR) gets a leading apostrophe, so it is read as text.
// A plain decimal number ("-12.50") is no formula and goes as it is. Text
// that starts with apostrophes before such a start gets one more, so that
// taking off one apostrophe from every guarded cell gives back the text.
// For free text only: numbers written by the program go as they are.
std::string csv_text_cell(std::string_view text);
// Whether csv_text_cell puts an apostrophe before `text`.
bool csv_cell_is_guarded(std::string_view text);
// An amount as rupees with two decimals, no grouping: -1250 is "-12.50",
// 5 is "0.05".
std::string paise_text(int64_t paise);

// Buffers rows (8 KiB) and writes them to an open file it does not own.
class CsvWriter {
 public:
  explicit CsvWriter(std::FILE* file, std::string_view line_end = "\n") : file_(file), eol_(line_end) {}
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;
  // A write failure is Invalid "couldn't write the file: <why>".
  Status row(std::span<const std::string> fields);
  // Writes what is buffered and flushes the file; failure is an Io error.
  Status flush();

 private:
  Status drain();
  std::FILE* file_;
  std::string eol_;
  std::string buf_;
};

}  // namespace tv
