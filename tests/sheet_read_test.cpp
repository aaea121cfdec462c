/*
 * Runs sheet_read_rows over workbooks and text files and compares sheet name, headers, rows and
 * error messages with exact expected values. Input comes from stored fixtures or from archives put
 * together in memory: small builders write the XML or binary parts, zip_of packs them, and read_ok
 * or read_error passes the bytes on together with a file name. The name matters, because the
 * extension helps choose how the bytes are read. Later tests cover size limits, text decoding,
 * delimiters and the text form of numbers.
 */
#include "catalog/sheet_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <zip.h>

#include "catalog/sheet_table.h"
#include "support.h"

namespace tv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> sheet_fixture(const std::string& name) {
  // Binary mode keeps the bytes unchanged on platforms that translate line ends. A missing fixture
  // is reported here by name, and the empty vector then fails the caller's checks too.
  std::ifstream in(fs::path(TAVRELON_SOURCE_DIR) / "tests" / "data" / "sheets" / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// On failure this records the message and hands back an empty SheetData, so the caller's
// comparisons fail normally instead of dereferencing an error.
SheetData read_ok(std::span<const uint8_t> bytes, std::string_view name) {
  auto r = sheet_read_rows(bytes, name);
  EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message());
  return r ? *r : SheetData{};
}

// A refusal must carry ErrorKind::Invalid as well as its message. If the file was read after all,
// the empty text returned makes the caller's comparison fail as well.
std::string read_error(std::span<const uint8_t> bytes, std::string_view name) {
  auto r = sheet_read_rows(bytes, name);
  EXPECT_FALSE(r) << name << " was read";
  if (r) return "";
  EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
  return r.error().message();
}

// The temporary vector lives until the full expression ends, which covers the whole read through
// the span; the result is returned by value.
SheetData csv(std::string_view text, std::string_view name = "list.csv") { return read_ok(bytes_of(text), name); }

// A zip archive of the given parts, built in memory.
std::vector<uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close drops the archive's own reference to the source. The extra one taken here keeps the
  // finished buffer alive so it can be read afterwards, and zip_source_free below gives it back.
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (const auto& [name, data] : parts) {
    // The last argument 0 leaves ownership with the caller. libzip reads the data only when the
    // archive is closed, so the strings in parts must stay in place until then; the reference
    // parameter ensures that.
    zip_source_t* part = zip_source_buffer(z, data.data(), data.size(), 0);
    EXPECT_GE(zip_file_add(z, name.c_str(), part, ZIP_FL_OVERWRITE), 0);
  }
  EXPECT_EQ(zip_close(z), 0);
  // The size is known only after the close has written the archive into the buffer, so stat, open
  // and read come in this order.
  zip_stat_t st;
  zip_source_stat(src, &st);
  std::vector<uint8_t> out(st.size);
  zip_source_open(src);
  zip_source_read(src, out.data(), out.size());
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

// A minimal xlsx: sheet parts in order, named Sheet1, Sheet2, ...
std::vector<uint8_t> xlsx_of(const std::vector<std::string>& sheet_data, std::string shared = "") {
  std::string book = "<workbook xmlns:r=\"r\"><sheets>", rels = "<Relationships>";
  std::vector<std::pair<std::string, std::string>> parts;
  for (size_t i = 0; i < sheet_data.size(); ++i) {
    // One number ties the three places together: for i = 0 the workbook names Sheet1 with rId1,
    // the relationship maps rId1 to worksheets/sheet1.xml, and the part is stored under that path.
    // The sheet text goes in as raw XML, so callers must escape it themselves.
    std::string n = std::to_string(i + 1);
    book += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"x/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml", "<worksheet><sheetData>" + sheet_data[i] + "</sheetData></worksheet>");
  }
  // The shared string part is left out when no strings are given, so most workbooks here also show
  // that it is optional.
  if (!shared.empty()) parts.emplace_back("xl/sharedStrings.xml", "<sst>" + shared + "</sst>");
  parts.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  return zip_of(parts);
}

// The tables argument is raw XML and must use the prefixes office, table and text, which are
// declared on the root element here.
std::vector<uint8_t> ods_of(const std::string& tables) {
  return zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                 {"content.xml", "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
                                 "<office:body><office:spreadsheet>" + tables +
                                     "</office:spreadsheet></office:body></office:document-content>"}});
}

// ---- xlsb parts ---------------------------------------------------------

std::string u32le(uint32_t v) {
  // Lowest byte first, so 1 becomes 01 00 00 00 whatever the byte order of the machine.
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
std::string wide(std::string_view ascii) {
  // The prefix counts characters, not bytes: "rId1" is written as the count 4 followed by 8 bytes.
  // The zero high byte is right for ASCII only.
  std::string out = u32le(static_cast<uint32_t>(ascii.size()));
  for (char c : ascii) out += c, out += '\0';
  return out;
}
std::string record(uint32_t type, const std::string& data) {
  std::string out;
  // A type below 0x80 takes one byte. A larger one is split into seven low bits with the top bit
  // set and then the rest: 156 becomes 9C 01. Two bytes are enough for types below 0x4000.
  if (type < 0x80) out += char(type);
  else out += char((type & 0x7F) | 0x80), out += char(type >> 7);
  // The length goes out seven bits at a time, lowest first, with the top bit set while more
  // follow: 200 becomes C8 01. The test for the end comes after the write, so an empty record
  // still gets its single zero length byte.
  for (size_t n = data.size();;) {
    out += char((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
    n >>= 7;
    if (!n) break;
  }
  return out + data;
}
// Row numbers count from zero. The 13 zero bytes fill the rest of the header, and the cells that
// follow belong to this row until the next header.
std::string row_hdr(uint32_t row) { return record(0, u32le(row) + std::string(13, '\0')); }
// The column counts from zero too; the second four-byte field stays zero, and the layout of value
// depends on the record type.
std::string cell(uint32_t type, uint32_t col, const std::string& value) {
  return record(type, u32le(col) + u32le(0) + value);
}
std::string f64le(double v) {
  // Copying through memcpy gives the bit pattern of the double without breaking aliasing rules;
  // the low half is written first.
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return u32le(static_cast<uint32_t>(bits)) + u32le(static_cast<uint32_t>(bits >> 32));
}

std::vector<uint8_t> xlsb_fixture() {
  // The first sheet listed is the one without cells, so the reader has to move on to "Binary" to
  // find a table.
  std::string book = record(156, u32le(0) + u32le(1) + wide("rId1") + wide("Empty")) +
                     record(156, u32le(0) + u32le(2) + wide("rId2") + wide("Binary"));
  std::string strings = record(19, std::string(1, '\0') + wide("Name")) + record(19, std::string(1, '\0') + wide("Price"));
  std::string empty = record(145, "") + record(146, "");
  // The cells use different encodings for similar values. Type 7 points into the shared strings,
  // while type 6 holds its text. In type 2 the low two bits are flags: 1450 with both set is 1450
  // / 100 = 14.5, and -7 with only the upper one set is the integer -7. Row 2 is skipped, which
  // must not produce an empty row in the answer.
  std::string sheet = record(145, "") +
                      row_hdr(0) + cell(7, 0, u32le(0)) + cell(7, 1, u32le(1)) + cell(6, 2, wide("Fresh")) +
                      cell(6, 3, wide("Code")) +
                      row_hdr(1) + cell(6, 0, wide("Maggi")) + cell(2, 1, u32le((1450u << 2) | 3)) +
                      cell(4, 2, std::string(1, '\1')) + cell(5, 3, f64le(8901058000017.0)) +
                      row_hdr(3) + cell(8, 0, wide("Salt") + std::string(6, '\0')) + cell(9, 1, f64le(28)) +
                      cell(3, 2, std::string(1, '\x2A')) + cell(2, 3, u32le(uint32_t(-7) << 2 | 2)) + record(146, "");
  // One sheet target is relative to xl/ and the other is an absolute path inside the archive. The
  // second leads to the sheet with the data, so both spellings have to be resolved.
  return zip_of({{"xl/workbook.bin", book},
                 {"xl/_rels/workbook.bin.rels",
                  "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.bin\"/>"
                  "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"/xl/worksheets/sheet2.bin\"/>"
                  "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"sharedStrings.bin\"/></Relationships>"},
                 {"xl/sharedStrings.bin", strings},
                 {"xl/worksheets/sheet1.bin", empty},
                 {"xl/worksheets/sheet2.bin", sheet}});
}

// ---- workbooks --------------------------------------------------------------

TEST(SheetRead, WorkbooksMadeByASpreadsheetProgram) {
  const std::vector<std::string> headers{"Item Name", "Qty", "Rate", "Amount", "Barcode", "Added", "Fresh", "Check"};
  struct Case {
    const char* file;
    const char* salt_amount;  // the formula -3 * 0.1 as each format keeps its result
    const char* date;
    const char* noon;
  };
  // The same date cell comes back as a serial number from xlsx and xls but as ISO text from ods,
  // and noon adds half a day, .5, to the serial. The reader passes on what the format stores
  // instead of unifying it.
  for (auto c : std::initializer_list<Case>{
           {"workbook.xlsx", "-0.3", "45292", "45292.5"},
           {"workbook.xls", "-0.30000000000000004", "45292", "45292.5"},
           {"workbook.ods", "-0.3", "2024-01-01", "2024-01-01T12:00:00"},
       }) {
    SCOPED_TRACE(c.file);
    SheetData d = read_ok(sheet_fixture(c.file), c.file);
    // The first sheet holds no cell; the title above the header is left out.
    EXPECT_EQ(d.sheet, "Price list");
    EXPECT_EQ(d.headers, headers);
    EXPECT_EQ(d.total_rows, 3u);
    // Inner spaces survive, long codes stay whole digits without an exponent, and cells missing at
    // the end of a row are filled with empty text up to the header width.
    EXPECT_EQ(d.rows, (Rows{{"Maggi Noodles 70 g", "14", "14.5", "203", "8901058000017", c.date, "true", "#N/A"},
                            {"Tata   Salt", "-3", "0.1", c.salt_amount, "1000000000000000", c.noon, "false", "#DIV/0!"},
                            {"Fortune Oil", "24.75", "", "x", "", "", "", ""}}));
  }
}

TEST(SheetRead, LongStringTablesInEveryFormat) {
  // An xls record is limited in size, so a long string table continues over several records. The
  // rows probed at the start, middle and end mix Devanagari and Latin text, which would expose a
  // slip at such a boundary.
  for (const char* file : {"many.xls", "many.xlsx", "many.ods"}) {
    SCOPED_TRACE(file);
    SheetData d = read_ok(sheet_fixture(file), file);
    EXPECT_EQ(d.headers, (std::vector<std::string>{"Name", "Qty"}));
    ASSERT_EQ(d.rows.size(), 700u);
    EXPECT_EQ(d.rows[0], (std::vector<std::string>{"सामान क्रमांक 0000 लंबा नाम", "0"}));
    EXPECT_EQ(d.rows[451], (std::vector<std::string>{"Item number 0451 with a long name", "451"}));
    EXPECT_EQ(d.rows[699], (std::vector<std::string>{"सामान क्रमांक 0699 लंबा नाम", "699"}));
  }
}

TEST(SheetRead, BinaryWorkbook) {
  SheetData d = read_ok(xlsb_fixture(), "stock.xlsb");
  EXPECT_EQ(d.sheet, "Binary");
  EXPECT_EQ(d.headers, (std::vector<std::string>{"Name", "Price", "Fresh", "Code"}));
  // The code was stored as a double and must come out as whole digits. Sheet row 3 follows row 1
  // directly, since the gap has no cells.
  EXPECT_EQ(d.rows, (Rows{{"Maggi", "14.5", "true", "8901058000017"}, {"Salt", "28", "#N/A", "-7"}}));
}

TEST(SheetRead, WorkbookCellsAndSheets) {
  // Inline strings, booleans, errors, ISO dates, numbers kept as text, and
  // cells without a reference.
  SheetData d = read_ok(
      xlsx_of({"<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>Name</t></is></c><c t=\"s\"><v>0</v></c></row>"
               "<row r=\"4\"><c r=\"B4\" t=\"str\"><v>A_x0026_B</v></c><c r=\"C4\" t=\"b\"><v>0</v></c></row>"
               "<row r=\"5\"><c r=\"B5\" t=\"e\"><v>#GETTING_DATA</v></c><c r=\"C5\" t=\"d\"><v>2024-01-01</v></c>"
               "<c r=\"D5\"><v>1.4E1</v></c></row>"},
              "<si><r><t>Pr</t></r><r><t>ice</t></r><rPh><t>x</t></rPh></si>"),
      "book.xlsx");
  EXPECT_EQ(d.sheet, "Sheet1");
  // The table starts at column B because A is empty throughout. The second header has no reference
  // and so takes the column after B3; its text joins the two runs of shared string 0 and leaves
  // out the phonetic part. D5 widens the table, which adds the empty third header.
  EXPECT_EQ(d.headers, (std::vector<std::string>{"Name", "Price", ""}));
  // The escape _x0026_ is decoded to an ampersand, #GETTING_DATA is reported as #DATA!, and 1.4E1
  // is written out as 14.
  EXPECT_EQ(d.rows, (Rows{{"A&B", "false", ""}, {"#DATA!", "2024-01-01", "14"}}));

  // Formula cells saved without their results are empty and named; a
  // formula with its result, or with an empty text result, is read as usual.
  d = read_ok(xlsx_of({"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Item</t></is></c>"
                       "<c r=\"B1\" t=\"inlineStr\"><is><t>Price</t></is></c></row>"
                       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Tea</t></is></c><c r=\"B2\"><f>C2*2</f></c>"
                       "<c r=\"C2\"><f t=\"shared\" si=\"0\"/></c></row>"
                       "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>\"Dal\"</f><v>Dal</v></c><c r=\"B3\"><f>2+2</f><v>4</v></c></row>"
                       "<row r=\"4\"><c r=\"A4\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"B4\"><f>1/0</f></c></row>"
                       "<row r=\"5\"><c r=\"B5\"><f>A5</f></c></row>"}),
              "script.xlsx");
  EXPECT_EQ(d.rows, (Rows{{"Tea", "", ""}, {"Dal", "4", ""}, {"", "", ""}, {"", "", ""}}));
  std::vector<std::pair<uint64_t, uint64_t>> unvalued;
  for (const auto& c : d.unvalued_cells) unvalued.emplace_back(c.row, c.col);
  // Positions count from zero below the header row, so B2 is {0, 1} and B5 is {3, 1}. A4 is absent
  // because its type says text, where an empty result is valid. Rows 4 and 5 show no text at all,
  // yet they are kept, so the indexes still point at the right rows.
  EXPECT_EQ(unvalued, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {0, 2}, {2, 1}, {3, 1}}));
  // The same in an ods sheet: a formula without an office value.
  d = read_ok(ods_of("<table:table table:name=\"T\"><table:table-row>"
                     "<table:table-cell office:value-type=\"string\"><text:p>Item</text:p></table:table-cell>"
                     "<table:table-cell office:value-type=\"string\"><text:p>Price</text:p></table:table-cell></table:table-row>"
                     "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Tea</text:p></table:table-cell>"
                     "<table:table-cell table:formula=\"of:=[.C2]*2\" table:number-columns-repeated=\"1\"/></table:table-row>"
                     "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Dal</text:p></table:table-cell>"
                     "<table:table-cell table:formula=\"of:=2+2\" office:value-type=\"float\" office:value=\"4\"/>"
                     "</table:table-row></table:table>"),
              "script.ods");
  // The formula with no value type is read as empty and listed; the one saved with its value 4 is
  // read like a plain number.
  EXPECT_EQ(d.rows, (Rows{{"Tea", ""}, {"Dal", "4"}}));
  ASSERT_EQ(d.unvalued_cells.size(), 1u);
  EXPECT_EQ(d.unvalued_cells[0].row, 0u);
  EXPECT_EQ(d.unvalued_cells[0].col, 1u);

  // The first sheet with cells decides, even when a later one would do.
  EXPECT_EQ(read_error(xlsx_of({"", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>",
                                "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"}),
                       "book.xlsx"),
            "no table found in the file");
  // Here no sheet has a cell, which is reported differently from a sheet that has cells in just
  // one column, as above.
  EXPECT_EQ(read_error(xlsx_of({"", ""}), "book.xlsx"), "the file has no data");

  // Repeated rows and cells of an ods sheet, a trailing run of a million
  // empty rows, and the text of a cell made of spans and spaces.
  d = read_ok(ods_of("<table:table table:name=\"T\"><table:table-row>"
                     "<table:table-cell office:value-type=\"string\"><text:p>A<text:s text:c=\"2\"/>B</text:p>"
                     "<office:annotation><text:p>note</text:p></office:annotation></table:table-cell>"
                     "<table:table-cell office:value-type=\"currency\" office:value=\"5\" table:number-columns-repeated=\"2\"/>"
                     "<table:table-cell table:number-columns-repeated=\"1020\"/></table:table-row>"
                     "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"boolean\" "
                     "office:boolean-value=\"true\"/></table:table-row>"
                     "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
                     "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>"),
              "book.ods");
  // The space element counts for two spaces and the note's text stays out of the cell. The
  // currency cell repeated twice fills two columns, while the 1020 empty cells after it do not
  // widen the table.
  EXPECT_EQ(d.headers, (std::vector<std::string>{"A  B", "5", "5"}));
  // The row repeated three times counts as three; the empty run below it adds nothing to the
  // total.
  EXPECT_EQ(d.total_rows, 3u);
  EXPECT_EQ(d.rows, (Rows(3, {"true", "", ""})));
}

// A price cell written as each writer writes a formula: its cached value
// present, empty or missing. Only a text result may be empty; any other
// formula without a value is named, never read as an empty price.
TEST(SheetRead, FormulaCellsAsWritersSaveThem) {
  struct Case {
    const char* writer;
    const char* cell;  // the price cell of row 2, B2 = A2 * 2 or its like
    const char* text;
    bool unvalued;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"openpyxl, empty", "<c r=\"B2\"><f>A2*2</f><v></v></c>", "", true},
           {"openpyxl, self-closed", "<c r=\"B2\"><f>A2*2</f><v/></c>", "", true},
           {"openpyxl, missing", "<c r=\"B2\"><f>A2*2</f></c>", "", true},
           {"openpyxl, shared formula", "<c r=\"B2\"><f t=\"shared\" si=\"0\"/><v></v></c>", "", true},
           {"present", "<c r=\"B2\"><f>A2*2</f><v>24</v></c>", "24", false},
           {"LibreOffice, number", "<c r=\"B2\" s=\"0\" t=\"n\"><f aca=\"false\">A2*2</f><v>24.5</v></c>", "24.5", false},
           {"LibreOffice, empty number", "<c r=\"B2\" s=\"0\" t=\"n\"><f aca=\"false\">A2*2</f><v></v></c>", "", true},
           {"LibreOffice, text", "<c r=\"B2\" s=\"0\" t=\"str\"><f aca=\"false\">\"12\"</f><v>12</v></c>", "12", false},
           {"LibreOffice, empty text", "<c r=\"B2\" s=\"0\" t=\"str\"><f aca=\"false\">\"\"</f><v></v></c>", "", false},
           {"LibreOffice, error", "<c r=\"B2\" s=\"0\" t=\"e\"><f aca=\"false\">1/0</f><v>#DIV/0!</v></c>", "#DIV/0!", false},
           {"boolean, empty", "<c r=\"B2\" t=\"b\"><f>A2&gt;1</f><v></v></c>", "", true},
           {"shared string, empty", "<c r=\"B2\" t=\"s\"><f>A2</f><v></v></c>", "", true},
       }) {
    SCOPED_TRACE(c.writer);
    // Only the price cell changes between cases, so a difference in the outcome comes from how
    // that cell is written.
    const SheetData d = read_ok(xlsx_of({"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
                                         "<c r=\"B1\" t=\"inlineStr\"><is><t>Price</t></is></c></row>"
                                         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Tea</t></is></c>" +
                                         std::string(c.cell) + "</row>"}),
                                "script.xlsx");
    EXPECT_EQ(d.rows, (Rows{{"Tea", c.text}}));
    std::vector<std::pair<uint64_t, uint64_t>> unvalued;
    for (const auto& u : d.unvalued_cells) unvalued.emplace_back(u.row, u.col);
    // The price is in the first data row and second column, hence {0, 1}. The text alone can't
    // tell an empty text result from a lost number, since both read as "", so the list is checked
    // in both directions.
    EXPECT_EQ(unvalued, (c.unvalued ? decltype(unvalued){{0, 1}} : decltype(unvalued){}));
  }
}

TEST(SheetRead, BadWorkbooksAreRefusedClearly) {
  const std::string cant = "this file can't be read; save it as .xlsx or .csv";
  // The extension .xlsx sends plain CSV text to the workbook reader, which finds no workbook in
  // it. Tab-separated text is refused under .tsv, and so is a name with no extension.
  EXPECT_EQ(read_error(bytes_of("Name,Price\nMaggi,14\n"), "stock.xlsx"), cant);
  EXPECT_EQ(read_error(bytes_of("Name\tPrice\nMaggi\t14\n"), "list.tsv"), cant);
  EXPECT_EQ(read_error(bytes_of("Name,Price\n"), "list"), cant);
  // A zip that is no workbook, a workbook cut short, a compound file that
  // holds no workbook stream (an encrypted xlsx is one).
  EXPECT_EQ(read_error(zip_of({{"word/document.xml", "<w/>"}}), "a.xlsx"), cant);
  auto cut = sheet_fixture("workbook.xlsx");
  // A zip keeps its directory at the end, so half the file has lost the list of its parts.
  cut.resize(cut.size() / 2);
  EXPECT_EQ(read_error(cut, "a.xlsx"), cant);
  auto xls = sheet_fixture("workbook.xls");
  // The first 512 bytes are the compound file header alone, without the sectors it refers to.
  std::vector<uint8_t> head(xls.begin(), xls.begin() + 512);
  EXPECT_EQ(read_error(head, "a.xls"), cant);
  auto scrambled = xls;
  // The header stays intact and one byte in seven after it is changed, so the damage is met deeper
  // in the parsing. Only failure is asserted, not its message.
  for (size_t i = 512; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5A;
  EXPECT_FALSE(sheet_read_rows(scrambled, "a.xls"));
}

TEST(SheetRead, HostileWorkbooksStopWithinTheLimits) {
  const std::string too_much = "the sheet is too big to read; split it into smaller files";
  // 80 MB of blanks in one part unzip from a few hundred kilobytes.
  std::string bomb = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>" + std::string(80u << 20, ' ');
  EXPECT_EQ(read_error(xlsx_of({bomb}), "bomb.xlsx"), too_much);
  bomb.clear();
  // A cell repeated over every column of a million rows.
  EXPECT_EQ(read_error(ods_of("<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1000000\">"
                              "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
                              "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>"),
                       "bomb.ods"),
            too_much);
  // A stray cell in the last column stretches every kept row past the cap.
  std::string wide_rows;
  for (int r = 1; r <= 200; ++r)
    wide_rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c><c r=\"B" +
                 std::to_string(r) + "\"><v>1</v></c></row>";
  // XFD is column 16384. The file holds just 401 cells, but 201 rows filled to that width would
  // need about 3.3 million, so the limit has to count the padded table and not the stored cells.
  wide_rows += "<row r=\"201\"><c r=\"XFD201\"><v>1</v></c></row>";
  EXPECT_EQ(read_error(xlsx_of({wide_rows}), "wide.xlsx"), too_much);
  // Nesting a hundred thousand deep: the sheet cannot be read.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // The tags are never closed. The reader must come back with an ordinary error instead of
  // exhausting the stack, and the sheet then counts as one without cells.
  EXPECT_EQ(read_error(xlsx_of({deep}), "deep.xlsx"), "the file has no data");
  // An entity defined in a DOCTYPE is never expanded.
  SheetData d = read_ok(zip_of({{"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>"},
                                {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\" Type=\"t/worksheet\" Target=\"s.xml\"/></Relationships>"},
                                {"xl/s.xml", "<!DOCTYPE w [<!ENTITY e \"xxxxxxxxxx\"><!ENTITY f \"&e;&e;&e;\">]>"
                                             "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&f;</t></is></c>"
                                             "<c t=\"inlineStr\"><is><t>b</t></is></c></row></sheetData></worksheet>"}}),
                        "e.xlsx");
  // The reference stays in the header as literal text. The second cell is there because a table
  // needs two columns.
  EXPECT_EQ(d.headers, (std::vector<std::string>{"&f;", "b"}));
}

// ---- text files ----------------------------------------------------------

TEST(SheetRead, SizeAndPathChoice) {
  // Emptiness is tested before the format matters, so both names get the same message.
  EXPECT_EQ(read_error({}, "a.csv"), "the file is empty");
  EXPECT_EQ(read_error({}, "a.xlsx"), "the file is empty");
  std::string big = "Name,Price\nMaggi,14\n";
  // 15 * 1024 * 1024 bytes is exactly the limit and still accepted; one more byte is refused. The
  // padding forms a last line of blanks, which is not counted as a row.
  big.resize(15'728'640, ' ');
  EXPECT_EQ(read_ok(bytes_of(big), "big.csv").total_rows, 1u);
  big += ' ';
  EXPECT_EQ(read_error(bytes_of(big), "big.csv"), "the file is too big (max 15 MB)");

  // The extension is matched without regard to case, .txt is read as CSV, and a percent-encoded
  // name works because its ending is still plain. The sheet is called "CSV" whatever the file
  // name.
  for (const char* name : {"Stock.CSV", "LIST.TXT", "%E0%A4%B8%E0%A5%82%E0%A4%9A%E0%A5%80.csv"}) {
    SheetData d = csv("Name,Price\nMaggi,14\n", name);
    EXPECT_EQ(d.sheet, "CSV") << name;
    EXPECT_EQ(d.rows, (Rows{{"Maggi", "14"}})) << name;
  }
}

TEST(SheetRead, TextDecodingAndDelimiters) {
  // Both byte order marks are removed; one left behind would become an invisible part of the first
  // header and break matching by name.
  EXPECT_EQ(csv("\xEF\xBB\xBF\xEF\xBB\xBFName,Price\n").headers, (std::vector<std::string>{"Name", "Price"}));
  // Text that is not valid UTF-8 is taken byte by byte as the code point of the same number, so
  // 0x80 becomes U+0080 and not the euro sign of the Windows code page.
  EXPECT_EQ(csv("Caf\xE9,\x80\n").headers, (std::vector<std::string>{"Caf\u00E9", "\u0080"}));
  // UTF-16 is not recognised: every letter arrives with a U+0000 after it.
  const char utf16[] = "\xFF\xFEN\0a\0,\0P\0\n\0";
  // The explicit length keeps the embedded zero bytes and drops only the terminator the compiler
  // adds to the literal.
  SheetData d = csv(std::string_view(utf16, sizeof utf16 - 1));
  // FF and FE turn into two-byte characters, which with N, a and their zeros makes 8 bytes.
  EXPECT_EQ(d.headers[0], std::string("\xC3\xBF\xC3\xBEN\0a\0", 8));

  struct Case {
    const char* text;
    std::vector<std::string> headers;
  };
  // The delimiter seen most often wins, and ties are settled by rank. In the first case comma
  // beats semicolon at 5 each; in the second, tab beats semicolon at 8 each, with 2 commas behind.
  for (const auto& c : std::vector<Case>{
           {"a,b;c,d;e,f;g,h;i,j;k\n", {"a", "b;c", "d;e", "f;g", "h;i", "j;k"}},          // 5 and 5: comma
           {"a;b;c;d;e;f;g;h;i\tj\tk\tl\tm\tn\to\tp\tq,r,s\n", {"a;b;c;d;e;f;g;h;i", "j", "k", "l", "m", "n", "o", "p", "q,r,s"}},
           {"Name;Price;Qty;Unit\n", {"Name", "Price", "Qty", "Unit"}},                       // semicolons only
           {"Name\tPrice, Rs\tQty\n", {"Name", "Price, Rs", "Qty"}},                         // tabs beat one comma
       }) {
    EXPECT_EQ(csv(c.text).headers, c.headers) << c.text;
  }
  // Only the first ten lines are counted.
  std::string text = "a;b\n";
  for (int i = 0; i < 9; ++i) text += "c;d\n";
  // This eleventh line has 19 commas against 10 semicolons in the lines before it, so the result
  // would change if it were counted.
  text += "e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x\n";
  EXPECT_EQ(csv(text).headers, (std::vector<std::string>{"a", "b"}));
}

TEST(SheetRead, CsvDialectAndRows) {
  SheetData d = csv(
      "Sharma Kirana Store\r\n"
      "\r\n"
      "Name,,Price,Barcode\r"
      "\"Maggi, 70 g\",x,\"14\",=\"8901058000017\"\n"
      "\"He said \"\"two\"\"\nlines\",,5,=8901058000024\n"
      " \xC2\xA0 , ,\t\n"
      "Short\n"
      "Long,a,b,c,d,e\n"
      ",,,,,right\n"
      "  Oil  ,,=A1+B1,=\"AB\"C\"\n");
  // The store title fills a single cell, so the first line with several cells becomes the header.
  // CR, LF and CRLF all end a line in the same text.
  EXPECT_EQ(d.headers, (std::vector<std::string>{"Name", "", "Price", "Barcode"}));
  // The line of blanks, including a no-break space, is not counted. The line whose only text lies
  // beyond the fourth column is, although its kept cells are all empty.
  EXPECT_EQ(d.total_rows, 6u);
  // Rows are cut or padded to the four headers. The wrapping ="..." and a bare = before digits are
  // removed to give the plain code, but a real formula such as =A1+B1 and the malformed ="AB"C"
  // stay as written. Outer spaces are trimmed, while a line break inside quotes is kept.
  EXPECT_EQ(d.rows, (Rows{{"Maggi, 70 g", "x", "14", "8901058000017"},
                          {"He said \"two\"\nlines", "", "5", "8901058000024"},
                          {"Short", "", "", ""},
                          {"Long", "a", "b", "c"},
                          {"", "", "", ""},
                          {"Oil", "", "=A1+B1", "=\"AB\"C\""}}));

  // A quote that is never closed breaks the file; the rest is not taken as one long cell.
  EXPECT_EQ(read_error(bytes_of("Name,Price\n\"Maggi,14\n"), "a.csv"), "the CSV file is broken");
  EXPECT_EQ(read_error(bytes_of("Name\nMaggi\n\n"), "a.csv"), "no table found in the file");
  // The 20,000 commas make 20,001 empty fields in one line, and it is refused for its size, not
  // for lacking a table.
  EXPECT_EQ(read_error(bytes_of(std::string(20000, ',') + "\n"), "a.csv"),
            "the sheet is too big to read; split it into smaller files");
}

TEST(SheetRead, AtMostTwentyThousandRowsAreAnswered) {
  std::string text = "Name,Qty\n";
  for (int i = 0; i < 25'000; ++i) text += "Item " + std::to_string(i) + "," + std::to_string(i) + "\n";
  SheetData d = csv(text);
  // The total covers all the rows in the file while the answer is capped, so a caller can tell
  // that rows were left out. Items count from 0, which makes 19999 the last one kept.
  EXPECT_EQ(d.total_rows, 25'000u);
  ASSERT_EQ(d.rows.size(), 20'000u);
  EXPECT_EQ(d.rows.back(), (std::vector<std::string>{"Item 19999", "19999"}));
}

TEST(SheetRead, NumberTexts) {
  struct Case {
    double v;
    const char* text;
  };
  for (auto c : std::initializer_list<Case>{{14.0, "14"}, {-3.0, "-3"}, {-0.0, "0"}, {14.5, "14.5"}, {0.1, "0.1"},
                                            {24.75, "24.75"}, {8901058000017.0, "8901058000017"},
                                            {1e15, "1000000000000000"}, {1e15 + 2, "1000000000000002"},
                                            {123456789.125, "123456789.125"}, {1e-7, "0.0000001"}}) {
    // Negative zero loses its sign, 1e15 + 2 keeps its last digit, and 1e-7 is written out without
    // an exponent.
    EXPECT_EQ(sheet::number_text(c.v), c.text) << c.text;
  }
  // The text form expands an exponent in the same way and returns anything that is not a number
  // unchanged.
  EXPECT_EQ(sheet::number_text("8.901058000017E12"), "8901058000017");
  EXPECT_EQ(sheet::number_text("abc"), "abc");
}

}  // namespace
}  // namespace tv
