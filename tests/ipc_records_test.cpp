// Argument records of the bill list, returns, sales, catalog, customers,
// shop setup, printing, suppliers and cloud lists.
#include <gtest/gtest.h>

#include "ipc/args_catalog.h"
#include "ipc/args_cloud.h"
#include "ipc/args_customers.h"
#include "ipc/args_printing.h"
#include "ipc/args_sales.h"
#include "ipc/args_shop.h"
#include "ipc/args_suppliers.h"
#include "ipc_support.h"

namespace tv {
namespace {

using ipc::json;
using ipc::ojson;
using test::expect_failures;
using test::expect_round_trip;
using test::read_ok;

// A record can arrive as an object with keys or as an array in field order. The tests from here on
// check both forms, what stands in for a value left out, and the exact error text, so rewording a
// message or reordering fields breaks them.
TEST(IpcSalesRecords, BillFilter) {
  // Only the page keys are required; every filter key may be left out.
  EXPECT_EQ(read_ok<BillFilter>(R"({"offset":0,"limit":0})"), BillFilter{});
  // Keys left out take the default of the field, so from_ms is 0 here although the text never
  // mentions it.
  auto f = read_ok<BillFilter>(R"({"offset":5,"limit":20,"query":"milk","sort":"old"})");
  EXPECT_EQ(f.query, "milk");
  EXPECT_EQ(f.from_ms, 0);
  EXPECT_EQ(f.sort, "old");
  // Array slots follow the field order: fromMs, toMs, query, mode, offset, limit. Six of the
  // twelve are enough, because the rest have defaults.
  auto a = read_ok<BillFilter>(R"([1,2,"q","UPI",3,4])");
  EXPECT_EQ(a.mode, "UPI");
  EXPECT_EQ(a.limit, 4);
  // Moves some of the trailing fields off their defaults, so that losing one of them on the round
  // trip would show.
  a.status = "DUE";
  a.with_return = true;
  a.sort = "high";
  expect_round_trip(a);
  // Leaving a filter key out is fine, but sending null for it is a type error. The length message
  // quotes the full 12 elements even though 6 would do, and an array longer than 12 is refused
  // rather than cut.
  expect_failures<BillFilter>({
      {R"({"fromMs":0,"toMs":0,"query":"","mode":"","offset":0})", "missing field `limit`"},
      {R"({"limit":10})", "missing field `offset`"},
      {R"({"fromMs":0,"toMs":0,"query":"","mode":"","offset":0,"limit":0,"status":null})",
       "invalid type: null, expected a string"},
      {R"({"fromMs":0,"toMs":0,"query":"","mode":"","offset":0,"limit":0,"minPaise":null})",
       "invalid type: null, expected i64"},
      {R"({"fromMs":0,"toMs":0,"query":"","mode":"","offset":0,"limit":0,"withDiscount":null})",
       "invalid type: null, expected a boolean"},
      {R"([1,2,"q","UPI",3])", "invalid length 5, expected struct BillFilter with 12 elements"},
      {R"([1,2,"q","UPI",3,4,"",0,0,false,false,"",1])", "invalid length 13, expected fewer elements in array"},
  });
}

TEST(IpcSalesRecords, ReturnInput) {
  // Each line picks its own form, so an array and an object can stand side by side in one list.
  auto r = read_ok<ReturnInput>(R"({"billId":9,"lines":[[12,1.5],{"itemId":3,"qty":2}],"mode":"CASH"})");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], (ReturnQty{12, 1.5}));
  EXPECT_EQ(r.lines[1], (ReturnQty{3, 2.0}));
  // An empty list and an unfamiliar mode both pass: reading checks the shape of the record, not
  // whether the return makes sense.
  EXPECT_TRUE(read_ok<ReturnInput>(R"({"billId":9,"lines":[],"mode":"X"})").lines.empty());
  expect_round_trip(r);
  // A fault in a nested line is reported by the line's own field or struct name, with no index or
  // path to say which line it was.
  expect_failures<ReturnInput>({
      {R"({"billId":9,"lines":[{"itemId":3}],"mode":"CASH"})", "missing field `qty`"},
      {R"({"billId":9,"lines":[[3]],"mode":"CASH"})", "invalid length 1, expected struct ReturnQty with 2 elements"},
      {R"([9,[]])", "invalid length 2, expected struct ReturnInput with 3 elements"},
      {R"({"billId":9,"mode":"CASH"})", "missing field `lines`"},
  });
}

TEST(IpcSalesRecords, SaleRuleAndScheme) {
  // Kept without braces so that the id can be put in front of it or left off.
  const std::string sale = R"("name":"Diwali","pct":12.5,"category":"","brand":"","startsAt":1,"endsAt":2,"isActive":true)";
  auto s = read_ok<SaleRule>("{" + sale + "}");
  EXPECT_EQ(s.id, std::nullopt);
  EXPECT_EQ(s.pct, 12.5);
  // A null id and a missing id must read as the same record, since both mean that no id is given.
  EXPECT_EQ(read_ok<SaleRule>("{\"id\":null," + sale + "}"), s);
  // An empty id is written as null rather than dropped, and the keys come out in field order.
  EXPECT_EQ(ipc::write_compact(ojson(s)),
            R"({"id":null,"name":"Diwali","pct":12.5,"category":"","brand":"","startsAt":1,"endsAt":2,"isActive":true})");
  s.id = 4;
  expect_round_trip(s);

  // The array has no keys to skip, so an empty optional needs an explicit null to hold its place:
  // the first null is the id, the second the productId.
  auto sch = read_ok<Scheme>(R"([null,"2+1","BUY_GET",2,1,0,null,"Soap",1,2,true])");
  EXPECT_EQ(sch.product_id, std::nullopt);
  EXPECT_EQ(sch.category, "Soap");
  EXPECT_EQ(ipc::write_compact(ojson(sch)),
            R"({"id":null,"name":"2+1","kind":"BUY_GET","x":2,"y":1,"pricePaise":0,"productId":null,)"
            R"("category":"Soap","startsAt":1,"endsAt":2,"isActive":true})");
  sch.product_id = 8;
  expect_round_trip(sch);

  // The first slot belongs to the id, so an array that starts with the name fails there. Elements
  // are checked in order, which is why the one-element array reports the wrong type and not its
  // length.
  expect_failures<SaleRule>({
      {R"(["Diwali",12.5,"","",1,2,true])", "invalid type: string \"Diwali\", expected i64"},
      {R"(["Diwali"])", "invalid type: string \"Diwali\", expected i64"},
      {R"({"name":"D","pct":"10"})", "invalid type: string \"10\", expected f64"},
      {R"({"name":"D"})", "missing field `pct`"},
  });
  // 2.0 is refused for x although it is whole: an integer field goes by how the number is written.
  // In the last case productId is missing too, but it is optional, so isActive is the one
  // reported.
  expect_failures<Scheme>({
      {R"([null,"2+1","BUY_GET",2,1,0,null,"Soap",1,2])", "invalid length 10, expected struct Scheme with 11 elements"},
      {R"({"name":"n","kind":"BUY_GET","x":2.0})", "invalid type: floating point `2.0`, expected i64"},
      {R"({"name":"n","kind":"BUY_GET","x":2,"y":1,"pricePaise":0,"category":"","startsAt":1,"endsAt":2})",
       "missing field `isActive`"},
  });
}

// Leaves out id, gstRate, size, color, brand and season, the keys a product may omit. It has no
// braces, so tests can add keys on either side or cut it short.
const std::string kProduct =
    R"("name":"Shirt","variant":"","category":"","barcode":"","sku":"","unit":"Pcs","pricePaise":49900,"mrpPaise":0,)"
    R"("purchasePricePaise":30000,"hsn":"","loose":false,"trackStock":true,"stock":12,"minStockAlert":5,"discount":0,"quickItem":false)";

TEST(IpcCatalogRecords, ProductForm) {
  auto p = read_ok<ProductForm>("{" + kProduct + "}");
  EXPECT_EQ(p.id, std::nullopt);
  EXPECT_EQ(p.gst_rate, std::nullopt);
  EXPECT_EQ(p.stock, 12.0);
  // Joining the four strings checks in one step that each of them is empty.
  EXPECT_EQ(p.size + p.color + p.brand + p.season, "");
  EXPECT_EQ(read_ok<ProductForm>("{\"id\":null,\"gstRate\":null," + kProduct + "}"), p);

  // These 18 values stop before size, color, brand and season, which then take their defaults. The
  // null after 30000 holds the place of gstRate.
  auto arr = read_ok<ProductForm>(R"([null,"Shirt","","","","","Pcs",49900,0,30000,null,"",false,true,12,5,0,false])");
  EXPECT_EQ(arr, p);
  p.id = 3;
  p.gst_rate = 5;
  p.size = "M";
  p.season = "Summer";
  expect_round_trip(p);

  // Among missing keys the first in field order is named: with only variant given it is name, with
  // only name given it is variant. A value of the wrong type is reported ahead of missing keys, as
  // the lone pricePaise shows.
  expect_failures<ProductForm>({
      {R"({"name":"Shirt"})", "missing field `variant`"},
      {R"({"variant":""})", "missing field `name`"},
      {"{" + kProduct.substr(0, kProduct.find(",\"sku\"")) + "}", "missing field `sku`"},
            // The last of a repeated key stands.
      {"{" + kProduct + R"(,"pricePaise":1999.5})", "invalid type: floating point `1999.5`, expected i64"},
      {R"({"pricePaise":1999.5})", "invalid type: floating point `1999.5`, expected i64"},
      {R"({"size":null})", "invalid type: null, expected a string"},
      {R"([null,"Shirt","","","","","Pcs",49900,0,30000,null,"",false,true,12,5,0])",
       "invalid length 17, expected struct ProductForm with 22 elements"},
  });
}

TEST(IpcCatalogRecords, FiltersStockAndImports) {
  auto f = read_ok<ProductFilter>(R"({"query":"","category":"","lowStock":true,"offset":0,"limit":100})");
  EXPECT_EQ(f.sort, "");
  // sort is the last field, so the five-element array can drop it and still equal the object
  // above.
  EXPECT_EQ(read_ok<ProductFilter>(R"(["","",true,0,100])"), f);
  expect_failures<ProductFilter>({
      {R"({"query":"","category":"","lowStock":true,"limit":100})", "missing field `offset`"},
      {R"({"query":"","category":"","lowStock":true,"offset":0,"limit":100,"sort":null})",
       "invalid type: null, expected a string"},
  });

  EXPECT_EQ(read_ok<StockChange>(R"([7,"ADD",2.5,""])"), (StockChange{7, "ADD", 2.5, ""}));
  // An empty note is accepted just above, but the key itself can't be left out.
  expect_failures<StockChange>({{R"({"productId":7,"mode":"ADD","qty":1})", "missing field `note`"}});

  // Covers two ways for an optional to be empty: stock is sent as null, gstRate is not sent at
  // all. sku is a plain string, so leaving it out gives an empty one.
  auto row = read_ok<ImportRow>(
      R"({"row":3,"name":"Atta","variant":"","category":"","barcode":"","unit":"kg","pricePaise":100,"mrpPaise":0,)"
      R"("purchasePricePaise":0,"hsn":"","stock":null})");
  EXPECT_EQ(row.sku, "");
  EXPECT_EQ(row.stock, std::nullopt);
  EXPECT_EQ(row.gst_rate, std::nullopt);
  row.stock = 4.5;
  row.sku = "A1";
  expect_round_trip(row);
  // 18446744073709551615 is the largest u64, so row accepts it and the error moves on to name. The
  // 11-element array is one short: 12 values pass in the next check, where only the trailing sku
  // is left off.
  expect_failures<ImportRow>({
      {R"({"row":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"row":18446744073709551615,"name":1})", "invalid type: integer `1`, expected a string"},
      {R"([3,"Atta","","","","kg",100,0,0,null,""])", "invalid length 11, expected struct ImportRow with 13 elements"},
  });
  // One bad row fails the whole list, even after two good ones.
  expect_failures<std::vector<ImportRow>>({
      {R"([[1,"a","","","","",0,0,0,null,"",null],[2,"b","","","","",0,0,0,null,"",null],{"row":3}])",
       "missing field `name`"},
  });
}

TEST(IpcCatalogRecords, StylesAndGrid) {
  // sizes is sent empty while colors is filled, so an empty list has to count as present and not
  // as missing.
  auto s = read_ok<StyleForm>(
      R"({"name":"Kurta","designNo":"K1","brand":"","category":"","season":"","sizes":[],"colors":["Red","Blue"],)"
      R"("pricePaise":1,"mrpPaise":2,"purchasePricePaise":0,"hsn":""})");
  EXPECT_TRUE(s.sizes.empty());
  EXPECT_EQ(s.colors.size(), 2u);
  s.id = 2;
  s.gst_rate = 12;
  expect_round_trip(s);
  // List elements are checked one by one, and the number 40 isn't turned into the text "40".
  expect_failures<StyleForm>({
      {R"({"name":"Kurta","brand":""})", "missing field `designNo`"},
      {R"({"sizes":["M",40]})", "invalid type: integer `40`, expected a string"},
  });
  EXPECT_EQ(read_ok<GridQty>("[5,2]"), (GridQty{5, 2.0}));
  // The range check belongs to reading the record, so -1 is refused here without any command being
  // involved. The message lacks the command's prefix at this level.
  expect_failures<GridQty>({
      {R"({"itemId":5,"qty":-1})", "qty is out of range"},
      {R"({"itemId":5})", "missing field `qty`"},
      {"[5]", "invalid length 1, expected struct GridQty with 2 elements"},
  });
}

TEST(IpcCustomerRecords, CrmFilterDefaults) {
  // No field is required, so an empty object and an empty array both give the default filter.
  EXPECT_EQ(read_ok<CrmFilter>("{}"), CrmFilter{});
  EXPECT_EQ(read_ok<CrmFilter>("[]"), CrmFilter{});
  auto vip = read_ok<CrmFilter>(R"(["vip"])");
  EXPECT_EQ(vip.segment, "vip");
  EXPECT_EQ(vip.limit, 0);
  // Keys are matched by exact case. Search is therefore an unknown key and is skipped, and its
  // integer value raises no type error. The negative limit is passed on as it is.
  EXPECT_EQ(read_ok<CrmFilter>(R"({"limit":-4,"Search":1})").limit, -4);
  // Contrast with the skipped Search above: the exact key search does have its value checked, and
  // null is refused.
  expect_failures<CrmFilter>({
      {R"({"search":null})", "invalid type: null, expected a string"},
      {R"(["","","",0,1])", "invalid length 5, expected fewer elements in array"},
      {R"({"limit":2.5})", "invalid type: floating point `2.5`, expected i64"},
  });
}

TEST(IpcCustomerRecords, BookCustomerAndLedger) {
  // All three fields are required here, unlike the filter in the test above, so a two-element
  // array is too short.
  EXPECT_EQ(read_ok<BookFilter>(R"(["a","DUE","name"])"), (BookFilter{"a", "DUE", "name"}));
  expect_failures<BookFilter>({
      {R"({"query":"","filter":""})", "missing field `sort`"},
      {"{}", "missing field `query`"},
      {R"(["a","DUE"])", "invalid length 2, expected struct BookFilter with 3 elements"},
  });
  // A negative offset is read without complaint, so code that uses the filter can't count on the
  // reader to have ruled it out.
  EXPECT_EQ(read_ok<CustomerFilter>(R"({"query":"","onlyDue":false,"offset":-5,"limit":0})").offset, -5);
  expect_failures<CustomerFilter>({
      {R"({"query":"","onlyDue":false,"offset":0,"limit":2.5})", "invalid type: floating point `2.5`, expected i64"},
      {R"(["",false,0,0,1])", "invalid length 5, expected fewer elements in array"},
  });

  // The two fields left out end up different: mode is a plain string and becomes empty, while
  // timestamp is optional and holds no value.
  auto e = read_ok<LedgerInput>(R"({"customerId":1,"kind":"TAKE","amountPaise":0,"note":""})");
  EXPECT_EQ(e.mode, "");
  EXPECT_EQ(e.timestamp, std::nullopt);
  EXPECT_EQ(read_ok<LedgerInput>(R"([1,"TAKE",0,""])"), e);
  // null is allowed for timestamp because it is optional; the same null for mode is refused in the
  // failures below.
  EXPECT_EQ(read_ok<LedgerInput>(R"({"customerId":1,"kind":"X","amountPaise":0,"note":"","timestamp":null})"),
            (LedgerInput{1, "X", 0, "", "", std::nullopt}));
  auto full = read_ok<LedgerInput>(R"([1,"GIVE",500,"n","UPI",1700000000000])");
  EXPECT_EQ(full.timestamp, 1700000000000);
  expect_round_trip(full);
  // Four values are the least an array can hold, as note is the last required field. With three
  // the message still quotes all 6 elements.
  expect_failures<LedgerInput>({
      {R"({"customerId":1,"kind":"GIVE","amountPaise":5,"note":"","mode":null})",
       "invalid type: null, expected a string"},
      {R"([1,"TAKE",0])", "invalid length 3, expected struct LedgerInput with 6 elements"},
      {R"([1,"TAKE",0,"","",null,1])", "invalid length 7, expected fewer elements in array"},
  });
}

TEST(IpcShopRecords, ShopSalesmanScale) {
  // Everything but roundOff, so closing the brace right after it gives a record with exactly one
  // key missing.
  const std::string shop = R"("name":"A","address":"B","phone":"","gstin":"","gstType":"","gstExclusive":false,"gstDefaultRate":18)";
  // When the whole value is of the wrong kind, as with null or 5, the message names the struct.
  // When one field is wrong it names the type expected for that field.
  expect_failures<ShopForm>({
      {"{" + shop + "}", "missing field `roundOff`"},
      {"{}", "missing field `name`"},
      {R"({"gstDefaultRate":"18"})", "invalid type: string \"18\", expected f64"},
      {R"(["A","B","","","",false,18])", "invalid length 7, expected struct ShopForm with 8 elements"},
      {R"(["A","B","","","",false,18,true,1])", "invalid length 9, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct ShopForm"},
      {"5", "invalid type: integer `5`, expected struct ShopForm"},
      {R"({"name":true})", "invalid type: boolean `true`, expected a string"},
  });
  // Unknown keys are skipped whatever they hold, including the nested logo. Name differs from name
  // in case, so it must not overwrite the A read earlier.
  auto s = read_ok<ShopForm>("{" + shop + R"(,"roundOff":true,"logo":{"x":[1]},"Name":"C"})");
  EXPECT_EQ(s.gst_default_rate, 18.0);
  EXPECT_EQ(s.name, "A");
  EXPECT_EQ(read_ok<ShopForm>(R"(["A","B","","","",false,18,true])"), s);

  auto m = read_ok<Salesman>(R"({"id":null,"code":"R1","name":"Ravi","commissionPct":2,"isActive":true})");
  EXPECT_EQ(m.id, std::nullopt);
  EXPECT_EQ(m.commission_pct, 2.0);
  // commissionPct was sent as 2 and is written as 2.0, because the field is a double. Anything
  // that compares the written text must expect the decimal point.
  EXPECT_EQ(ipc::write_compact(ojson(m)), R"({"id":null,"code":"R1","name":"Ravi","commissionPct":2.0,"isActive":true})");
  // The reverse isn't allowed: an f64 field takes 2, but an i64 field refuses 5.0.
  expect_failures<Salesman>({
      {R"({"id":5.0})", "invalid type: floating point `5.0`, expected i64"},
      {R"({"code":"R1"})", "missing field `name`"},
      {R"(["R1","Ravi",2,true])", "invalid type: string \"R1\", expected i64"},
  });

  EXPECT_EQ(ipc::write_compact(ojson(read_ok<ScaleSettings>("[true,\"weight\"]"))), R"({"enabled":true,"mode":"weight"})");
  expect_failures<ScaleSettings>({
      {R"({"enabled":true})", "missing field `mode`"},
      {R"({"mode":"price"})", "missing field `enabled`"},
  });
}

TEST(IpcPrintingRecords, PrintAndLabelSettings) {
  // Sends just the five required keys; the written text below pins the default of every other
  // field, such as copies 1, language en and exchangeDays 7.
  auto p = read_ok<PrintSettings>(R"({"printer":"","paperMm":80,"mode":"auto","autoPrint":true,"drawerOnCash":false})");
  EXPECT_EQ(ipc::write_compact(ojson(p)),
            R"({"printer":"","paperMm":80,"mode":"auto","autoPrint":true,"drawerOnCash":false,"copies":1,)"
            R"("language":"en","showLogo":false,"showQr":false,"showMrp":false,"footerNote":"","exchangeDays":7})");
  // A copies of 0 that was sent must survive. Treating zero as "not given" would turn it into the
  // default 1.
  EXPECT_EQ(read_ok<PrintSettings>(R"({"printer":"","paperMm":80,"mode":"auto","autoPrint":true,"drawerOnCash":false,"copies":0})")
                .copies,
            0u);
  EXPECT_EQ(read_ok<PrintSettings>(R"(["",58,"text",false,false])").paper_mm, 58u);
  // All twelve slots are filled, and the last seven differ from their defaults, so a field dropped
  // on the way would be noticed.
  expect_round_trip(read_ok<PrintSettings>(R"(["TVS",58,"text",false,true,2,"hi",true,true,true,"Thanks",0])"));
  // The wording separates two faults: 58.0 has the wrong type, while -1 and 4294967296 are
  // integers that don't fit. The latter is 2 to the power 32, one past the largest u32.
  expect_failures<PrintSettings>({
      {R"({"paperMm":58.0})", "invalid type: floating point `58.0`, expected u32"},
      {R"({"paperMm":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"paperMm":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"printer":"","paperMm":80,"mode":"auto","autoPrint":true,"drawerOnCash":false,"language":null})",
       "invalid type: null, expected a string"},
      {R"({"printer":"","mode":"auto"})", "missing field `paperMm`"},
      {R"(["",58,"text",false])", "invalid length 4, expected struct PrintSettings with 12 elements"},
      {R"(["",58,"text",false,false,1,"en",false,false,false,"",7,0])", "invalid length 13, expected fewer elements in array"},
  });

  auto l = read_ok<LabelSettings>(R"(["","tspl","50x25",2,3,true,false])");
  EXPECT_EQ(ipc::write_compact(ojson(l)),
            R"({"printer":"","language":"tspl","size":"50x25","columns":2,"gapMm":3,"showShop":true,"showMrp":false})");
  // Unlike the print settings, this record has no defaults to fall back on, so even the last field
  // must be sent.
  expect_failures<LabelSettings>({
      {R"({"printer":"","language":"tspl","size":"50x25","columns":2,"gapMm":3,"showShop":true})",
       "missing field `showMrp`"},
      {R"(["","tspl","50x25",2,3,true])", "invalid length 6, expected struct LabelSettings with 7 elements"},
  });
}

TEST(IpcPrintingRecords, LabelJobs) {
  // Mixes the ways to send a job: textImage as null, textImage left out, a two-element array
  // without it, and an array with a nested image.
  auto jobs = read_ok<std::vector<LabelJob>>(
      R"([{"productId":1,"copies":2,"textImage":null},{"productId":1,"copies":2},[3,0],)"
      R"([4,1,{"widthBytes":1,"height":2,"data":[0,255,7]}]])");
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0], jobs[1]);
  EXPECT_EQ(jobs[0].text_image, std::nullopt);
  // 0 and 255 are the ends of a byte, so both must come through unchanged.
  EXPECT_EQ(jobs[3].text_image->data, (std::vector<uint8_t>{0, 255, 7}));
  expect_round_trip(jobs[3]);
  // Image data has to be a list of whole numbers from 0 to 255; text such as AA== is not decoded.
  expect_failures<std::vector<LabelJob>>({
      {R"({"productId":1,"copies":1})", "invalid type: map, expected a sequence"},
      {R"([[1,1,{"widthBytes":1,"height":1,"data":[256]}]])", "invalid value: integer `256`, expected u8"},
      {R"([[1,1,{"widthBytes":1,"height":1,"data":[-1]}]])", "invalid value: integer `-1`, expected u8"},
      {R"([[1,1,{"widthBytes":1,"height":1,"data":[1.0]}]])", "invalid type: floating point `1.0`, expected u8"},
      {R"([[1,1,{"widthBytes":1,"height":1,"data":"AA=="}]])", "invalid type: string \"AA==\", expected a sequence"},
      {R"([[1,1,[1,1]]])", "invalid length 2, expected struct LabelImage with 3 elements"},
      {R"([[1]])", "invalid length 1, expected struct LabelJob with 3 elements"},
      {R"([{"copies":1}])", "missing field `productId`"},
      {R"([[1,1,null,2]])", "invalid length 4, expected fewer elements in array"},
  });
}

TEST(IpcSupplierRecords, SupplierAndPurchase) {
  // Stops before notes, the last required key, so each use below decides whether to add it. The
  // negative openingPaise is a valid amount.
  const std::string sup = R"("name":"Agro","contactPerson":"","phone":"","gstin":"","address":"","category":"","creditDays":30,"openingPaise":-500)";
  auto s = read_ok<Supplier>("{" + sup + R"(,"notes":""})");
  EXPECT_EQ(s.created_at, 0);
  EXPECT_EQ(s.upi_id, "");
  EXPECT_EQ(s.opening_paise, -500);
  // Ten values reach up to notes. The two fields after it, upiId and createdAt, take the same
  // defaults as in the object form.
  EXPECT_EQ(read_ok<Supplier>(R"([null,"Agro","","","","","",30,-500,""])"), s);
  s.id = 2;
  s.upi_id = "agro@upi";
  s.created_at = 1700000000000;
  expect_round_trip(s);
  // createdAt can be left out, but null is refused, since it is a plain integer with a default and
  // not an optional.
  expect_failures<Supplier>({
      {"{" + sup + "}", "missing field `notes`"},
      {R"([null,"Agro","","","","","",30,-500])", "invalid length 9, expected struct Supplier with 12 elements"},
      {"{" + sup + R"(,"notes":"","createdAt":null})", "invalid type: null, expected i64"},
  });

  // The first line leaves out itemId and the second gives 3 in its first slot, so the two lines
  // cover both states of the optional.
  auto f = read_ok<PurchaseForm>(
      R"({"supplierId":1,"kind":"PURCHASE","billNumber":"","billDate":0,"lines":[{"itemName":"Atta","unit":"kg",)"
      R"("qty":2,"ratePaise":100,"taxPct":5,"sellingPricePaise":0},[3,"Dal","kg",1.5,200,0,250]],"discountPaise":0,)"
      R"("otherChargesPaise":0,"note":""})");
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[0].item_id, std::nullopt);
  EXPECT_EQ(f.lines[0].qty, 2.0);
  EXPECT_EQ(f.lines[1].item_id, 3);
  expect_round_trip(f);
  // Faults inside lines show up even though supplierId and other required keys are absent, because
  // values are checked as they are read and missing keys only afterwards.
  expect_failures<PurchaseForm>({
      {R"({"supplierId":1,"kind":"PURCHASE","billNumber":"","billDate":0,"lines":[],"discountPaise":0,"otherChargesPaise":0})",
       "missing field `note`"},
      {R"([1,"PURCHASE","",0,[],0,0])", "invalid length 7, expected struct PurchaseForm with 8 elements"},
      {R"({"lines":[{"ratePaise":1250.5}]})", "invalid type: floating point `1250.5`, expected i64"},
      {R"({"lines":[[null,"Atta","kg",1,100,0]]})", "invalid length 6, expected struct PurchaseLineIn with 7 elements"},
      {R"({"lines":[{"itemId":null,"unit":"kg"}]})", "missing field `itemName`"},
  });
}

TEST(IpcCloudRecords, DocsCursorsAndIds) {
  auto docs = read_ok<std::vector<CloudDoc>>(R"([{"id":"a","data":null,"extra":1},["b",{"x":-0,"n":[1,2]}]])");
  ASSERT_EQ(docs.size(), 2u);
  // data may be any JSON value, null included, so a null here is content and not a gap. The
  // failures below show that leaving the key out is still an error.
  EXPECT_TRUE(docs[0].data.is_null());
  // An integer zero can't carry a minus sign, so -0 has to be held as a floating point number to
  // keep it.
  EXPECT_TRUE(docs[1].data["x"].is_number_float());
  EXPECT_TRUE(read_ok<std::vector<CloudDoc>>("[]").empty());
  expect_failures<std::vector<CloudDoc>>({
      {R"([{"id":"a","data":1},{"data":1}])", "missing field `id`"},
      {R"([{"id":"a"}])", "missing field `data`"},
      {R"([{}])", "missing field `id`"},
      {R"([{"id":5,"data":1}])", "invalid type: integer `5`, expected a string"},
      {R"([{"id":null,"data":1}])", "invalid type: null, expected a string"},
      {R"(["a"])", "invalid type: string \"a\", expected struct CloudDoc"},
      {R"([["a"]])", "invalid length 1, expected struct CloudDoc with 2 elements"},
      {R"([["a",1,2]])", "invalid length 3, expected fewer elements in array"},
      {"null", "invalid type: null, expected a sequence"},
  });

  // A cursor is a pair and has no object form, so its errors speak of a tuple of size 2 and not of
  // a struct. The -1 is read like any other i64.
  auto cur = read_ok<std::vector<SyncCursor>>(R"([["bills",1700000000000],["customers",-1]])");
  ASSERT_EQ(cur.size(), 2u);
  EXPECT_EQ(cur[0], (SyncCursor{"bills", 1700000000000}));
  EXPECT_TRUE(read_ok<std::vector<SyncCursor>>("[]").empty());
  // [[5]] is both too short and of the wrong type; the type is reported because the first element
  // is read before the end is reached. 9223372036854775808 is one past the largest i64.
  expect_failures<std::vector<SyncCursor>>({
      {R"([{"bills":1}])", "invalid type: map, expected a tuple of size 2"},
      {R"([[]])", "invalid length 0, expected a tuple of size 2"},
      {R"([["bills"]])", "invalid length 1, expected a tuple of size 2"},
      {R"([[5]])", "invalid type: integer `5`, expected a string"},
      {R"([["bills",1,2]])", "invalid length 3, expected fewer elements in array"},
      {R"([["bills",1.5]])", "invalid type: floating point `1.5`, expected i64"},
      {R"([["bills",9223372036854775808]])", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({})", "invalid type: map, expected a sequence"},
  });

  // The list keeps its order and its repeats; nothing is sorted or merged while reading.
  EXPECT_EQ(read_ok<std::vector<int64_t>>("[3,1,3]"), (std::vector<int64_t>{3, 1, 3}));
  expect_failures<std::vector<int64_t>>({
      {R"([1,"2"])", "invalid type: string \"2\", expected i64"},
      {"[1,2.0]", "invalid type: floating point `2.0`, expected i64"},
      {"null", "invalid type: null, expected a sequence"},
  });
}

}  // namespace
}  // namespace tv
