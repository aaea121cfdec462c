// Barcode and price labels: the jobs of the label studio become one TSPL or
// ZPL program for the label printer of the label settings.
//
// Every text that reaches a label, the barcode included, goes through
// label_text first, so no item or shop name can end a field or start a
// printer command. Positions are dots at 8 dots a millimetre, from the top
// left of a row's first label. Reads `items` (live rows only) and writes
// nothing; expand_label_jobs needs `Db` locked, the rest is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_printing.h"

namespace tv {

inline constexpr uint32_t kMaxLabels = 500;

// One label to print.
struct LabelItem {
  std::string shop;
  std::string name;
  std::string variant;
  std::string barcode;  // as stored; cleaned when laid out
  int64_t price_paise = 0;
  int64_t mrp_paise = 0;
  std::optional<LabelImage> image;  // replaces the name and variant lines
  bool operator==(const LabelItem&) const = default;
};

// Labels side by side across the roll, printed `repeats` times.
struct LabelRow {
  std::vector<LabelItem> labels;
  uint32_t repeats = 1;
};

enum class LabelFont : uint8_t { Small = 1, Medium = 2, Large = 3 };

struct LabelLine {
  int64_t x = 0, y = 0;
  LabelFont font = LabelFont::Small;
  std::string text;
};

struct LabelLayout {
  std::vector<LabelLine> lines;  // shop, name, variant, price, MRP
  std::string barcode;
  int64_t barcode_x = 0, barcode_y = 0, barcode_height = 0;
  bool ean13 = false;  // else Code 128
  // Dots a module (narrowest bar): 2, or 1 when a long Code 128 needs it to
  // fit; 0 when even that runs off the label.
  int64_t module = 2;
  const LabelImage* image = nullptr;
  int64_t image_x = 0, image_y = 0;
};

struct LabelSize {
  int64_t width_mm = 50;
  int64_t height_mm = 25;
};

// Printable ASCII only: other characters become blanks, ^ ~ " and \ become
// apostrophes, white space runs become one blank and the ends are trimmed;
// then the first n characters.
std::string label_text(std::string_view text, size_t n);

// "WxH" in millimetres; a side that doesn't read, or lies outside 10 to 300
// mm, takes 50 (width) or 25 (height).
LabelSize parse_label_size(std::string_view size);
// The stored column count, with 0 read as 1.
uint32_t label_columns(const LabelSettings& s);

// The labels of the jobs in order and the number of jobs left out (item gone
// or deleted, or no barcode). Jobs of 0 copies are passed over.
struct ExpandedJobs {
  std::vector<LabelItem> labels;
  uint32_t skipped = 0;
};
Result<ExpandedJobs> expand_label_jobs(sqlite3* conn, std::string_view shop, std::span<const LabelJob> jobs);

std::vector<LabelRow> group_label_rows(std::span<const LabelItem> labels, uint32_t columns);
LabelLayout layout_label(const LabelItem& item, const LabelSettings& s, uint32_t column);
// Refuses, naming the item, a label whose Code 128 cannot fit its width.
Status check_label_barcodes(std::span<const LabelItem> labels, const LabelSettings& s);
// The whole program, TSPL unless the language is exactly "zpl".
std::string label_program(std::span<const LabelItem> labels, const LabelSettings& s);
// The fixed sample label of the test print.
LabelItem sample_label(std::string_view shop);

// Thirteen digits whose last is the EAN-13 check digit of the first twelve.
bool is_ean13(std::string_view code);

}  // namespace tv
