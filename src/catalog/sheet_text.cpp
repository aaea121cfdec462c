// The text path: UTF-8 (byte-order marks dropped) or else ISO-8859-1, the
// delimiter counted in the first ten lines, then a CSV dialect with double
// quotes, records of any length and no header handling.
#include "base/text.h"
#include "catalog/sheet_formats.h"

namespace tv::sheet {

namespace {

bool valid_utf8(std::span<const uint8_t> b) {
  for (size_t i = 0; i < b.size();) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    if (b.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string decode(std::span<const uint8_t> bytes) {
  if (!valid_utf8(bytes)) return latin1_to_string(bytes);
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  return std::string(s);
}

char pick_delimiter(std::string_view text) {
  size_t commas = 0, semis = 0, tabs = 0, lines = 0;
  for (char c : text) {
    if (c == '\n' && ++lines == 10) break;
    commas += c == ',';
    semis += c == ';';
    tabs += c == '\t';
  }
  char d = ',';
  size_t best = commas;
  if (tabs > best) d = '\t', best = tabs;
  if (semis > best) d = ';';
  return d;
}

}  // namespace

Status read_text_rows(std::span<const uint8_t> bytes, TableBuilder& out) {
  const std::string text = decode(bytes);
  const char delim = pick_delimiter(text);
  std::vector<std::string> record;
  std::string field;
  auto end_field = [&]() -> Status {
    if (record.size() >= kMaxRangeCols) return too_much();
    std::string_view cell = strip_sheet_quote(trim_white_space(field));
    record.emplace_back(cell.size() == field.size() ? std::move(field) : std::string(cell));
    field.clear();
    return {};
  };
  auto end_record = [&]() -> Status {
    TV_CHECK(end_field());
    TV_CHECK(out.add_row(record));
    record.clear();
    return {};
  };

  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // One field, then its delimiter or the end of its record.
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= n) return AppError::invalid(kBrokenCsv);  // the quote never closes
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    }
    // Unquoted text, and any text after a closing quote, up to the delimiter.
    size_t stop = i;
    while (stop < n && text[stop] != delim && text[stop] != '\n' && text[stop] != '\r') ++stop;
    field.append(text, i, stop - i);
    i = stop;
    if (i >= n) break;
    if (text[i] == delim) {
      TV_CHECK(end_field());
      ++i;
      if (i == n) return end_record();
      continue;
    }
    i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    TV_CHECK(end_record());
  }
  if (!field.empty() || !record.empty()) TV_CHECK(end_record());
  return {};
}

}  // namespace tv::sheet
