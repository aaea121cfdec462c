/*
 * Runs the product import against a throwaway shop database and reads the stored rows back with
 * plain SQL. Most tests call import_product_rows directly through the fixture's run(), while the
 * command tests go through the harness, so that rights, argument reading and reply shapes are
 * covered too. Rows sent in one test build on those sent before them in the same test, so the
 * order of the run() calls matters. What an import leaves behind is checked in four places: items,
 * stock_movements, sync_outbox and audit_log.
 */
#include "catalog/import.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "catalog/sheet_read.h"
#include "db/sqlite.h"
#include "support.h"
#include "users/users.h"

namespace tv {
namespace {

using ipc::json;

// Builds a row with just a sheet row number, a name and a price in paise. The fields left out keep
// ImportRow's own defaults, which is how the tests say that the sheet has no such column.
ImportRow item(uint64_t n, std::string name, int64_t price = 1000) {
  return ImportRow{.row = n, .name = std::move(name), .price_paise = price};
}

// Reads a sheet from the source tree as raw bytes. A file that can't be opened fails the test by
// name and gives an empty vector, so the caller still runs on.
std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in(fs::path(TAVRELON_SOURCE_DIR) / "tests" / "data" / "sheets" / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// One live row of items as the tests compare it. items() fills it by position, so the fields must
// stay in the order of its SELECT; two texts swapped would still compile and give wrong
// comparisons.
struct Stored {
  int64_t id = 0;
  std::string name, variant, category, barcode, unit, hsn, sku;
  int64_t price = 0, mrp = 0, purchase = 0;
  double gst = 0, stock = 0;
  bool loose = false, track = false, synced = false, styled = false;
};

class Import : public ::testing::Test {
 protected:
  // The harness commands find the database and the counter session through states, so both go in
  // before a test body runs.
  void SetUp() override {
    states.put(t.db);
    states.put(session);
    // The import stamps this id on its audit rows and on new items; audit_details() and NewItems
    // compare against the same text.
    ASSERT_TRUE(setting_set(t.conn(), setting_key::kInstallId, "a1b2c3d4e5f60708"));
  }

  // Imports rows that are expected to go through. An error fails the test with its message and
  // yields an empty result, so the checks after it run on without touching a missing value.
  ImportResult run(const std::vector<ImportRow>& rows, bool update = true) {
    auto r = import_product_rows(t.conn(), rows, update);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : ImportResult{};
  }

  // The query must give one integer; its result is dereferenced without a check.
  int64_t count(const std::string& sql) { return *query_int(t.conn(), sql); }

  // Live items by id, so the index in the result follows the order of insertion. Deleted items are
  // left out and don't hold a place.
  std::vector<Stored> items() {
    auto st = Stmt::prepare(t.conn(),
                            "SELECT id, name, variant, category, barcode, unit, hsn, sku, price_paise, mrp_paise, "
                            "purchase_price_paise, gst_rate, stock, loose, track_stock, is_synced, style_id IS NOT NULL "
                            "FROM items WHERE is_deleted = 0 ORDER BY id");
    std::vector<Stored> out;
    while (*st->step())
      out.push_back({st->col_int(0), st->col_text(1), st->col_text(2), st->col_text(3), st->col_text(4),
                     st->col_text(5), st->col_text(6), st->col_text(7), st->col_int(8), st->col_int(9),
                     st->col_int(10), st->col_double(11), st->col_double(12), st->col_int(13) != 0,
                     st->col_int(14) != 0, st->col_int(15) != 0, st->col_int(16) != 0});
    return out;
  }
  // EXPECT is used because ASSERT can't return from a function that has a value; with no item at
  // all an empty Stored is handed back instead.
  Stored only_item() {
    auto all = items();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Stored{} : all[0];
  }

  // The movements of one item: reason, change, balance, note.
  std::vector<std::tuple<std::string, double, double, std::string>> moves(int64_t item_id) {
    auto st = Stmt::prepare(t.conn(), "SELECT reason, change, balance_after, note FROM stock_movements "
                                      "WHERE item_id = ?1 ORDER BY id");
    st->bind(1, item_id);
    std::vector<std::tuple<std::string, double, double, std::string>> out;
    while (*st->step()) out.emplace_back(st->col_text(0), st->col_double(1), st->col_double(2), st->col_text(3));
    return out;
  }

  // Collects the detail text of each import's audit row, oldest first, and checks on the way that
  // the row carries this install's id and the entity "item".
  std::vector<std::string> audit_details() {
    auto st = Stmt::prepare(t.conn(), "SELECT detail_json, device_id, entity, entity_id IS NULL FROM audit_log "
                                      "WHERE action = 'item.import' ORDER BY id");
    std::vector<std::string> out;
    while (*st->step()) {
      EXPECT_EQ(st->col_text(1), "a1b2c3d4e5f60708");
      EXPECT_EQ(st->col_text(2), "item");
      // The fourth column is the result of IS NULL: 1 means the audit row names no single item,
      // since it stands for a whole import.
      EXPECT_EQ(st->col_int(3), 1);
      out.push_back(st->col_text(0));
    }
    return out;
  }

  // An owner and a cashier as counter users, with the cashier logged in.
  void cashier_at_counter() { test::owner_and_user_at_counter(h, perms_preset_cashier()); }

  test::TestDb t;
  std::shared_ptr<CounterSession> session = std::make_shared<CounterSession>();
  States states;
  // Declared after states because members are built in the order of declaration and the harness is
  // made from states.
  test::Harness h{states};
};

// Goes through the ipc form of the skipped list, so a test can compare it with the JSON the screen
// would get. Parsing it again makes the order of keys irrelevant, while the order of the rows
// still counts.
json skips(const ImportResult& r) { return json::parse(ipc::ojson(r.skipped).dump()); }

// The import screen's part, done by hand: headers matched to fields.
json rows_from(const json& sheet) {
  // Header text to column index. Looking up with at() makes a sheet without an expected header
  // throw instead of reading a wrong column.
  std::map<std::string, size_t> col;
  for (size_t i = 0; i < sheet["headers"].size(); ++i) col[sheet["headers"][i]] = i;
  json rows = json::array();
  // The header is row 1 of the sheet and n goes up before it is used, so the first data row is
  // numbered 2.
  uint64_t n = 1;
  for (const auto& r : sheet["rows"]) {
    ++n;
    // Cells arrive as texts and are turned into numbers here: a Rate of 165.5 becomes 16550 paise.
    // The variant, category, barcode, unit and HSN are sent blank, and MRP and purchase price as
    // 0, as for a sheet without those columns.
    rows.push_back({{"row", n}, {"name", r[col.at("Item Name")]}, {"variant", ""}, {"category", ""},
                    {"barcode", ""}, {"unit", ""}, {"hsn", ""},
                    {"pricePaise", static_cast<int64_t>(std::stod(r[col.at("Rate")].get<std::string>()) * 100)},
                    {"mrpPaise", 0}, {"purchasePricePaise", 0},
                    {"stock", std::stod(r[col.at("Qty")].get<std::string>())}});
  }
  return rows;
}

// Takes the same table in three file formats through both commands: read_sheet turns bytes into
// headers and rows, rows_from maps them, and import_products stores them. The expected answers are
// shared, so the formats must read alike.
TEST_F(Import, SpreadsheetFilesEndToEnd) {
  for (const char* file : {"items.xlsx", "items.xls", "items.ods"}) {
    SCOPED_TRACE(file);
    test::TestDb fresh;  // each file into an empty shop
    States s;
    s.put(fresh.db);
    s.put(std::make_shared<CounterSession>());
    test::Harness hh{s};
    json sheet = test::ok_body(hh.call_bytes("read_sheet", fixture(file), {{"file-name", file}}));
    // Amount is read like the other headers but rows_from doesn't map it, so it has no effect on
    // the import.
    EXPECT_EQ(sheet["headers"], json({"Item Name", "Qty", "Rate", "Amount"}));
    // The third row of the sheet has no name: it alone is left out, with
    // its reason, and the others are stored.
    json result = test::ok_body(hh.call("import_products", {{"rows", rows_from(sheet)}, {"updateExisting", false}}));
    // Row 3 is the second data row, because the header counts as row 1. Skip reasons use the
    // sheet's numbering, so a user can find the row.
    EXPECT_EQ(result, json::parse(R"({"added":2,"updated":0,"skipped":[{"row":3,"reason":"no product name"}]})"));
    auto st = Stmt::prepare(fresh.conn(), "SELECT name, price_paise, stock, unit FROM items ORDER BY id");
    std::vector<std::tuple<std::string, int64_t, double, std::string>> got;
    while (*st->step()) got.emplace_back(st->col_text(0), st->col_int(1), st->col_double(2), st->col_text(3));
    // A fractional quantity of 2.5 survives, and the blank unit is stored as Pcs.
    EXPECT_EQ(got, (decltype(got){{"Maggi Noodles", 1400, 50, "Pcs"}, {"Fortune Sunflower Oil", 16550, 2.5, "Pcs"}}));
  }
}

// An import is all or nothing when the database fails: 499 good rows come before the failing one,
// and none of them may remain.
TEST_F(Import, AFailureOnAnyRowLeavesNothing) {
  // RAISE(ABORT) undoes just the statement that failed and keeps earlier ones in the transaction.
  // Empty tables afterwards therefore show that the import itself rolled back.
  ASSERT_TRUE(exec_batch(t.conn(), "CREATE TEMP TRIGGER boom BEFORE INSERT ON items WHEN NEW.name = 'Boom' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"));
  std::vector<ImportRow> rows;
  for (uint64_t i = 1; i <= 499; ++i) rows.push_back(item(i, "Item " + std::to_string(i)));
  rows.push_back(item(500, "Boom"));
  // Gives the fourth row an opening stock, so there is a stock movement to undo as well as items.
  rows[3].stock = 4;
  auto r = import_product_rows(t.conn(), rows, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Db);
  EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox"), 0);
  EXPECT_TRUE(audit_details().empty());
}

// The limit is inclusive: 20,001 rows are refused before anything is written, not even an audit
// row, and the same list less its last row is stored in full.
TEST_F(Import, RowLimit) {
  std::vector<ImportRow> rows;
  for (uint64_t i = 1; i <= 20'001; ++i) rows.push_back(item(i, "Item " + std::to_string(i)));
  auto refused = import_product_rows(t.conn(), rows, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "at most 20,000 rows per import");
  EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
  EXPECT_TRUE(audit_details().empty());
  rows.pop_back();
  EXPECT_EQ(run(rows).added, 20'000u);
  // Each added item also queues one outbox entry, so the count matches the number of rows.
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item'"), 20'000);
}

// A row that fails a check is left out with its reason and does not stop the rest. Reasons come
// back in the order of the rows.
TEST_F(Import, RowsFailingAChecksAreSkippedInOrder) {
  // A tab and a no-break space count as blank as well, so this name is empty once trimmed.
  ImportRow spaces = item(1, " \t\u00A0 ");
  ImportRow cost = item(2, "Pen");
  cost.purchase_price_paise = -1;
  // The GST limit is inclusive: 40 is stored, 40.5 is refused.
  ImportRow gst40 = item(3, "Soap");
  gst40.gst_rate = 40;
  ImportRow gst405 = item(4, "Oil");
  gst405.gst_rate = 40.5;
  ImportRow first = item(5, "Maggi");
  first.barcode = "8901058000017";
  // The name differs and the barcode has spaces around it; it still counts as a repeat of row 5,
  // because barcodes are compared after trimming.
  ImportRow twice = item(6, "Other Maggi");
  twice.barcode = " 8901058000017 ";
  // The length is passed because a text built from the pointer alone would end at the zero byte
  // and read as plain "Tea". The nine bytes include that zero.
  ImportRow nul = item(7, std::string("Tea\0 leaf", 9));
  // Here the control character is in the variant, yet the reason given is the one for the name.
  ImportRow control = item(8, "Sugar");
  control.variant = "1\x01kg";
  ImportResult r = run({spaces, cost, gst40, gst405, first, twice, nul, control});
  // Soap at 40% and the first Maggi are stored; the other six of the eight rows are skipped.
  EXPECT_EQ(r.added, 2u);
  EXPECT_EQ(skips(r), json::parse(R"([{"row":1,"reason":"no product name"},
      {"row":2,"reason":"negative price"},{"row":4,"reason":"GST rate must be 0 to 40%"},
      {"row":6,"reason":"same barcode twice in the file"},{"row":7,"reason":"name has a control character"},
      {"row":8,"reason":"name has a control character"}])"));

  // A barcode seen on a row skipped as already in products still counts.
  r = run({first, twice}, false);
  EXPECT_EQ(skips(r), json::parse(R"j([{"row":5,"reason":"already in products (left as it is)"},
      {"row":6,"reason":"same barcode twice in the file"}])j"));
  // Every import writes its audit row, one where all rows were skipped too.
  EXPECT_EQ(audit_details(), (std::vector<std::string>{R"({"added":2,"skipped":6,"updated":0})",
                                                       R"({"added":0,"skipped":2,"updated":0})"}));
}

// Checks what a new item is given when its row is incomplete or needs tidying, one case for each
// mix of unit, stock, GST and MRP.
TEST_F(Import, NewItems) {
  // A row with the values expected in the database after it was imported.
  struct Case {
    ImportRow row;
    std::string unit;
    bool loose, track;
    double stock, gst;
    int64_t mrp;
  };
  // Takes the row by value, lets the lambda change that copy and returns it, so each case can be
  // written as one expression.
  auto with = [](ImportRow r, auto change) { change(r); return r; };
  // Rice: an MRP of 10000 is below the price of 12000 and is raised to it, stock 5.0004 is stored
  // as 5, unit KG makes it loose, and no GST rate is stored as -1, which keeps it apart from a
  // real 0. Dal: the unit is trimmed but Kilo is not loose, and a stock of 0 still turns tracking
  // on. Pen: no unit gives Pcs, and no stock leaves tracking off.
  std::vector<Case> cases = {
      {with(item(1, "Rice", 12000), [](auto& r) { r.mrp_paise = 10000, r.unit = "KG", r.stock = 5.0004; }), "KG", true, true, 5, -1, 12000},
      {with(item(2, "Dal"), [](auto& r) { r.unit = " Kilo ", r.stock = 0, r.gst_rate = 0; }), "Kilo", false, true, 0, 0, 0},
      {with(item(3, "Pen"), [](auto& r) { r.mrp_paise = 1500, r.gst_rate = 18; }), "Pcs", false, false, 0, 18, 1500},
  };
  std::vector<ImportRow> rows;
  for (const auto& c : cases) rows.push_back(c.row);
  EXPECT_EQ(run(rows).added, 3u);
  auto got = items();
  // Has to stop the test on a wrong count, since the loop below indexes got by case.
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].row.name);
    EXPECT_EQ(got[i].unit, cases[i].unit);
    EXPECT_EQ(got[i].loose, cases[i].loose);
    EXPECT_EQ(got[i].track, cases[i].track);
    EXPECT_EQ(got[i].stock, cases[i].stock);
    EXPECT_EQ(got[i].gst, cases[i].gst);
    EXPECT_EQ(got[i].mrp, cases[i].mrp);
    EXPECT_FALSE(got[i].synced);
  }
  // The opening stock is booked as a movement from nothing to 5, so the history adds up to the
  // stock on the item.
  EXPECT_EQ(moves(got[0].id), (decltype(moves(0)){{"RESTOCK", 5, 5, "Import"}}));
  EXPECT_TRUE(moves(got[1].id).empty());  // a stock of 0 moves nothing
  EXPECT_EQ(count("SELECT count(*) FROM items WHERE device_id = 'a1b2c3d4e5f60708'"), 3);
}

// How a row without a match on barcode finds its item by name: letter case from A to Z and
// repeated spaces don't matter, other letters must be the same, and deleted items are passed over.
TEST_F(Import, Matching) {
  run({item(1, "BASMATI RICE"), item(2, "\u00C9clair"), item(3, "Old soap")});
  // Deletes the item the way the shop does, by its flag, and leaves a barcode on it that a later
  // row will carry.
  ASSERT_TRUE(exec_batch(t.conn(), "UPDATE items SET barcode = '111', is_deleted = 1 WHERE name = 'Old soap'"));
  ImportRow basmati = item(1, "Basmati  Rice", 9000);
  ImportRow eclair = item(2, "\u00E9clair");  // differs outside A to Z: no match
  ImportRow soap = item(3, "Soap");
  soap.barcode = "111";                       // only a deleted item has it
  ImportResult r = run({basmati, eclair, soap});
  EXPECT_EQ(r.updated, 1u);
  EXPECT_EQ(r.added, 2u);
  auto got = items();
  // Four live items: the rice, both spellings of the eclair and the new soap. The deleted one is
  // not listed, so the new soap is at index 3.
  ASSERT_EQ(got.size(), 4u);
  // The update takes over the sheet's spelling, with the double space made single.
  EXPECT_EQ(got[0].name, "Basmati Rice");
  EXPECT_EQ(got[0].price, 9000);
  EXPECT_EQ(got[3].barcode, "111");
}

// Within one file the first row to reach an item wins. A later row that falls on the same item is
// skipped and names the earlier row, whether that one added the item or updated it.
TEST_F(Import, RowsOfOneFileThatFallOnOneItemDoNotReplaceEachOther) {
  run({item(1, "Soap")});
  // Names a lost text made alike, a case difference, and a row that
  // updates an item a later row falls on again.
  ImportResult r = run({item(2, "???? ???", 100), item(3, "???? ???", 200), item(4, "soap", 300),
                        item(5, "SOAP", 400), item(6, "Tea", 500)});
  // Rows 2 and 6 add an item and row 4 updates Soap; rows 3 and 5 are the repeats.
  EXPECT_EQ(r.added, 2u);
  EXPECT_EQ(r.updated, 1u);
  ASSERT_EQ(r.skipped.size(), 2u);
  EXPECT_EQ(r.skipped[0].row, 3);
  EXPECT_EQ(r.skipped[0].reason, "same product as row 2");
  EXPECT_EQ(r.skipped[1].row, 5);
  EXPECT_EQ(r.skipped[1].reason, "same product as row 4");
  auto got = items();
  ASSERT_EQ(got.size(), 3u);
  // The first prices stand: 300 from row 4 and not 400 from row 5, and below it 100 from row 2 and
  // not 200 from row 3.
  EXPECT_EQ(got[0].price, 300);
  EXPECT_EQ(got[1].price, 100);
  // A later import may update them again.
  EXPECT_EQ(run({item(1, "Soap", 700)}).updated, 1u);
}

// An update writes what the row carries and keeps the stored value for what it leaves blank or
// unset. The steps build on one item: a sparse row, a real change, then a refused update.
TEST_F(Import, UpdatesKeepWhatTheSheetDoesNotCarry) {
  ImportRow full = item(1, "Sugar", 4500);
  full.variant = "1 kg";
  full.category = "Grocery";
  full.barcode = "8901000000011";
  full.unit = "kg";
  full.mrp_paise = 5000;
  full.purchase_price_paise = 4000;
  full.gst_rate = 5;
  full.hsn = "1701";
  full.sku = "SU-1";
  full.stock = 10;
  run({full});

  // A sheet with a barcode and a stock column only: nothing else is wiped.
  ImportRow sparse{.row = 2, .name = "Sugar", .barcode = "=\"8901000000011\"", .stock = 10.0003};
  // The barcode is written as a spreadsheet formula that yields text, ="...", and must match the
  // bare digits in the database. The row has no variant, price or unit.
  EXPECT_EQ(run({sparse}).updated, 1u);
  Stored s = only_item();
  EXPECT_EQ(std::tie(s.variant, s.category, s.barcode, s.unit, s.hsn, s.sku),
            std::tie(full.variant, full.category, full.barcode, full.unit, full.hsn, full.sku));
  // The price stays at 4500 though the row has none, and the item is still loose because its unit
  // is still kg.
  EXPECT_EQ(std::make_tuple(s.price, s.mrp, s.purchase, s.gst, s.stock, s.loose),
            std::make_tuple(int64_t{4500}, int64_t{5000}, int64_t{4000}, 5.0, 10.0, true));
  EXPECT_EQ(moves(s.id).size(), 1u);  // 10.0003 is no change

  // Without a barcode the match goes by name and variant together, again ignoring letter case, so
  // the variant has to be given here.
  ImportRow change = item(3, "SUGAR", 4800);
  change.variant = "1 kg";
  change.stock = 12;
  change.mrp_paise = 4000;  // below the price: raised to it
  run({change});
  s = only_item();
  EXPECT_EQ(std::make_tuple(s.name, s.price, s.mrp, s.stock), std::make_tuple(std::string("SUGAR"), int64_t{4800}, int64_t{4800}, 12.0));
  // Stock in a sheet is the new total, not an addition: going from 10 to 12 books a change of 2
  // with a balance of 12. The reason is MANUAL for an existing item, where a new item's opening
  // stock gets RESTOCK.
  EXPECT_EQ(moves(s.id).back(), std::make_tuple(std::string("MANUAL"), 2.0, 12.0, std::string("Import")));
  EXPECT_FALSE(s.synced);

  // Left alone when asked to.
  change.price_paise = 9999;
  // With updating off a matching row is reported as skipped, and the 9999 is not stored.
  EXPECT_EQ(run({change}, false).skipped.size(), 1u);
  EXPECT_EQ(only_item().price, 4800);
}

// A barcode outranks the name when a row looks for its item, and a row is refused if its barcode
// is on a second live item too.
TEST_F(Import, UpdateRefusesAnotherItemsBarcode) {
  ImportRow tea = item(1, "Tea");
  tea.barcode = "222";
  ImportRow coffee = item(2, "Coffee");
  coffee.variant = "250 g";
  run({tea, coffee});
  // Older data may hold one barcode on two live items: the row matches the
  // first and is refused, since the code is the other's as well.
  ASSERT_TRUE(exec_batch(t.conn(), "UPDATE items SET barcode = '222' WHERE name = 'Coffee'"));
  ImportRow again = item(5, "Tea", 5000);
  again.barcode = "222";
  ImportResult r = run({again});
  // The reason names the other item with its variant in brackets, so the user can tell which
  // product holds the code.
  EXPECT_EQ(skips(r), json::parse(R"j([{"row":5,"reason":"barcode belongs to Coffee (250 g)"}])j"));
  EXPECT_EQ(items()[0].price, 1000);

  // A row carrying an item's barcode is that item, whatever its name.
  ImportRow renamed = item(6, "Coffee", 7000);
  renamed.barcode = "333";
  // Moves code 333 onto Tea, so the row named Coffee now points to Tea by barcode although another
  // item already has the name Coffee.
  ASSERT_TRUE(exec_batch(t.conn(), "UPDATE items SET barcode = '333' WHERE name = 'Tea'"));
  EXPECT_EQ(run({renamed}).updated, 1u);
  EXPECT_EQ(items()[0].name, "Coffee");
  EXPECT_EQ(items()[0].price, 7000);
}

// In a footwear shop a new item with a variant gets a generated 13-digit barcode starting with 20,
// a style and the unit Pair. Polish, which has no variant, gets neither barcode nor style.
TEST_F(Import, VariantsInAFootwearShop) {
  ASSERT_TRUE(setting_set(t.conn(), setting_key::kBusinessKind, "footwear"));
  ImportRow shoe = item(1, "Walking Shoes", 129900);
  shoe.variant = "8 / Black";
  run({shoe, item(2, "Polish")});
  auto got = items();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].barcode.substr(0, 2), "20");
  EXPECT_EQ(got[0].barcode.size(), 13u);
  EXPECT_TRUE(got[0].styled);
  EXPECT_EQ(got[0].unit, "Pair");
  EXPECT_EQ(got[1].barcode, "");
  EXPECT_FALSE(got[1].styled);
  EXPECT_EQ(count("SELECT count(*) FROM styles"), 1);

  // The shop is still a footwear shop; turning the variants module off is enough to stop the
  // barcode, the style and the Pair unit for new items.
  ASSERT_TRUE(setting_set(t.conn(), setting_key::kModulesOff, "variants"));
  ImportRow boot = item(3, "Boots");
  boot.variant = "9 / Brown";
  run({boot});
  Stored b = items()[2];
  EXPECT_EQ(b.barcode, "");
  EXPECT_FALSE(b.styled);
  EXPECT_EQ(b.unit, "Pcs");
}

// Updating is the default: an updateExisting that is null or not sent at all acts like true.
TEST_F(Import, WithoutUpdateExistingOrWithItNullRowsUpdateTheirMatch) {
  run({item(2, "Pen")});
  // The text "absent" is just a marker for the loop and is never sent; in that round the key is
  // left out of the arguments.
  for (const json& update : {json(nullptr), json("absent")}) {
    // The rows also lack a stock key, which the command accepts.
    json rows = json::array({{{"row", 2}, {"name", "Pen"}, {"variant", ""}, {"category", ""}, {"barcode", ""},
                              {"unit", ""}, {"hsn", ""}, {"pricePaise", 1500}, {"mrpPaise", 0},
                              {"purchasePricePaise", 0}}});
    json args = {{"rows", rows}};
    if (update.is_null()) args["updateExisting"] = nullptr;
    EXPECT_EQ(test::ok_body(h.call("import_products", args))["updated"], 1) << update;
  }
  EXPECT_EQ(items().at(0).price, 1500);
}

// Goes through the commands as a cashier: importing is refused, while reading a sheet works for
// the same user. The rest covers how read_sheet takes its bytes and the file name sent with them.
TEST_F(Import, CommandRightsAndFileNames) {
  json rows = json::array({{{"row", 2}, {"name", "Pen"}, {"variant", ""}, {"category", ""}, {"barcode", ""},
                            {"unit", ""}, {"hsn", ""}, {"pricePaise", 1000}, {"mrpPaise", 0},
                            {"purchasePricePaise", 0}}});
  cashier_at_counter();
  EXPECT_EQ(test::error_message(h.call("import_products", {{"rows", rows}, {"updateExisting", true}})),
            "not allowed for you: change products or stock. Ask the owner");
  // The refusal comes before any work, so there are no items and no audit row.
  EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
  EXPECT_TRUE(audit_details().empty());

  // A small valid CSV: the header Name,Qty and one row, Pen,1. The same bytes are used below with
  // different file names, so the name alone decides the outcome.
  const std::vector<uint8_t> text{'N', 'a', 'm', 'e', ',', 'Q', 't', 'y', '\n', 'P', 'e', 'n', ',', '1', '\n'};
  // Called with JSON arguments instead of bytes, so there is no file to read.
  EXPECT_EQ(test::error_message(h.call("read_sheet", {{"file", "x"}})), "no file received");
  const std::string cant = "this file can't be read; save it as .xlsx or .csv";
  EXPECT_EQ(test::error_message(h.call_bytes("read_sheet", text)), cant);
  // The name has to be percent-encoded: raw UTF-8 bytes in it lead to the same refusal as no name,
  // while the encoded name in the next call is accepted.
  EXPECT_EQ(test::error_message(h.call_bytes("read_sheet", text, {{"file-name", "s\xC3\xBC.csv"}})), cant);
  json ok = test::ok_body(h.call_bytes("read_sheet", text, {{"file-name", "%E0%A4%B8%E0%A5%82.csv"}}));
  EXPECT_EQ(ok, json::parse(R"({"sheet":"CSV","headers":["Name","Qty"],"rows":[["Pen","1"]],"totalRows":1,"unvaluedCells":[]})"));
  // With no bytes and a blank name, it is the empty file that gets reported and not the unusable
  // name.
  EXPECT_EQ(test::error_message(h.call_bytes("read_sheet", {}, {{"file-name", ""}})), "the file is empty");
}

// Writes both sample files into a temporary documents folder, then checks names, bytes and that
// the app's own reader understands them.
TEST_F(Import, SampleSheets) {
  test::TempDir docs;
  ::setenv("TAVRELON_DOCUMENTS_DIR", docs.path().c_str(), 1);
  // Saved twice on purpose: the second save must replace the first, so the folder later holds one
  // sizes sample and no numbered copy.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(h.call("save_import_sample", {{"sizes", true}}).ok);
  json path = test::ok_body(h.call("save_import_sample", {{"sizes", false}}));
  ::unsetenv("TAVRELON_DOCUMENTS_DIR");
  EXPECT_EQ(path, (docs.path() / "Tavrelon" / "Tavrelon_Items_Sample.csv").string());
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(docs.path() / "Tavrelon")) files.push_back(e.path().filename());
  // A directory is listed in no set order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Tavrelon_Items_Sample.csv", "Tavrelon_Sizes_Sample.csv"}));

  // Binary mode keeps the byte order mark and the CRLF line ends, both of which are checked below.
  std::ifstream in(docs.path() / "Tavrelon" / "Tavrelon_Sizes_Sample.csv", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBFItem Name,Design No,Size,Colour,"));
  EXPECT_TRUE(bytes.ends_with("Cotton Kurti,KR-104,L,Teal,1499,1799,720,4,Kurtis,,5,6204\r\n"));
  // One header and five rows make six lines; an equal count of carriage returns goes with CRLF
  // line ends.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 6);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 6);
  // The sample reads back as the table it shows.
  auto sheet = sheet_read_rows(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "s.csv");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->headers.size(), 12u);
  // The header is not part of the total, so six lines give five rows.
  EXPECT_EQ(sheet->total_rows, 5u);
}

}  // namespace
}  // namespace tv
