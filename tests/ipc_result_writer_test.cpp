/*
 * Fixes the exact JSON text that answers are made of. The first tests cover write_compact() on a
 * JSON tree: numbers, escapes, key order and nulls. The later ones convert result records to trees
 * and compare their text, then check that write_text(), which goes from the value to text
 * directly, gives the same characters. Numbers::Figures is a separate mode for both writers that
 * limits how large a number may get.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "command/dispatch.h"
#include "ipc/result_app.h"
#include "ipc/result_bill.h"
#include "ipc/result_catalog.h"
#include "ipc/result_khata.h"
#include "ipc/result_report.h"
#include "ipc/result_supplier.h"
#include "ipc/result_shop.h"
#include "ipc/stored_bill.h"
#include "ipc/writer.h"

namespace tv::ipc {
namespace {

TEST(CompactWriter, NumberForms) {
  struct Case { double v; const char* text; };
  const Case cases[] = {
      {1, "1.0"},
      {2, "2.0"},
      {0.25, "0.25"},
      {0.5, "0.5"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {1e16, "1e16"},
      {1.5e-7, "1.5e-7"},
      {0.00001, "0.00001"},
      {0.0000099, "9.9e-6"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.30000000000000004"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {-1e300, "-1e300"},
      {5e-324, "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_compact(ojson(c.v)), c.text) << c.text;
}

TEST(CompactWriter, WholeNumbersAndLiterals) {
  // The lowest int64 is built by subtraction because 9223372036854775808 does not fit the signed
  // type before the minus is applied. The unsigned case goes past the int64 range, so it must not
  // be written through a signed value.
  EXPECT_EQ(write_compact(ojson(int64_t{-9223372036854775807 - 1})), "-9223372036854775808");
  EXPECT_EQ(write_compact(ojson(uint64_t{18446744073709551615u})), "18446744073709551615");
  EXPECT_EQ(write_compact(ojson(int64_t{0})), "0");
  EXPECT_EQ(write_compact(ojson(nullptr)), "null");
  EXPECT_EQ(write_compact(ojson(true)), "true");
  EXPECT_EQ(write_compact(ojson::array()), "[]");
  EXPECT_EQ(write_compact(ojson::object()), "{}");
}

TEST(CompactWriter, TextEscapes) {
  // The input is a std::string and not a char pointer because one case holds a NUL byte, which
  // would otherwise end the text early. The same case passes its length, 5, for the same reason.
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {"Ram \"Kirana\" \\ A\tB नमस्ते", R"("Ram \"Kirana\" \\ A\tB नमस्ते")"},
      {"a/b", R"("a/b")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"₹ 😀", "\"₹ 😀\""},
      // not UTF-8: a lone continuation byte, a cut sequence, an overlong
      // slash, a surrogate; each bad byte becomes U+FFFD
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xE0\xA4", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(write_compact(ojson(c.in)), c.out) << c.out;
  // Keys go through the same escaping as values.
  ojson key = ojson::object();
  key["a\"b"] = 1;
  EXPECT_EQ(write_compact(key), R"({"a\"b":1})");
}

// Sorted keys would put "alpha" first. The records below rely on insertion order, since they are
// compared as whole strings.
TEST(CompactWriter, KeysKeepInsertionOrder) {
  ojson j = ojson::object();
  j["zeta"] = 1;
  j["alpha"] = ojson::array({1.0, nullptr, "x"});
  j["mid"] = ojson::object();
  EXPECT_EQ(write_compact(j), R"({"zeta":1,"alpha":[1.0,null,"x"],"mid":{}})");
}

// An empty optional keeps its key and writes null, so the set of keys does not depend on the data.
TEST(CompactWriter, OptionalIsNull) {
  std::optional<int64_t> none, five = 5;
  ojson j = ojson::object();
  j["a"] = none;
  j["b"] = five;
  EXPECT_EQ(write_compact(j), R"({"a":null,"b":5})");
}

// Dispatcher replies follow the same number and escape rules. An error is an object with code and
// message, whereas a refusal is a bare JSON string.
TEST(CompactWriter, DispatcherAnswersUseIt) {
  EXPECT_EQ(reply_value(ojson(2.0)).json, "2.0");
  EXPECT_EQ(reply_value(ojson("x\ty/")).json, R"("x\ty/")");
  EXPECT_EQ(reply_error(AppError::invalid("bad \"name\"")).json,
            R"({"code":"invalid","message":"bad \"name\""})");
  EXPECT_EQ(reply_refusal("no\x80pe").json, "\"no\xEF\xBF\xBDpe\"");
}

TEST(ResultRecords, ShopProfileNumbers) {
  ShopProfile p;
  // The member is a double, so the assigned 5 must appear as 5.0.
  p.gst_default_rate = 5;
  p.modules_on = {"salesmen", "scale"};
  auto text = write_compact(ojson(p));
  EXPECT_NE(text.find(R"("gstDefaultRate":5.0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("modulesOn":["salesmen","scale"],)"), std::string::npos) << text;
}

TEST(ResultRecords, CustomerNameEscapes) {
  Customer c{.id = 7, .name = "Sita \"Didi\" \\ \tसीता", .phone = "", .udhaar_paise = -250};
  EXPECT_EQ(write_compact(ojson(c)),
            R"({"id":7,"name":"Sita \"Didi\" \\ \tसीता","phone":"","udhaarPaise":-250})");
}

TEST(ResultRecords, AbsentValuesAndEmptyLists) {
  ReturnSource s{.bill_id = 3, .label = "A-3", .timestamp = 10};
  EXPECT_EQ(write_compact(ojson(s)),
            R"({"billId":3,"label":"A-3","timestamp":10,"customer":null,"subtotalPaise":0,)"
            R"("totalPaise":0,"refundedPaise":0,"lines":[]})");
  // The closing braces in the expected text also show that creditNote is the last key of the
  // result, with its own absent customerId written as null.
  ReturnResult r;
  r.credit_note = CreditNote{.id = 1, .number = "CN-1", .amount_paise = 500};
  auto text = write_compact(ojson(r));
  EXPECT_NE(text.find(R"("creditNote":{"id":1,"number":"CN-1","customerId":null,"amountPaise":500,)"
                      R"("usedPaise":0,"createdAt":0}})"),
            std::string::npos)
      << text;
  EXPECT_EQ(write_compact(ojson(std::vector<BillRow>{})), "[]");
}

// Nothing is left out of an empty summary. Most figures start at 0, but prevPaise and
// paysEveryDays are null, which keeps "not known" apart from zero.
TEST(ResultRecords, EmptySummariesKeepEveryKey) {
  EXPECT_EQ(write_compact(ojson(BillSummary{})),
            R"({"bills":0,"netPaise":0,"collectedPaise":0,"duePaise":0,"dueBills":0,"avgPaise":0,"discountPaise":0,)"
            R"("returnsPaise":0,"itemsSold":0.0,"customers":0,"biggestId":0,"biggestLabel":"","biggestPaise":0,)"
            R"("topItems":[],"prevPaise":null})");
  CustomerLedger l;
  l.customer = {.id = 2, .name = "Asha", .phone = "", .balance_paise = 0, .last_visit = 0, .bill_count = 0};
  EXPECT_EQ(write_compact(ojson(l)),
            R"({"customer":{"id":2,"name":"Asha","phone":"","balancePaise":0,"lastVisit":0,"billCount":0},)"
            R"("address":"","openingPaise":0,"entries":[],"lastPaidAt":0,"dueSince":0,"paysEveryDays":null})");
}

TEST(ResultRecords, CatalogueNumbersAndNulls) {
  CatalogItem i{.id = 1, .name = "Milk", .price_paise = 2800, .stock = 12, .discount = 0, .discount_type = "PERCENTAGE"};
  auto text = write_compact(ojson(i));
  EXPECT_EQ(text,
            R"({"id":1,"name":"Milk","variant":"","category":"","barcode":"","pricePaise":2800,"mrpPaise":0,)"
            R"("gstRate":null,"unit":"","loose":false,"stock":12.0,"trackStock":false,"discount":0.0,)"
            R"("discountType":"PERCENTAGE","favourite":false,"styleId":null,"size":"","color":"","brand":"",)"
            R"("sale":"","scanQty":null})");
  // A gst_rate of 0 must be written as 0.0 and stay distinct from the null seen above, where no
  // rate was set.
  i.gst_rate = 0;
  i.stock = 1.25;
  i.scan_qty = 0.5;
  text = write_compact(ojson(QuickItems{.items = {i}, .total = 1}));
  EXPECT_NE(text.find(R"("gstRate":0.0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("stock":1.25,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("scanQty":0.5}],"total":1})"), std::string::npos) << text;
}

TEST(ResultRecords, SupplierLedgerNesting) {
  SupplierLedger l;
  l.supplier.id = 4;
  l.supplier.name = "Metro";
  l.entries = {{.kind = "OPENING", .date = 5, .debit_paise = 100, .balance_paise = 100, .label = "Opening"}};
  // Ageing is a fixed run of four figures, and a negative one is written unchanged.
  l.ageing = {100, 0, -5, 7};
  auto text = write_compact(ojson(l));
  EXPECT_TRUE(text.starts_with(R"({"supplier":{"id":4,"name":"Metro",)")) << text;
  EXPECT_NE(text.find(R"("entries":[{"kind":"OPENING","date":5,"debitPaise":100,"creditPaise":0,"balancePaise":100,)"
                      R"("label":"Opening","refId":null}],"bills":[],)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("ageing":[100,0,-5,7],"lastActivity":0,"nextDueDate":0})"), std::string::npos) << text;
}

// Unlike the records above, an update event writes only the keys of its own kind. A total of 0 is
// still written for "started", so a zero is not taken for an absent value.
TEST(ResultRecords, UpdateEventsCarryOnlyTheirKeys) {
  EXPECT_EQ(write_compact(ojson(UpdateEvent::started(0, 1))), R"({"event":"started","total":0,"attempt":1})");
  EXPECT_EQ(write_compact(ojson(UpdateEvent::progress(10, 20))), R"({"event":"progress","downloaded":10,"total":20})");
  EXPECT_EQ(write_compact(ojson(UpdateEvent::retrying(2, 4, "timed out"))),
            R"({"event":"retrying","attempt":2,"waitS":4,"error":"timed out"})");
  EXPECT_EQ(write_compact(ojson(UpdateEvent::verified())), R"({"event":"verified"})");
}


// The answer text written straight from a value is the text of its JSON tree.
TEST(ResultRecords, TextWrittenStraightIsTheTreesText) {
  // Takes any value both writers accept. The expected text comes from the tree writer, so the
  // cases below need no literals and stay valid when a record gains a key, provided both writers
  // are changed together.
  auto same = [](const auto& v) {
    std::string straight;
    write_text(v, straight);
    EXPECT_EQ(straight, write_compact(ojson(v)));
  };
  ShopProfile p;
  p.gst_default_rate = 5;
  p.modules_on = {"salesmen", "scale"};
  same(p);
  // Adds an invalid UTF-8 byte and a control character, so both writers must agree on replacement
  // and escaping too.
  same(Customer{.id = 7, .name = "Sita \"Didi\" \\ \tसीता\x80\x01", .phone = "", .udhaar_paise = -250});
  ReturnResult r;
  r.credit_note = CreditNote{.id = 1, .number = "CN-1", .amount_paise = 500};
  same(r);
  same(ReturnResult{});
  BillSummary b;
  b.prev_paise = -3;
  b.items_sold = 2.5;
  same(b);
  // NaN and negative zero test the number forms where two writers could easily differ.
  CatalogItem i{.id = 1, .name = "Milk", .price_paise = 2800, .stock = std::nan(""), .discount = -0.0};
  same(i);
  i.gst_rate = 0;
  i.scan_qty = 1e16;
  same(QuickItems{.items = {i, i}, .total = 2});
  SupplierLedger l;
  l.ageing = {100, 0, -5, 7};
  l.entries = {{.kind = "OPENING", .date = 5, .debit_paise = 100, .balance_paise = 100, .label = "Opening"}};
  same(l);
  same(UpdateEvent::retrying(2, 4, "timed out"));
  KhataBook k;
  k.rows = {{.id = 1, .name = "Asha", .bucket = "FRESH", .overdue = true}, {.id = 2, .name = "रवि"}};
  same(k);
  same(std::vector<BillRow>{});
  same(std::map<std::string, int64_t>{{"b", 2}, {"a", -1}});
  // This is the plain json type, not ojson, so a tree with the other key container has to be
  // accepted as well.
  same(json::parse(R"({"z":1,"a":[true,null,2.5,"x"]})"));
  same(std::optional<int64_t>{});
  same(std::optional<std::string>{"x"});
  same(std::string("a\"b"));
  same(true);
  // The two integer extremes catch a conversion through the wrong signedness or through a double.
  same(std::numeric_limits<uint64_t>::max());
  same(std::numeric_limits<int64_t>::min());
  // Bytes are a list of numbers here, not text.
  same(std::vector<uint8_t>{0, 255});
}

// An answer holds every number to what a double holds exactly, both writers
// alike; the stored texts keep theirs.
TEST(ResultRecords, AnswersHoldFiguresToTheDoublesExactRange) {
  const double inf = std::numeric_limits<double>::infinity();
  // The limit is 9007199254740991, or 2^53 - 1, on both sides of zero. Values beyond it are held
  // at the limit, not refused, and a double keeps its .0 when held. Infinity is held as well,
  // although the default mode writes it as null; NaN remains null in both.
  const struct { ojson value; std::string answered; } cases[] = {
      {ojson(kMaxFigure), "9007199254740991"},
      {ojson(kMaxFigure + 1), "9007199254740991"},
      {ojson(-kMaxFigure - 1), "-9007199254740991"},
      {ojson(std::numeric_limits<int64_t>::min()), "-9007199254740991"},
      {ojson(std::numeric_limits<uint64_t>::max()), "9007199254740991"},
      {ojson(1e300), "9007199254740991.0"},
      {ojson(-inf), "-9007199254740991.0"},
      {ojson(std::nan("")), "null"},
      {ojson(2.5), "2.5"},
      {ojson(-12), "-12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_compact(c.value, Numbers::Figures), c.answered) << c.value.dump();
    std::string straight;
    write_text(c.value, straight, Numbers::Figures);
    EXPECT_EQ(straight, c.answered);
  }
  // Without the Figures argument the full int64 value is kept.
  EXPECT_EQ(write_compact(ojson(std::numeric_limits<int64_t>::max())), "9223372036854775807");
  SupplierLedger l;
  // The limit must also reach numbers nested inside a record: the first ageing figure is cut while
  // the 1 next to it is unchanged.
  l.ageing = {std::numeric_limits<int64_t>::max(), 1, 0, 0};
  std::string straight;
  write_text(l, straight, Numbers::Figures);
  EXPECT_EQ(straight, write_compact(ojson(l), Numbers::Figures));
  EXPECT_NE(straight.find(R"("ageing":[9007199254740991,1,0,0])"), std::string::npos) << straight;
}

}  // namespace
}  // namespace tv::ipc
