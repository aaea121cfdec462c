// xlsx and xlsm: the workbook's sheet list and relations through pugixml
// (small parts), the string table and the sheets through the streaming
// scanner (large parts). Each sheet is scanned twice: once for its used
// range, once for its rows.
#include <pugixml.hpp>

#include "catalog/sheet_formats.h"
#include "base/text.h"
#include "catalog/sheet_xml.h"

namespace tv::sheet {

namespace {

using Token = XmlScanner::Token;

std::string_view local_name(const char* q) {
  std::string_view s(q);
  size_t colon = s.find(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

const char* attr_by_local(const pugi::xml_node& n, std::string_view local) {
  for (auto a : n.attributes())
    if (local_name(a.name()) == local) return a.value();
  return nullptr;
}

// Excel writes characters XML cannot hold as _xHHHH_ (and a literal "_x" as
// _x005F_x).
std::string unescape_ooxml(std::string s) {
  if (s.find("_x") == std::string::npos) return s;
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  std::string out;
  for (size_t i = 0; i < s.size();) {
    // An escape takes seven characters: "_x000D_" becomes the one character 13. In "_x005F_x000D_"
    // the first seven give "_" and the scan goes on at "x000D_", which no longer starts with an
    // underscore and stays literal.
    if (i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && hex(s[i + 2]) && hex(s[i + 3]) && hex(s[i + 4]) &&
        hex(s[i + 5]) && s[i + 6] == '_') {
      append_utf8(out, static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
      i += 7;
    } else {
      out += s[i++];
    }
  }
  return out;
}

Result<pugi::xml_document> load_small(ZipBook& zip, std::string_view part) {
  TV_TRY(std::string xml, zip.read(part, kMaxSmallPartBytes));
  pugi::xml_document doc;
  // load_buffer makes its own copy, so the document may outlive `xml`.
  if (!doc.load_buffer(xml.data(), xml.size())) return unreadable();
  return doc;
}

// The text of a string item (<si> or <is>): its <t> pieces, phonetic runs left out.
std::optional<std::string> rich_text(XmlScanner& x) {
  // The scanner is at the item's Start, so the item's own level counts in `depth`. End tokens
  // arrive after the level is removed, hence a smaller depth marks this item's end, also when the
  // item is an empty element.
  const size_t depth = x.depth();
  std::string out;
  size_t phonetic = 0;  // depth of an open <rPh>, 0 outside
  for (;;) {
    Token t = x.next();
    if (t == Token::Error || t == Token::Done) return std::nullopt;
    if (t == Token::End) {
      if (x.depth() < depth) return unescape_ooxml(std::move(out));
      if (phonetic && x.depth() < phonetic) phonetic = 0;
    } else if (t == Token::Start) {
      if (x.name() == "rPh") phonetic = x.depth();
      else if (x.name() == "t" && !phonetic) {
        // element_text also consumes the End of the `t` element, so this loop next sees what
        // follows it.
        auto text = x.element_text();
        if (!text) return std::nullopt;
        out += *text;
      }
    }
  }
}

Result<std::vector<std::string>> read_shared_strings(ZipBook& zip, const std::string& part) {
  std::vector<std::string> strings;
  if (part.empty() || !zip.has(part)) return strings;
  TV_TRY(std::string xml, zip.read(part, kMaxPartBytes));
  XmlScanner x(xml);
  for (;;) {
    Token t = x.next();
    if (t == Token::Done) return strings;
    if (t == Token::Error) return unreadable();
    if (t == Token::Start && x.name() == "si") {
      auto s = rich_text(x);
      if (!s) return unreadable();
      if (strings.size() >= kMaxScanCells) return too_much();
      strings.push_back(std::move(*s));
    }
  }
}

// One <c> element, the scanner at its Start: calls `cell` when it has a value.
Status read_cell(XmlScanner& x, const std::vector<std::string>& strings, uint32_t row, uint32_t col,
                 const CellFn& cell) {
  // Read before the first next(), because the following Start tag replaces the scanner's
  // attributes.
  const std::string type = x.attr("t").value_or("n");
  const size_t depth = x.depth();
  std::optional<std::string> v, inline_text;
  bool formula = false;
  for (;;) {
    Token t = x.next();
    if (t == Token::Error || t == Token::Done) return unreadable();
    if (t == Token::End && x.depth() < depth) break;
    // Only direct children count, and each branch below reads its child to the end, so the depth
    // is back at the cell's own level for the next turn.
    if (t != Token::Start || x.depth() != depth + 1) continue;
    if (x.name() == "v") {
      v = x.element_text();
      if (!v) return unreadable();
    } else if (x.name() == "is") {
      inline_text = rich_text(x);
      if (!inline_text) return unreadable();
    } else if (x.name() == "f") {
      formula = true;
      if (!x.element_text()) return unreadable();
    } else if (!x.element_text()) {
      return unreadable();
    }
  }
  // Writers that do not calculate (openpyxl) leave a formula's cached value
  // out or empty; only a text result can be empty of its own.
  if (formula && !inline_text && (!v || (v->empty() && type != "str" && type != "inlineStr")))
    return cell(row, col, kNoStoredValue);
  if (type == "inlineStr") {
    if (inline_text) return cell(row, col, std::move(*inline_text));
    if (v) return cell(row, col, unescape_ooxml(std::move(*v)));
    return {};
  }
  // A cell without a value, such as one that only carries a style, makes no call at all.
  if (!v) return {};
  if (type == "s") {
    size_t i = 0;
    try {
      // stoul throws on text that is no number or is too large; both become an unreadable file.
      i = std::stoul(*v);
    } catch (...) {
      return unreadable();
    }
    if (i >= strings.size()) return unreadable();
    return cell(row, col, strings[i]);
  }
  if (type == "str") return cell(row, col, unescape_ooxml(std::move(*v)));
  // Placed after the "str" case, so an empty text result is still reported while an empty value of
  // the remaining types is not.
  if (v->empty()) return {};
  if (type == "b") return cell(row, col, (*v == "1" || *v == "true") ? "true" : "false");
  if (type == "e") return cell(row, col, *v == "#GETTING_DATA" ? "#DATA!" : *v);
  if (type == "d") return cell(row, col, std::move(*v));
  return cell(row, col, number_text(*v));
}

// Every cell with a value, in file order. Rows must come in ascending order.
Status scan_xml_sheet(std::string_view xml, const std::vector<std::string>& strings, const CellFn& cell) {
  XmlScanner x(xml);
  bool in_data = false;
  int64_t row = -1, col = -1;
  for (;;) {
    Token t = x.next();
    if (t == Token::Done) return {};
    if (t == Token::Error) return unreadable();
    if (t == Token::End && x.name() == "sheetData") in_data = false;
    if (t != Token::Start) continue;
    if (x.name() == "sheetData") {
      in_data = true;
    } else if (in_data && x.name() == "row") {
      // A row without a number follows the one before it. The file counts from 1, so r="5" becomes
      // row 4.
      int64_t r = row + 1;
      if (auto ra = x.attr("r")) {
        try {
          r = std::stoll(*ra) - 1;
        } catch (...) {
          return unreadable();
        }
      }
      // Repeated or descending rows are unreadable, while a row past the limit is too much, so the
      // two causes stay apart.
      if (r <= row || r < 0 || r >= kMaxRangeRows) return r >= kMaxRangeRows ? too_much() : unreadable();
      row = r;
      col = -1;
    } else if (in_data && x.name() == "c") {
      if (row < 0) return unreadable();
      // A cell without a reference takes the column after the last one. With a reference,
      // parse_cell_ref overwrites both values, and its row must agree with the enclosing row.
      uint32_t r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(col + 1);
      if (auto ref = x.attr("r")) {
        if (!parse_cell_ref(*ref, r, c) || r != row) return unreadable();
      }
      if (static_cast<int64_t>(c) <= col) return unreadable();
      if (c >= kMaxRangeCols) return too_much();
      col = c;
      // read_cell consumes everything up to the cell's End, so this loop never sees the cell's
      // children.
      TV_CHECK(read_cell(x, strings, r, c, cell));
    }
  }
}

}  // namespace

bool parse_cell_ref(std::string_view ref, uint32_t& row, uint32_t& col) {
  size_t i = 0;
  uint64_t c = 0, r = 0;
  while (i < ref.size() && ref[i] == '$') ++i;
  size_t letters = i;
  // Letters are base 26 digits from 1 to 26: "AB12" gives c = 1 * 26 + 2 = 28 and r = 12, so
  // column 27 and row 11. With more than four letters or eight digits the leftover characters fail
  // the checks below, which also keeps both values within 32 bits.
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i - letters < 4; ++i) c = c * 26 + (ref[i] - 'A' + 1);
  if (i == letters) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  size_t digits = i;
  for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - digits < 8; ++i) r = r * 10 + (ref[i] - '0');
  if (i == digits || i != ref.size() || r == 0) return false;
  row = static_cast<uint32_t>(r - 1);
  col = static_cast<uint32_t>(c - 1);
  return true;
}

Result<Relations> read_relations(ZipBook& zip, std::string_view rels_part, std::string_view base_folder) {
  Relations rels;
  // A missing relations part gives an empty list and no error; lookups then return an empty path.
  if (!zip.has(rels_part)) return rels;
  TV_TRY(pugi::xml_document doc, load_small(zip, rels_part));
  for (auto n : doc.document_element().children()) {
    if (local_name(n.name()) != "Relationship") continue;
    // External targets lie outside the zip and must not be resolved to a part name.
    if (std::string_view(n.attribute("TargetMode").value()) == "External") continue;
    rels.push_back({n.attribute("Id").value(), n.attribute("Type").value(),
                    resolve_part(base_folder, n.attribute("Target").value())});
  }
  return rels;
}

std::string relation_part(const Relations& rels, std::string_view id) {
  for (const auto& r : rels)
    if (r.id == id) return r.part;
  return {};
}

std::string relation_of_type(const Relations& rels, std::string_view type_tail) {
  for (const auto& r : rels) {
    std::string_view t = r.type;
    // The tail must be a whole last segment: a type ending in "/sharedStrings" matches, one ending
    // in "/xsharedStrings" does not. The size test comes first so that the character before the
    // tail exists.
    if (t.size() > type_tail.size() && t.ends_with(type_tail) && t[t.size() - type_tail.size() - 1] == '/')
      return r.part;
  }
  return {};
}

Result<std::string> read_xlsx(ZipBook& zip, TableBuilder& out) {
  TV_TRY(Relations rels, read_relations(zip, "xl/_rels/workbook.xml.rels", "xl/"));
  TV_TRY(pugi::xml_document book, load_small(zip, "xl/workbook.xml"));
  SheetParts sheets;
  for (auto n : book.document_element().children()) {
    if (local_name(n.name()) != "sheets") continue;
    for (auto s : n.children()) {
      if (local_name(s.name()) != "sheet") continue;
      // The id attribute carries a namespace prefix that a writer may choose freely, so it is
      // found by local name.
      const char* id = attr_by_local(s, "id");
      sheets.emplace_back(s.attribute("name").value(), id ? relation_part(rels, id) : std::string());
    }
  }
  std::string strings_part = relation_of_type(rels, "sharedStrings");
  // Without a relation of this type the usual path is tried; if that part is missing too, the
  // string list stays empty.
  if (strings_part.empty()) strings_part = "xl/sharedStrings.xml";
  TV_TRY(std::vector<std::string> strings, read_shared_strings(zip, strings_part));

  return first_sheet_with_cells(
      zip, sheets,
      [&](std::string_view part, const CellFn& cell) { return scan_xml_sheet(part, strings, cell); }, out);
}

}  // namespace tv::sheet
