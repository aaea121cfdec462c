// ods: the tables of content.xml, read with the streaming scanner. Rows and
// cells may carry repeat counts (a sheet ends in a million repeated empty
// rows); empty repeats are skipped without being unfolded, and repeats of
// cells with a value count towards the scan limit before any is built.
#include <charconv>

#include "catalog/sheet_formats.h"
#include "catalog/sheet_xml.h"

namespace tv::sheet {

namespace {

using Token = XmlScanner::Token;

uint64_t repeat_of(const XmlScanner& x, std::string_view attr) {
  auto v = x.attr(attr);
  if (!v) return 1;
  uint64_t n = 0;
  auto r = std::from_chars(v->data(), v->data() + v->size(), n);
  if (r.ec != std::errc() || n == 0) return 1;
  return std::min<uint64_t>(n, uint64_t{1} << 32);
}

// One cell, the scanner at its Start and left at its End. False when it
// holds no value; `text` is its text then. `unvalued`: a formula saved
// without its result.
Result<bool> read_cell(XmlScanner& x, std::string& text, bool& unvalued) {
  text.clear();
  const std::string type = x.attr("value-type").value_or("");
  const bool formula = x.attr("formula").has_value();
  bool stored = false;
  for (const char* a : {"value", "date-value", "time-value", "boolean-value", "string-value"})
    stored = stored || x.attr(a).has_value();
  std::optional<std::string> value;
  if (type == "float" || type == "percentage" || type == "currency") value = number_text(x.attr("value").value_or(""));
  else if (type == "date") value = x.attr("date-value");
  else if (type == "time") value = x.attr("time-value");
  else if (type == "boolean") {
    auto b = x.attr("boolean-value").value_or("");
    value = (b == "true" || b == "1") ? "true" : "false";
  } else if (type == "string") {
    if (auto s = x.attr("string-value"); s && !s->empty()) value = std::move(*s);
  }

  const size_t depth = x.depth();
  size_t paragraphs = 0, in_paragraph = 0;
  for (;;) {
    Token t = x.next();
    if (t == Token::Error || t == Token::Done) return unreadable();
    if (t == Token::End) {
      if (x.depth() < depth) break;
      if (in_paragraph && x.depth() < in_paragraph) in_paragraph = 0;
      continue;
    }
    if (t == Token::Text) {
      if (in_paragraph && !value) text += x.text();
    } else if (x.name() == "annotation") {
      if (!x.element_text()) return unreadable();  // a comment, not the cell's text
    } else if (x.depth() == depth + 1 && (x.name() == "p" || x.name() == "h")) {
      if (paragraphs++ && !value) text += '\n';
      in_paragraph = x.depth();
    } else if (in_paragraph && !value) {
      if (x.name() == "s") text.append(std::min<uint64_t>(repeat_of(x, "c"), kMaxCellBytes), ' ');
      else if (x.name() == "tab") text += '\t';
      else if (x.name() == "line-break") text += '\n';
    }
    if (text.size() > kMaxCellBytes) return too_much();
  }
  unvalued = formula && !stored && text.empty();
  if (unvalued) return true;
  if (value) {
    text = std::move(*value);
    return true;
  }
  return !type.empty() || !text.empty();
}

struct Table {
  std::string name;
  CellBounds bounds;
};

// Visits every table. Pass 1 (`rows` null) fills each table's bounds; pass 2
// sends the rows of table `chosen` to `rows`.
Status scan_tables(std::string_view xml, std::vector<Table>& tables, size_t chosen, RangeRows* rows) {
  XmlScanner x(xml);
  size_t sheet_depth = 0, table_depth = 0;
  uint64_t row = 0, col = 0, row_repeat = 1;
  bool row_has_value = false;
  std::string text;
  bool unvalued = false;
  for (;;) {
    Token t = x.next();
    if (t == Token::Done) return sheet_depth || !tables.empty() ? Status{} : unreadable();
    if (t == Token::Error) return unreadable();
    if (t == Token::End) {
      if (table_depth && x.depth() < table_depth) table_depth = 0;
      else if (table_depth && x.name() == "table-row") {
        if (rows && row_has_value && tables.size() - 1 == chosen) TV_CHECK(rows->flush(row_repeat));
        row += row_repeat;
      }
      continue;
    }
    if (t != Token::Start) continue;
    if (x.name() == "spreadsheet") {
      sheet_depth = x.depth();
    } else if (sheet_depth && !table_depth && x.name() == "table" && x.depth() == sheet_depth + 1) {
      table_depth = x.depth();
      if (rows) tables.resize(tables.size() + 1);  // pass 2 counts tables again
      else tables.push_back({x.attr("name").value_or(""), {}});
      row = 0;
    } else if (table_depth && x.name() == "table-row") {
      row_repeat = repeat_of(x, "number-rows-repeated");
      row_has_value = false;
      col = 0;
    } else if (table_depth && (x.name() == "table-cell" || x.name() == "covered-table-cell")) {
      const uint64_t col_repeat = repeat_of(x, "number-columns-repeated");
      TV_TRY(bool has_value, read_cell(x, text, unvalued));
      if (has_value) {
        row_has_value = true;
        if (!rows) {
          TV_CHECK(tables.back().bounds.add(row, col, row_repeat, col_repeat));
        } else if (tables.size() - 1 == chosen) {
          for (uint64_t k = 0; k < col_repeat; ++k)
            TV_CHECK(rows->put(static_cast<uint32_t>(row), static_cast<uint32_t>(col + k),
                               unvalued ? std::string_view(kNoStoredValue) : std::string_view(text)));
        }
      }
      col += col_repeat;
    }
  }
}

}  // namespace

Result<std::string> read_ods(ZipBook& zip, TableBuilder& out) {
  TV_TRY(std::string xml, zip.read("content.xml", kMaxPartBytes));
  std::vector<Table> tables;
  TV_CHECK(scan_tables(xml, tables, 0, nullptr));
  for (size_t i = 0; i < tables.size(); ++i) {
    const CellBounds& b = tables[i].bounds;
    if (!b.any()) continue;
    TV_CHECK(b.check_area());
    RangeRows rows(b, out);
    std::vector<Table> again;
    TV_CHECK(scan_tables(xml, again, i, &rows));
    TV_CHECK(rows.finish());
    return tables[i].name;
  }
  return AppError::invalid(kNoData);
}

}  // namespace tv::sheet
