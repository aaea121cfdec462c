/*
 * Checks the product CSV export down to its bytes, together with the cell and money formatters.
 * The plain tests call the formatters directly. The fixture tests store items through the
 * catalogue store or with raw SQL, run write_products_csv and look at what came back, so an
 * expected row depends on the formatting rules as well as on the export's filter and order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/csv.h"
#include "catalog/export.h"
#include "catalog_fixture.h"

namespace tv {
namespace {

class Export : public test::CatalogDb {
 protected:
  // Reads the file back in binary, so no newline translation can hide a difference from the bare
  // \n the tests expect. A failed export is recorded as a test failure and answers "", so no
  // caller dereferences an error.
  std::string write(bool cost = true) {
    auto path = write_products_csv(conn(), t.dir / "docs" / "Tavrelon", cost);
    EXPECT_TRUE(path) << (path ? "" : path.error().message());
    if (!path) return "";
    std::ifstream in(*path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static constexpr std::string_view kHead =
      "\xEF\xBB\xBFItem Name,Variant,Sale Price,MRP,Purchase Price,Stock Quantity,Unit,Category,Barcode,SKU,GST %,HSN\n";
};

TEST(Csv, QuotesOnlyWhatNeedsItAndNeutralisesFormulaCells) {
  EXPECT_EQ(csv_field("plain"), "plain");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csv_text_cell("\rx"), "'\rx");
  // The same cases check the import's way back in the front end.
  std::ifstream f(std::string(TAVRELON_SOURCE_DIR) + "/tests/data/sheet-guard-cases.json");
  const auto cases = nlohmann::json::parse(f).at("cases");
  // An empty case list would let the loop pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string text = c.at("text"), cell = c.at("cell");
    EXPECT_EQ(csv_text_cell(text), cell) << text;
    EXPECT_EQ(csv_cell_is_guarded(text), cell != text) << text;
  }
}

TEST(Money, PaiseTextAlwaysHasTwoDecimals) {
  // -5 must keep its sign although its rupee part is 0, and INT64_MIN has no positive counterpart
  // in int64_t, so it can't simply be negated before formatting.
  const std::pair<int64_t, const char*> cases[] = {
      {-1250, "-12.50"}, {5, "0.05"}, {-5, "-0.05"}, {0, "0.00"}, {4500, "45.00"}, {123456789, "1234567.89"},
      {INT64_MIN, "-92233720368547758.08"},
  };
  for (const auto& [paise, text] : cases) EXPECT_EQ(paise_text(paise), text) << paise;
}

TEST(Money, RupeesText) {
  EXPECT_EQ(rupees_text(4500), "45");
  // Only a zero fraction is dropped; any other keeps both digits, so this is 45.50 and not 45.5.
  EXPECT_EQ(rupees_text(4550), "45.50");
  EXPECT_EQ(rupees_text(5), "0.05");
  EXPECT_EQ(rupees_text(120075), "1200.75");
  EXPECT_EQ(rupees_text(0), "0");
}

TEST_F(Export, AnEmptyCatalogueIsTheMarkAndTheHeader) { EXPECT_EQ(write(), kHead); }

TEST_F(Export, RowsInUseThenNameOrderWithFormattedFields) {
  auto a = form("apple", 4550);
  a.mrp_paise = 5000;
  a.purchase_price_paise = 4000;
  a.track_stock = true;
  a.stock = 2.0004;
  a.barcode = "8901234567890";
  a.gst_rate = 12;
  add(a);
  auto b = form("Banana, ripe", 5);
  b.track_stock = true;
  b.stock = 2.0005;
  b.barcode = "1234567";
  b.gst_rate = 0;
  b.unit = "Kg";
  add(b);
  auto c = form("Say \"cheese\"", 4500);
  c.barcode = "AB-12345678";
  c.track_stock = true;
  c.stock = 12.5;
  const int64_t cid = add(c);
  exec("UPDATE items SET use_count = 3 WHERE id = " + std::to_string(cid));
  add("Gone");
  exec("UPDATE items SET is_deleted = 1 WHERE name = 'Gone'");
  // Written with SQL because the store refuses a blank name. Neither this row nor the deleted one
  // may appear below.
  exec("INSERT INTO items (name) VALUES ('   ')");

  EXPECT_EQ(write(),
            std::string(kHead) +
                "\"Say \"\"cheese\"\"\",,45,,,12.5,Pcs,,AB-12345678,,,\n"
                "apple,,45.50,50,40,2,Pcs,,\"=\"\"8901234567890\"\"\",,12,\n"
                "\"Banana, ripe\",,0.05,,,2.001,Kg,,1234567,,0,\n");
  EXPECT_EQ(write(false).find(",40,"), std::string::npos);
}

TEST_F(Export, CellsThatWouldRunAsFormulasAreWrittenAsText) {
  auto f = form("=HYPERLINK(\"http://x\")");
  f.variant = "+1";
  f.category = "@cmd";
  f.sku = "-5+1";
  add(f);
  auto plain = form("Plain");
  // A plain negative number stays a number, while "-5+1" above would be calculated and so gets the
  // apostrophe.
  plain.sku = "-5";
  add(plain);
  const std::string csv = write();
  EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"http://x\"\")\",'+1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",'@cmd,,'-5+1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",,-5,"), std::string::npos) << csv;
}

TEST_F(Export, HsnCodesOfDigitsKeepTheirLeadingZero) {
  const std::pair<const char*, const char*> cases[] = {
      {"0904", "\"=\"\"0904\"\"\""}, {"09041100", "\"=\"\"09041100\"\"\""}, {"1902", "\"=\"\"1902\"\"\""},
      {"99 88", "99 88"}, {"-12", "-12"}, {"", ""}};
  for (const auto& [hsn, cell] : cases) {
    exec("DELETE FROM items");
    auto f = form("Pepper");
    f.hsn = hsn;
    add(f);
    const std::string csv = write();
    // HSN is the last column and no case holds a comma, so the text after the last comma is the
    // whole cell with its line end.
    EXPECT_EQ(csv.substr(csv.rfind(',') + 1), std::string(cell) + "\n") << hsn;
  }
}

TEST_F(Export, TwoExportsMakeTwoFilesAndAFolderThatCannotBeMadeIsAnIoError) {
  auto first = write_products_csv(conn(), t.dir / "out", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto second = write_products_csv(conn(), t.dir / "out", true);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // The temporary stream closes at the end of this statement. A regular file now stands where the
  // next export needs a folder.
  std::ofstream(t.dir / "file") << "x";
  auto bad = write_products_csv(conn(), t.dir / "file" / "sub", true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace tv
