// xlsb: the zip of an xlsx with binary parts. Each part is a run of records,
// a variable-length type and size followed by the data; the reader knows the
// sheet list of workbook.bin, the string table and the cell records.

#include "catalog/sheet_formats.h"

namespace tv::sheet {

namespace {

// The cell scan tests kCellRk to kFmlaError as one range, so those values must stay contiguous;
// kCellRString lies outside it and is tested by itself.
constexpr uint32_t kRowHdr = 0, kCellRk = 2, kCellError = 3, kCellBool = 4, kCellReal = 5, kCellSt = 6,
                   kCellIsst = 7, kFmlaString = 8, kFmlaNum = 9, kFmlaBool = 10, kFmlaError = 11,
                   kCellRString = 62, kSstItem = 19, kBundleSh = 156;

struct BinRecord {
  uint32_t type = 0;
  std::span<const uint8_t> data;
};

class BinRecords {
 public:
  explicit BinRecords(std::string_view part)
      : p_(reinterpret_cast<const uint8_t*>(part.data()), part.size()) {}
  // false at the end, or when the part is damaged (then failed()).
  bool next(BinRecord& r) {
    if (pos_ >= p_.size()) return false;
    uint32_t type = 0, size = 0;
    // The size is compared with the bytes left, not added to pos_, so a huge size cannot overflow
    // the check. A header that is cut short or too long fails the same way, and failed_ then tells
    // damage from a normal end.
    if (!varint(type, 2) || !varint(size, 4) || size > p_.size() - pos_) return failed_ = true, false;
    r.type = type;
    r.data = p_.subspan(pos_, size);
    pos_ += size;
    return true;
  }
  bool failed() const { return failed_; }

 private:
  // Seven bits per byte, lowest first, with the top bit set while more follow: 0x9C 0x01 gives 28
  // + (1 << 7) = 156, which is kBundleSh. A last allowed byte that still has the top bit set makes
  // it fail.
  bool varint(uint32_t& v, int max_bytes) {
    v = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (pos_ >= p_.size()) return false;
      uint8_t b = p_[pos_++];
      v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  std::span<const uint8_t> p_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// An XLWideString at `at`: a 32-bit count of UTF-16 units, then the units.
// Moves `at` past it; none when it does not fit.
std::optional<std::string> wide_string(std::span<const uint8_t> d, size_t& at) {
  if (d.size() < at + 4) return std::nullopt;
  uint32_t n = le32(d, at);
  if (n == 0xFFFFFFFF) return at += 4, std::string();  // the null string
  // Halving the bytes left instead of doubling n avoids a 32-bit wrap that would let an oversized
  // count through.
  if (n > (d.size() - at - 4) / 2) return std::nullopt;
  std::string out;
  append_utf16le(out, d.subspan(at + 4, size_t{n} * 2));
  at += 4 + size_t{n} * 2;
  return out;
}

Result<std::vector<std::string>> read_bin_strings(ZipBook& zip, const std::string& part) {
  std::vector<std::string> strings;
  // A workbook without a string table is accepted and gives an empty list; a cell that then refers
  // to a string fails the index check in scan_bin_sheet.
  if (part.empty() || !zip.has(part)) return strings;
  TV_TRY(std::string bin, zip.read(part, kMaxPartBytes));
  BinRecords recs(bin);
  BinRecord r;
  while (recs.next(r)) {
    if (r.type != kSstItem) continue;
    size_t at = 1;  // past the rich/phonetic flags
    auto s = wide_string(r.data, at);
    if (!s) return unreadable();
    if (strings.size() >= kMaxScanCells) return too_much();
    strings.push_back(std::move(*s));
  }
  if (recs.failed()) return unreadable();
  return strings;
}

Status scan_bin_sheet(std::string_view bin, const std::vector<std::string>& strings, const CellFn& cell) {
  BinRecords recs(bin);
  BinRecord r;
  int64_t row = -1, col = -1;
  while (recs.next(r)) {
    const auto d = r.data;
    if (r.type == kRowHdr) {
      if (d.size() < 4) return unreadable();
      int64_t next_row = le32(d, 0);
      // Rows must strictly ascend, so a repeated row number is refused as well; the start value of
      // -1 lets row 0 pass.
      if (next_row <= row) return unreadable();
      if (next_row >= kMaxRangeRows) return too_much();
      row = next_row;
      col = -1;
      continue;
    }
    if (r.type < kCellRk || (r.type > kFmlaError && r.type != kCellRString)) continue;
    // The column is in the first four bytes and the value starts at byte 8. A row of -1 means a
    // cell came before any row header.
    if (d.size() < 8 || row < 0) return unreadable();
    int64_t c = le32(d, 0);
    if (c <= col) return unreadable();
    if (c >= kMaxRangeCols) return too_much();
    col = c;
    const auto v = d.subspan(8);
    std::string text;
    switch (r.type) {
      case kCellRk:
        if (v.size() < 4) return unreadable();
        text = number_text(rk_number(le32(v, 0)));
        break;
      case kCellReal:
      case kFmlaNum:
        if (v.size() < 8) return unreadable();
        text = number_text(le_f64(v, 0));
        break;
      case kCellBool:
      case kFmlaBool:
        if (v.empty()) return unreadable();
        text = v[0] ? "true" : "false";
        break;
      case kCellError:
      case kFmlaError:
        if (v.empty()) return unreadable();
        text = error_text(v[0]);
        break;
      case kCellIsst: {
        if (v.size() < 4 || le32(v, 0) >= strings.size()) return unreadable();
        text = strings[le32(v, 0)];
        break;
      }
      default: {  // kCellSt, kFmlaString, kCellRString
        // A kCellRString value has one byte before its string; the other two kinds start with the
        // length.
        size_t at = r.type == kCellRString ? 1 : 0;
        auto s = wide_string(v, at);
        if (!s) return unreadable();
        text = std::move(*s);
      }
    }
    TV_CHECK(cell(static_cast<uint32_t>(row), static_cast<uint32_t>(c), std::move(text)));
  }
  // next() returns false both at the end and on damage, so without this test a truncated sheet
  // would pass as complete.
  return recs.failed() ? unreadable() : Status{};
}

}  // namespace

Result<std::string> read_xlsb(ZipBook& zip, TableBuilder& out) {
  TV_TRY(Relations rels, read_relations(zip, "xl/_rels/workbook.bin.rels", "xl/"));
  TV_TRY(std::string book, zip.read("xl/workbook.bin", kMaxSmallPartBytes));
  SheetParts sheets;
  BinRecords recs(book);
  BinRecord r;
  while (recs.next(r)) {
    if (r.type != kBundleSh) continue;
    size_t at = 8;  // past the visibility and the tab id
    auto rel_id = wide_string(r.data, at);
    // Both strings share `at`: the first call leaves it at the name, so the relation id must be
    // read first.
    auto name = rel_id ? wide_string(r.data, at) : std::nullopt;
    if (!name) return unreadable();
    // An id with no matching relation gives an empty part path, and the sheet still keeps its
    // place in the list.
    sheets.emplace_back(std::move(*name), relation_part(rels, *rel_id));
  }
  if (recs.failed()) return unreadable();
  std::string strings_part = relation_of_type(rels, "sharedStrings");
  if (strings_part.empty()) strings_part = "xl/sharedStrings.bin";
  TV_TRY(std::vector<std::string> strings, read_bin_strings(zip, strings_part));

  return first_sheet_with_cells(
      zip, sheets,
      [&](std::string_view part, const CellFn& cell) { return scan_bin_sheet(part, strings, cell); }, out);
}

}  // namespace tv::sheet
