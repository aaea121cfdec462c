// xls: Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5) workbooks, read from
// the Workbook (or Book) stream of the compound file that holds them.
//
// This reader stands in for a library because the one at hand reads files
// only from a path, drops formula results, booleans and error values, and
// turns date cells into calendar text, where this table wants the cached
// result and the serial number.
#include <algorithm>
#include <array>

#include "base/text.h"
#include "catalog/sheet_formats.h"

namespace tv::sheet {

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;

// ---- the compound file --------------------------------------------------

class CompoundFile {
 public:
  // Keeps a view, so the file bytes must outlive this object.
  explicit CompoundFile(std::span<const uint8_t> f) : f_(f) {}

  // The named stream of the root storage; none when missing or damaged.
  std::optional<std::vector<uint8_t>> stream(std::initializer_list<std::string_view> names) {
    // The first call parses the file. Later calls reuse its outcome, a failure included.
    if (!load()) return std::nullopt;
    for (const auto& e : dir_) {
      if (e.type != 2) continue;
      // With several names given, the order of the directory decides which stream is returned, not
      // the order of the names. A stream shorter than the cutoff is stored in the mini stream, so
      // its size picks the table to follow.
      for (auto n : names)
        if (to_lower(e.name) == to_lower(n)) return read(e.start, e.size, e.size < mini_cutoff_);
    }
    return std::nullopt;
  }
 private:
  struct Entry {
    std::string name;
    uint8_t type = 0;
    uint32_t start = 0;
    uint64_t size = 0;
  };

  // Works in a fixed order: the FAT first, since the chains of the directory, the mini FAT and the
  // mini stream are followed through it, then the directory, whose root entry tells where the mini
  // stream starts.
  bool load() {
    if (loaded_) return ok_;
    loaded_ = true;
    // The header takes 512 bytes, and the field at 28 is its byte-order mark, which must read as
    // little-endian.
    if (f_.size() < 512 || le16(f_, 28) != 0xFFFE) return false;
    const uint16_t shift = le16(f_, 30);
    // The sector size is a power of two: 9 gives 512 bytes, 12 gives 4096.
    if (shift != 9 && shift != 12) return false;
    ss_ = size_t{1} << shift;
    mini_cutoff_ = le32(f_, 56);
    sectors_ = f_.size() / ss_;  // an upper bound on any chain's length

    // The FAT: its sector ids come from the header and the DIFAT chain.
    std::vector<uint32_t> fat_sectors;
    // The header has room for 109 FAT sector ids, filling bytes 76 to 511.
    for (size_t i = 0; i < 109; ++i) {
      uint32_t s = le32(f_, 76 + 4 * i);
      if (s == kFreeSector || s == kEndOfChain) break;
      fat_sectors.push_back(s);
    }
    uint32_t difat = le32(f_, 68);
    // The guard ends a DIFAT chain that loops, since a sound one cannot have more links than the
    // file has sectors.
    for (size_t guard = 0; difat != kEndOfChain && difat != kFreeSector; ++guard) {
      auto sec = sector(difat);
      if (!sec || guard > sectors_) return false;
      // The last slot of a DIFAT sector links to the next one and is no FAT sector: with 512-byte
      // sectors, 127 ids and one link.
      for (size_t i = 0; i + 1 < ss_ / 4; ++i) {
        uint32_t s = le32(*sec, 4 * i);
        if (s != kFreeSector && s != kEndOfChain) fat_sectors.push_back(s);
      }
      difat = le32(*sec, ss_ - 4);
    }
    // More FAT sectors than the file has sectors means repeated ids. Refusing here bounds the
    // memory fat_ can take.
    if (fat_sectors.size() > sectors_) return false;
    for (uint32_t s : fat_sectors) {
      auto sec = sector(s);
      if (!sec) return false;
      // The position in fat_ is the sector id, so the FAT sectors must be joined in their listed
      // order. With 128 entries to a sector, sector 300 is entry 44 of the third one.
      for (size_t i = 0; i < ss_ / 4; ++i) fat_.push_back(le32(*sec, 4 * i));
    }

    auto dir = chain(le32(f_, 48), fat_, ss_, false);
    if (!dir) return false;
    for (size_t at = 0; at + 128 <= dir->size(); at += 128) {
      std::span<const uint8_t> e(dir->data() + at, 128);
      Entry entry;
      // The stored length counts bytes with the closing zero: "Book" has 10, of which 8 are
      // decoded. It is capped at the 64 bytes of the field.
      size_t name_bytes = std::min<size_t>(le16(e, 64), 64);
      append_utf16le(entry.name, e.subspan(0, name_bytes >= 2 ? name_bytes - 2 : 0));
      entry.type = e[66];
      entry.start = le32(e, 116);
      // The high half of the size counts for 4096-byte sectors. With 512-byte sectors the format
      // limits a stream to a 32-bit size, and the upper field may hold leftovers.
      entry.size = le32(e, 120) | (ss_ == 4096 ? uint64_t{le32(e, 124)} << 32 : 0);
      dir_.push_back(std::move(entry));
    }
    // The first entry must be the root storage (type 5), because its start is used below for the
    // mini stream.
    if (dir_.empty() || dir_[0].type != 5) return false;

    // A missing or damaged mini FAT is no failure here, as a large stream can be read without it.
    // A small stream then fails in chain, whose table is empty.
    auto minifat = chain(le32(f_, 60), fat_, ss_, false);
    if (minifat)
      for (size_t i = 0; i + 4 <= minifat->size(); i += 4) minifat_.push_back(le32(*minifat, i));
    if (auto mini = chain(dir_[0].start, fat_, ss_, false)) mini_stream_ = std::move(*mini);
    return ok_ = true;
  }

  std::optional<std::span<const uint8_t>> sector(uint32_t id) const {
    // The header fills the place of one sector, so sector 0 starts at ss_, and id + 1 gives the
    // position. A sector cut short by the end of the file is refused.
    size_t at = (size_t{id} + 1) * ss_;
    if (id >= sectors_ || at + ss_ > f_.size()) return std::nullopt;
    return f_.subspan(at, ss_);
  }

  // The sectors of a chain joined; none when it leaves the file or loops.
  std::optional<std::vector<uint8_t>> chain(uint32_t start, const std::vector<uint32_t>& table, size_t unit,
                                            bool mini) const {
    std::vector<uint8_t> out;
    for (uint32_t id = start; id != kEndOfChain;) {
      // The output grows with each link, so a chain that loops soon passes the size of the file
      // and is stopped. A free-sector mark inside a chain fails too, being larger than any index
      // of the table.
      if (id >= table.size() || out.size() > f_.size()) return std::nullopt;
      if (mini) {
        size_t at = size_t{id} * unit;
        if (at + unit > mini_stream_.size()) return std::nullopt;
        out.insert(out.end(), mini_stream_.begin() + at, mini_stream_.begin() + at + unit);
      } else {
        auto sec = sector(id);
        if (!sec) return std::nullopt;
        out.insert(out.end(), sec->begin(), sec->end());
      }
      id = table[id];
    }
    return out;
  }

  std::optional<std::vector<uint8_t>> read(uint32_t start, uint64_t size, bool mini) const {
    // No stream can be longer than the file, so a false size is refused before any chain is
    // followed.
    if (size > f_.size()) return std::nullopt;
    auto data = mini ? chain(start, minifat_, 64, true) : chain(start, fat_, ss_, false);
    if (!data || data->size() < size) return std::nullopt;
    // Chains are made of whole sectors. The padding after the end of the stream is cut, so it
    // isn't read as records.
    data->resize(size);
    return data;
  }

  std::span<const uint8_t> f_;
  bool loaded_ = false, ok_ = false;
  size_t ss_ = 512, sectors_ = 0;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_, minifat_;
  std::vector<Entry> dir_;
  std::vector<uint8_t> mini_stream_;
};

// ---- BIFF records ---------------------------------------------------------

constexpr uint16_t kFormula = 0x0006, kEof = 0x000A, kFilePass = 0x002F, kContinue = 0x003C, kCodePage = 0x0042,
                   kBoundSheet = 0x0085, kMulRk = 0x00BD, kRString = 0x00D6, kSst = 0x00FC, kLabelSst = 0x00FD,
                   kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRk = 0x027E,
                   kBof = 0x0809;

struct Record {
  uint16_t type = 0;
  std::span<const uint8_t> data;
  size_t offset = 0;  // of the record header in the stream
};

// Walks records of a 16-bit type, a 16-bit length and that many bytes. The data given out are
// views into the stream, which must outlive them.
class Records {
 public:
  Records(std::span<const uint8_t> s, size_t from) : s_(s), pos_(from) {}
  bool next(Record& r) {
    if (pos_ + 4 > s_.size()) return false;
    r.offset = pos_;
    r.type = le16(s_, pos_);
    size_t n = le16(s_, pos_ + 2);
    // A record that runs past the stream gives false, as the normal end does, but with failed_
    // set.
    if (pos_ + 4 + n > s_.size()) return failed_ = true, false;
    r.data = s_.subspan(pos_ + 4, n);
    pos_ += 4 + n;
    return true;
  }
  // The next record without moving past it.
  bool peek(Record& r) {
    size_t keep = pos_;
    bool got = next(r);
    pos_ = keep;
    return got;
  }
  bool failed() const { return failed_; }

 private:
  std::span<const uint8_t> s_;
  size_t pos_;
  bool failed_ = false;
};

// Windows-1252, the code page of most 8-bit BIFF5 text; 0x80-0x9F differ
// from ISO-8859-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80-0x9F equal their Unicode code points, so the table serves that span alone:
// 0x80 takes entry 0, U+20AC.
void append_8bit(std::string& out, std::span<const uint8_t> bytes, bool cp1252) {
  for (uint8_t b : bytes) append_utf8(out, (cp1252 && b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b);
}

// Reads across a record and its CONTINUE records. A string whose characters
// go on in the next record starts that part with a new flags byte.
class Pieces {
 public:
  // Parts must be added in stream order and before reading. The bytes are not copied.
  void add(std::span<const uint8_t> p) { parts_.push_back(p); }
  bool u8(uint8_t& v) {
    if (!ready()) return false;
    v = parts_[i_][pos_++];
    return true;
  }
  // Built from single bytes, so a number split between two records is still read whole.
  bool u16(uint16_t& v) {
    uint8_t a, b;
    if (!u8(a) || !u8(b)) return false;
    v = static_cast<uint16_t>(a | (b << 8));
    return true;
  }
  bool u32(uint32_t& v) {
    uint16_t a, b;
    if (!u16(a) || !u16(b)) return false;
    v = a | (static_cast<uint32_t>(b) << 16);
    return true;
  }
  bool skip(uint64_t n) {
    while (n) {
      if (!ready()) return false;
      size_t k = std::min<uint64_t>(n, parts_[i_].size() - pos_);
      pos_ += k, n -= k;
    }
    return true;
  }
  // `count` characters, 8-bit or UTF-16 by `wide`, re-read at each part boundary.
  bool chars(size_t count, bool wide, std::string& out) {
    while (count) {
      // A boundary inside the characters is crossed here and not through ready(), because the
      // first byte of the new part is flags and not text. Callers must have read a byte just
      // before, which leaves i_ on an existing part.
      if (pos_ >= parts_[i_].size()) {
        if (++i_ >= parts_.size()) return false;
        pos_ = 0;
        uint8_t flags;
        if (!u8(flags)) return false;
        // The width can change midway: with 10 wide characters and 6 bytes left, 3 are read here,
        // and if the next flags byte is 0 the other 7 take one byte each.
        wide = flags & 1;
      }
      const size_t unit = wide ? 2 : 1;
      size_t k = std::min(count, (parts_[i_].size() - pos_) / unit);
      // Half a wide character at the end of a part cannot be read. Without this exit the loop
      // would never advance.
      if (k == 0) return false;
      auto bytes = parts_[i_].subspan(pos_, k * unit);
      // The 8-bit form holds the low bytes of UTF-16 units, so Windows-1252 must not be applied to
      // it.
      if (wide) append_utf16le(out, bytes);
      else append_8bit(out, bytes, false);
      pos_ += k * unit, count -= k;
    }
    return true;
  }

 private:
  // Steps over used-up and empty parts, so that parts_[i_][pos_] exists whenever this returns
  // true.
  bool ready() {
    while (i_ < parts_.size() && pos_ >= parts_[i_].size()) ++i_, pos_ = 0;
    return i_ < parts_.size();
  }
  std::vector<std::span<const uint8_t>> parts_;
  size_t i_ = 0, pos_ = 0;
};

// A BIFF8 unicode string: a count (8 or 16 bits), flags, optional rich-text
// and phonetic sizes, the characters, then the parts skipped.
std::optional<std::string> unicode_string(Pieces& p, bool short_count) {
  uint16_t count = 0;
  uint8_t flags = 0, c8 = 0;
  if (short_count ? !p.u8(c8) : !p.u16(count)) return std::nullopt;
  if (short_count) count = c8;
  if (!p.u8(flags)) return std::nullopt;
  uint16_t runs = 0;
  uint32_t ext = 0;
  // Both sizes stand before the characters, the run count first, though the data they measure come
  // after the text.
  if ((flags & 0x08) && !p.u16(runs)) return std::nullopt;
  if ((flags & 0x04) && !p.u32(ext)) return std::nullopt;
  std::string out;
  if (!p.chars(count, flags & 1, out)) return std::nullopt;
  // In the shared string table the next string starts right after these bytes, so leaving them
  // unread would garble all that follow. A formatting run takes 4 bytes.
  if (!p.skip(uint64_t{runs} * 4) || !p.skip(ext)) return std::nullopt;
  return out;
}

// What the sheets need from the globals. `strings` is filled for BIFF8 alone, and cp1252 matters
// for BIFF5 text, since BIFF8 strings carry their own width flag.
struct Book {
  bool biff8 = true;
  bool cp1252 = true;
  std::vector<std::string> strings;
  struct Sheet {
    std::string name;
    uint32_t offset = 0;
    uint8_t kind = 0;  // 0: worksheet
  };
  std::vector<Sheet> sheets;
};

// A string of a cell record (LABEL, RSTRING, STRING) from `at`.
std::optional<std::string> cell_string(const Book& book, std::span<const uint8_t> d, size_t at) {
  if (book.biff8) {
    Pieces p;
    // The start is capped at the record's size because subspan past the end is undefined. An empty
    // part then makes unicode_string fail.
    p.add(d.subspan(std::min(at, d.size())));
    return unicode_string(p, false);
  }
  if (d.size() < at + 2) return std::nullopt;
  size_t n = le16(d, at);
  if (d.size() < at + 2 + n) return std::nullopt;
  std::string out;
  append_8bit(out, d.subspan(at + 2, n), book.cp1252);
  return out;
}

// Reads the records from the first BOF to its EOF. Success comes solely from reaching that EOF, so
// a stream cut off in the globals is refused.
Result<Book> read_globals(std::span<const uint8_t> s) {
  Book book;
  Records recs(s, 0);
  Record r;
  if (!recs.next(r) || r.type != kBof || r.data.size() < 4) return unreadable();
  const uint16_t version = le16(r.data, 0);
  if (version != 0x0600 && version != 0x0500) return unreadable();
  book.biff8 = version == 0x0600;
  while (recs.next(r)) {
    const auto d = r.data;
    if (r.type == kEof) return book;
    if (r.type == kFilePass) return unreadable();  // protected by a password
    // Takes effect for the names and texts decoded after it. For any other code page, bytes
    // 0x80-0x9F are taken as ISO-8859-1.
    if (r.type == kCodePage && d.size() >= 2) book.cp1252 = le16(d, 0) == 1252;
    if (r.type == kBoundSheet && d.size() >= 7) {
      // The sheet's place in the stream comes first, its kind is byte 5 and its name starts at
      // byte 6, with an 8-bit count.
      Book::Sheet sheet{.offset = le32(d, 0), .kind = d[5]};
      if (book.biff8) {
        Pieces p;
        p.add(d.subspan(6));
        auto name = unicode_string(p, true);
        if (!name) return unreadable();
        sheet.name = std::move(*name);
      } else {
        size_t n = d[6];
        if (d.size() < 7 + n) return unreadable();
        append_8bit(sheet.name, d.subspan(7, n), book.cp1252);
      }
      book.sheets.push_back(std::move(sheet));
    }
    if (r.type == kSst && book.biff8 && d.size() >= 8) {
      Pieces p;
      p.add(d.subspan(8));
      Record c;
      // Looks ahead before taking a record, so the first one that is no CONTINUE is left for the
      // outer loop.
      while (recs.peek(c) && c.type == kContinue) {
        recs.next(c);
        p.add(c.data);
      }
      const uint32_t unique = le32(d, 4);
      // The count comes from the file, so the reservation is capped at 1,048,576 strings. The
      // vector can still grow past that.
      book.strings.reserve(std::min<uint32_t>(unique, 1u << 20));
      for (uint32_t i = 0; i < unique; ++i) {
        auto str = unicode_string(p, false);
        if (!str) break;  // a count larger than the strings written
        book.strings.push_back(std::move(*str));
      }
    }
  }
  return unreadable();  // no end to the globals
}

// The cells of the worksheet whose BOF is at `offset`, in file order.
Status scan_sheet(std::span<const uint8_t> s, const Book& book, uint32_t offset, const CellFn& cell) {
  Records recs(s, offset);
  Record r;
  if (!recs.next(r) || r.type != kBof || r.data.size() < 4) return unreadable();
  size_t nested = 0;  // charts embedded in the sheet bring their own BOF..EOF
  // Rows are 16-bit, so -1 in the wider type can't be mistaken for one.
  int32_t string_row = -1;  // the formula cell a STRING record answers, -1 for none
  uint16_t string_col = 0;
  auto at = [](std::span<const uint8_t> d, size_t need) { return d.size() >= need; };
  while (recs.next(r)) {
    const auto d = r.data;
    if (r.type == kBof) {
      ++nested;
      continue;
    }
    if (r.type == kEof) {
      // The test sees the depth before the decrement: 0 is the sheet's own end, while 1 closes an
      // embedded chart and brings the depth back to 0.
      if (nested-- == 0) return {};
      continue;
    }
    // Cells of an embedded chart would otherwise mix with those of the sheet.
    if (nested) continue;
    switch (r.type) {
      case kNumber:
        if (!at(d, 14)) return unreadable();
        // Row, column and format index come first, two bytes each, then the value at 6. The format
        // is not looked at, which is why a date stays a serial number.
        TV_CHECK(cell(le16(d, 0), le16(d, 2), number_text(le_f64(d, 6))));
        break;
      case kRk:
        if (!at(d, 10)) return unreadable();
        TV_CHECK(cell(le16(d, 0), le16(d, 2), number_text(rk_number(le32(d, 6)))));
        break;
      case kMulRk: {
        if (!at(d, 6)) return unreadable();
        const uint16_t row = le16(d, 0), first = le16(d, 2);
        // Row, first column and a closing last column take 6 bytes, and a cell takes 6: format
        // index, then RK value. A record of 24 bytes holds 3 cells, with RK values at 6, 12 and
        // 18.
        const size_t n = (d.size() - 6) / 6;
        for (size_t i = 0; i < n; ++i)
          TV_CHECK(cell(row, static_cast<uint32_t>(first + i), number_text(rk_number(le32(d, 4 + 6 * i + 2)))));
        break;
      }
      case kLabelSst: {
        if (!at(d, 10)) return unreadable();
        uint32_t i = le32(d, 6);
        // Also catches an index into strings that the table announced but did not hold.
        if (i >= book.strings.size()) return unreadable();
        TV_CHECK(cell(le16(d, 0), le16(d, 2), book.strings[i]));
        break;
      }
      case kLabel:
      case kRString: {
        auto text = at(d, 6) ? cell_string(book, d, 6) : std::nullopt;
        if (!text) return unreadable();
        TV_CHECK(cell(le16(d, 0), le16(d, 2), *text));
        break;
      }
      case kBoolErr:
        if (!at(d, 8)) return unreadable();
        // Byte 7 tells whether byte 6 is an error code or a boolean.
        TV_CHECK(cell(le16(d, 0), le16(d, 2), d[7] ? error_text(d[6]) : (d[6] ? "true" : "false")));
        break;
      case kFormula: {
        if (!at(d, 14)) return unreadable();
        const uint16_t row = le16(d, 0), col = le16(d, 2);
        // 0xFFFF in the top two bytes would make the double a NaN, so the format uses it to mark a
        // result that is no number. Byte 6 then gives its kind.
        if (le16(d, 12) != 0xFFFF) {
          TV_CHECK(cell(row, col, number_text(le_f64(d, 6))));
        } else if (d[6] == 0) {
          // The text follows in a STRING record, so the cell is remembered and reported when that
          // arrives.
          string_row = row, string_col = col;
        } else if (d[6] == 1) {
          TV_CHECK(cell(row, col, d[8] ? "true" : "false"));
        } else if (d[6] == 2) {
          TV_CHECK(cell(row, col, error_text(d[8])));
        } else if (d[6] == 3) {
          TV_CHECK(cell(row, col, ""));
        }
        break;
      }
      case kString:
        // A STRING with no formula waiting for it is passed over.
        if (string_row >= 0) {
          auto text = cell_string(book, d, 0);
          if (!text) return unreadable();
          TV_CHECK(cell(static_cast<uint32_t>(string_row), string_col, *text));
          // Cleared so that a second STRING can't report the same cell again.
          string_row = -1;
        }
        break;
      default:
        break;
    }
  }
  return unreadable();  // the sheet never ended
}

}  // namespace

// Tries the worksheets in workbook order and returns the name of the first one that holds a cell.
// Its rows are then in `out`.
Result<std::string> read_xls(std::span<const uint8_t> bytes, TableBuilder& out) {
  CompoundFile cfb(bytes);
  auto stream = cfb.stream({"Workbook", "Book"});
  if (!stream) return unreadable();  // among others an encrypted xlsx, which is a compound file too
  TV_TRY(Book book, read_globals(*stream));
  for (const auto& sheet : book.sheets) {
    // Skips sheets that are no worksheets and those whose offset lies outside the stream.
    if (sheet.kind != 0 || sheet.offset >= stream->size()) continue;
    // read_range calls this twice. scan_sheet starts afresh at the offset each time, so both
    // passes see the same cells.
    auto read = read_range([&](const CellFn& cell) { return scan_sheet(*stream, book, sheet.offset, cell); }, out);
    if (!read) {
      if (passes_over(read.error())) continue;
      return read.error();
    }
    // False means a sheet without cells. It sent nothing to `out`, so the next sheet can use the
    // same builder.
    if (*read) return sheet.name;
  }
  return AppError::invalid(kNoData);
}

}  // namespace tv::sheet
