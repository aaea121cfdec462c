/*
 * Turns label jobs into the command text for a label printer. expand_label_jobs reads the items
 * and makes one LabelItem for each copy, group_label_rows sets them side by side and folds equal
 * rows, and layout_label places the parts of each label in dots. label_program runs the last two
 * and hands each layout to the TSPL or ZPL writer, so both languages share the same positions. It
 * does not test whether a barcode fits; check_label_barcodes has to pass on the same labels and
 * settings first.
 */
#include "printing/labels.h"

#include <algorithm>

#include "base/text.h"
#include "db/sqlite.h"
#include "printing/settings.h"

namespace tv {

namespace {

constexpr int64_t kDotsPerMm = 8;
// The same 2 mm that label_program adds between columns; the two must change together or the
// columns drift off their labels.
constexpr int64_t kBacking = 16;  // dots between two labels across the roll

// Leaves out the paise when they are zero: 79900 gives "Rs.799" and 1005 gives "Rs.10.05".
// Division drops the sign when the rupees are 0, so -50 needs its minus added by hand to give
// "Rs.-0.50".
std::string price_text(int64_t paise) {
  const int64_t r = paise / 100;
  const int64_t p = paise - 100 * r;
  std::string out = "Rs.";
  if (paise < 0 && r == 0) out += "-";
  out += std::to_string(r);
  if (p != 0) {
    const int64_t ap = p < 0 ? -p : p;
    out += "." + std::string(ap < 10 ? "0" : "") + std::to_string(ap);
  }
  return out;
}

struct Dims {
  int64_t w_mm, h_mm, W, H;
};
Dims dims_of(const LabelSettings& s) {
  LabelSize z = parse_label_size(s.size);
  return {z.width_mm, z.height_mm, z.width_mm * kDotsPerMm, z.height_mm * kDotsPerMm};
}

// The picture is checked before anything is read or printed.
bool usable_picture(const LabelImage& im) {
  // The writers send width and height as numbers ahead of the data, so the data must be exactly
  // that long; otherwise the printer would take commands for picture bytes or the reverse. 50
  // bytes are 400 dots.
  return im.width_bytes >= 1 && im.width_bytes <= 50 && im.height >= 1 && im.height <= 120 &&
         im.data.size() == static_cast<size_t>(im.width_bytes) * im.height;
}

std::string n(int64_t v) { return std::to_string(v); }

// Modules of a Code 128 symbol of the text, counted as code set B (11 each,
// plus start, check and stop): no printer's encoding is wider.
int64_t code128_width(std::string_view text) { return 11 * static_cast<int64_t>(char_count(text)) + 35; }

// The widest module of 2 and 1 dots that keeps the bars inside the label's
// side margins, or 0.
int64_t barcode_module(std::string_view text, bool ean13, int64_t label_w) {
  const int64_t modules = ean13 ? 95 : code128_width(text);
  // Keeps 12 dots free on either side. A 50 mm label has 400 - 24 = 376 dots of room: 13
  // characters of Code 128 need 178 modules, or 356 dots at module 2, while 14 need 378 and drop
  // to module 1.
  const int64_t room = label_w - 24;
  for (int64_t m : {2, 1})
    if (modules * m <= room) return m;
  return 0;
}

void tspl_label(std::string& out, const LabelLayout& l) {
  for (const auto& t : l.lines)
    out += "TEXT " + n(t.x) + "," + n(t.y) + ",\"" + n(static_cast<int>(t.font)) + "\",0,1,1,\"" + t.text + "\"\r\n";
  if (l.image) {
    out += "BITMAP " + n(l.image_x) + "," + n(l.image_y) + "," + n(l.image->width_bytes) + "," + n(l.image->height) +
           ",0,";
    // The picture holds a 1 for black, so each byte is inverted for TSPL; the ZPL writer sends the
    // bits as they are.
    for (uint8_t b : l.image->data) out.push_back(static_cast<char>(~b));  // a 0 bit prints black here
    out += "\r\n";
  }
  const std::string where = "BARCODE " + n(l.barcode_x) + "," + n(l.barcode_y) + ",";
  const std::string widths = ",1,0," + n(l.module) + "," + n(l.module) + ",\"";
  if (l.ean13)
    out += where + "\"EAN13\"," + n(l.barcode_height) + widths + l.barcode.substr(0, 12) + "\"\r\n";
  else
    out += where + "\"128\"," + n(l.barcode_height) + widths + l.barcode + "\"\r\n";
}

void zpl_label(std::string& out, const LabelLayout& l) {
  for (const auto& t : l.lines) {
    const char* font = t.font == LabelFont::Small ? "16,14" : t.font == LabelFont::Medium ? "22,18" : "28,24";
    out += "^FO" + n(t.x) + "," + n(t.y) + "^A0N," + font + "^FD" + t.text + "^FS\n";
  }
  if (l.image) {
    // ^GFA counts picture bytes, not the hex digits that stand for them, so 200 bytes are
    // announced as 200 though 400 digits follow.
    const std::string bytes = n(static_cast<int64_t>(l.image->data.size()));
    out += "^FO" + n(l.image_x) + "," + n(l.image_y) + "^GFA," + bytes + "," + bytes + "," +
           n(l.image->width_bytes) + "," + to_hex(l.image->data, true) + "^FS\n";
  }
  const std::string where = "^FO" + n(l.barcode_x) + "," + n(l.barcode_y) + "^BY" + n(l.module);
  // Only twelve digits are sent for an EAN-13, here and in TSPL; the printer works out the
  // thirteenth, which is_ean13 has already found to match.
  if (l.ean13)
    out += where + "^BEN," + n(l.barcode_height) + ",Y,N^FD" + l.barcode.substr(0, 12) + "^FS\n";
  else
    out += where + "^BCN," + n(l.barcode_height) + ",Y,N,N^FD" + l.barcode + "^FS\n";
}

}  // namespace

std::string label_text(std::string_view text, size_t count) {
  std::string s = printable_ascii(text);
  // These characters can start a ZPL command or end a quoted TSPL text.
  for (char& c : s)
    if (c == '^' || c == '~' || c == '"' || c == '\\') c = '\'';
  return truncate_chars(join_words(s), count);
}

LabelSize parse_label_size(std::string_view size) {
  LabelSize z;
  const auto x = size.find('x');
  if (x == std::string_view::npos) return z;
  // Each side falls back by itself: "40x5" gives 40 by 25. A text without an x keeps both default
  // sides, even if it is a number.
  auto side = [](std::string_view t, int64_t fallback) -> int64_t {
    auto v = plain_u32(t);
    return v && *v >= 10 && *v <= 300 ? static_cast<int64_t>(*v) : fallback;
  };
  z.width_mm = side(size.substr(0, x), 50);
  z.height_mm = side(size.substr(x + 1), 25);
  return z;
}

uint32_t label_columns(const LabelSettings& s) { return s.columns == 0 ? 1 : s.columns; }

bool is_ean13(std::string_view code) {
  if (code.size() != 13 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  int sum = 0;
  // Digits weigh 1 and 3 in turn from the left. For 2000000000015 the sum is 2 * 1 + 1 * 3 = 5, so
  // the check digit is 10 - 5 = 5, which matches.
  for (size_t i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (sum % 10 == 0 ? 0 : 10 - sum % 10) == code[12] - '0';
}

Result<ExpandedJobs> expand_label_jobs(sqlite3* conn, std::string_view shop, std::span<const LabelJob> jobs) {
  ExpandedJobs out;
  for (const LabelJob& job : jobs) {
    if (job.copies == 0) continue;
    // A bad picture refuses the whole request, while a missing item only adds to skipped.
    if (job.text_image && !usable_picture(*job.text_image))
      return AppError::invalid("label picture has a wrong size");
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT name, variant, barcode, price_paise, mrp_paise FROM items "
                                        "WHERE id = ?1 AND is_deleted = 0"));
    st.bind(1, job.product_id);
    TV_TRY(bool found, st.step());
    // Tests the cleaned barcode, since one made only of unprintable characters would leave nothing
    // to encode.
    if (!found || label_text(st.col_text(2), 40).empty()) {
      ++out.skipped;
      continue;
    }
    // Compares with the room left and does not add first, so a huge copy count cannot overflow.
    // The labels never exceed kMaxLabels, so the subtraction cannot wrap.
    if (job.copies > kMaxLabels - out.labels.size()) return AppError::invalid("at most 500 labels at a time");
    LabelItem item{std::string(shop), st.col_text(0), st.col_text(1), st.col_text(2),
                   st.col_int(3),     st.col_int(4),  job.text_image};
    out.labels.insert(out.labels.end(), job.copies, item);
  }
  return out;
}

std::vector<LabelRow> group_label_rows(std::span<const LabelItem> labels, uint32_t columns) {
  std::vector<LabelRow> rows;
  const size_t per = columns == 0 ? 1 : columns;
  for (size_t i = 0; i < labels.size(); i += per) {
    auto part = labels.subspan(i, std::min(per, labels.size() - i));
    // Only neighbouring rows are folded, which keeps the printing order. Seven equal labels in 3
    // columns give one row of three printed twice, then a row of one.
    if (!rows.empty() && std::ranges::equal(rows.back().labels, part)) {
      ++rows.back().repeats;
      continue;
    }
    rows.push_back({{part.begin(), part.end()}, 1});
  }
  return rows;
}

LabelLayout layout_label(const LabelItem& item, const LabelSettings& s, uint32_t column) {
  const Dims d = dims_of(s);
  // The left edge of this column's label: column 1 of 50 mm labels starts at 400 + 16 = 416.
  const int64_t a = column * (d.W + kBacking);
  const int64_t x0 = a + 12;
  LabelLayout l;
  int64_t y = 8;
  const std::string shop = label_text(item.shop, static_cast<size_t>((d.W - 24) / 8));
  if (s.show_shop && !label_text(item.shop, 40).empty()) {
    l.lines.push_back({x0, 8, LabelFont::Small, shop});
    y = 26;
  }
  int64_t next = 0;
  if (item.image) {
    // Points into the item, so the layout must not outlive it.
    l.image = &*item.image;
    l.image_x = x0;
    l.image_y = y;
    next = y + item.image->height + 2;
  } else {
    std::string name = label_text(item.name, 60);
    if (name.empty()) name = label_text(item.barcode, 40);
    // Takes 12 dots for a Medium character; the shop line above takes 8 for a Small one.
    const size_t m = static_cast<size_t>((d.W - 24) / 12);
    l.lines.push_back({x0, y, LabelFont::Medium, truncate_chars(name, m)});
    const std::string variant = label_text(item.variant, m);
    if (!variant.empty()) {
      l.lines.push_back({x0, y + 24, LabelFont::Medium, variant});
      next = y + 48;
    } else {
      next = y + 24;
    }
  }
  l.lines.push_back({x0, d.H - 30, LabelFont::Large, price_text(item.price_paise)});
  if (s.show_mrp && item.mrp_paise > item.price_paise) {
    std::string mrp = "MRP " + price_text(item.mrp_paise);
    const int64_t width = 8 * static_cast<int64_t>(char_count(mrp));
    // Right-aligned, 12 dots from the label's edge. "MRP Rs.999" is 80 dots wide and starts at 400
    // - 12 - 80 = 308; a text too wide for that starts at the left edge.
    l.lines.push_back({d.W - 12 < width ? a : a + d.W - 12 - width, d.H - 24, LabelFont::Small, std::move(mrp)});
  }
  l.barcode = label_text(item.barcode, 40);
  l.barcode_x = x0;
  l.barcode_y = next + 2;
  // Leaves 26 dots between the bars and the price for the digits printed under them. On a 50x25
  // label with shop and variant, next is 74, so the height is 170 - 102 = 68.
  l.barcode_height = std::clamp<int64_t>((d.H - 30) - (next + 28), 24, 90);
  l.ean13 = is_ean13(l.barcode);
  l.module = barcode_module(l.barcode, l.ean13, d.W);
  return l;
}

Status check_label_barcodes(std::span<const LabelItem> labels, const LabelSettings& s) {
  const Dims d = dims_of(s);
  for (const LabelItem& item : labels) {
    // Column 0 will do, since the module depends on the label's width and not on its place in the
    // row.
    const LabelLayout l = layout_label(item, s, 0);
    if (l.module != 0) continue;
    const std::string variant(trim_white_space(item.variant));
    std::string name(trim_white_space(item.name));
    if (!variant.empty()) name += " (" + variant + ")";
    return AppError::invalid("the barcode " + l.barcode + " of " + name + " is too long for a " + n(d.w_mm) + "x" +
                             n(d.h_mm) + " mm label; give it a shorter barcode");
  }
  return {};
}

std::string label_program(std::span<const LabelItem> labels, const LabelSettings& s) {
  const Dims d = dims_of(s);
  const uint32_t columns = label_columns(s);
  const bool zpl = s.language == "zpl";
  std::string out;
  if (!zpl) {
    // Each column adds 2 mm of backing except the last: two 50 mm labels make 2 * 52 - 2 = 102 mm.
    // The ZPL width below is the same sum in dots, 816.
    out += "SIZE " + n(columns * (d.w_mm + 2) - 2) + " mm," + n(d.h_mm) + " mm\r\n";
    out += "GAP " + n(s.gap_mm) + " mm,0 mm\r\n";
    out += "DIRECTION 1\r\nREFERENCE 0,0\r\nCODEPAGE 1252\r\n";
  }
  for (const LabelRow& row : group_label_rows(labels, columns)) {
    if (zpl)
      out += "^XA^CI0^PW" + n(8 * (d.w_mm + 2) * columns - 16) + "^LL" + n(d.H) + "^LH0,0\n";
    else
      out += "CLS\r\n";
    // The last row may hold fewer labels than columns; the rest of it stays blank.
    for (uint32_t c = 0; c < row.labels.size(); ++c) {
      const LabelLayout l = layout_label(row.labels[c], s, c);
      if (zpl) zpl_label(out, l);
      else tspl_label(out, l);
    }
    if (zpl) out += "^PQ" + n(row.repeats) + "^XZ\n";
    else out += "PRINT " + n(row.repeats) + ",1\r\n";
  }
  return out;
}

LabelItem sample_label(std::string_view shop) {
  // A valid EAN-13 code and an MRP above the price, so the sample can show both.
  return {std::string(shop), "Cotton Shirt CS-104", "L / Blue", "2000000000015", 79900, 99900, std::nullopt};
}

}  // namespace tv
