/*
 * Checks how the JSON of a bill draft becomes a BillDraft, and the exact text of the error when it
 * doesn't. The first tests read drafts straight from text through read_ok and expect_failures; the
 * fixture at the end sends whole payloads to the bill commands, where the same errors come back
 * with the argument and command named in front. The error texts are compared in full, so a change
 * of wording or of the order in which fields are checked shows up here.
 */
#include <gtest/gtest.h>

#include "users/users.h"
#include "ipc/args_bill.h"
#include "ipc_support.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;
using test::expect_failures;
using test::read_ok;

// A line that adds up: 2 at 25000 paise with no discount is 50000, the total that draft() uses as
// well.
const std::string kLine =
    R"({"productId":7,"name":"Atta 5kg","variant":"","pricePaise":25000,"qty":2,"discount":0,"discountType":"PERCENTAGE","totalPaise":50000})";

// The nine required keys of a draft, with `lines` first; `rest` is spliced in
// before the closing brace.
std::string draft(const std::string& rest = "", const std::string& lines = "[" + kLine + "]") {
  // Since `rest` comes last, it can also repeat a key from the front part. The later value wins
  // when arguments are parsed, so `,"totalPaise":2.5` replaces the good total and the rest of the
  // draft stays valid.
  return R"({"lines":)" + lines +
         R"(,"subtotalPaise":50000,"discountPaise":0,"taxPaise":0,"addedTaxPaise":0,"roundOffPaise":0,)"
         R"("totalPaise":50000,"paymentMode":"CASH","cashGivenPaise":50000)" +
         rest + "}";
}

// The extras that have no default, without braces so that a test can add more keys. The bill date,
// the note and the two coupon fields may be left out.
const std::string kExtra = R"("paidNowPaise":0,"prevDuePaise":0,"gstOff":false,"buyerName":"","buyerGstin":"")";

// Reads drafts from the barest to the fullest: optional keys missing, optional keys null, then
// each of them set.
TEST(IpcBillDraft, AbsentKeysTakeTheirDefaults) {
  // Has just the required keys, so customer, salesman, credit note and GST totals are unset and
  // the extras equal a default BillExtras.
  auto d = read_ok<BillDraft>(draft());
  EXPECT_EQ(d.customer_id, std::nullopt);
  EXPECT_EQ(d.salesman_id, std::nullopt);
  EXPECT_EQ(d.credit_note_id, std::nullopt);
  EXPECT_EQ(d.credit_paise, 0);
  EXPECT_TRUE(d.gst_lines.empty());
  EXPECT_EQ(d.gst_totals, std::nullopt);
  EXPECT_EQ(d.extra, BillExtras{});
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0].qty, 2.0);
  EXPECT_EQ(d.lines[0].name, "Atta 5kg");

  // An extras object that is present but holds just its required keys still fills in the other
  // four.
  auto e = read_ok<BillDraft>(draft(",\"extra\":{" + kExtra + "}"));
  EXPECT_EQ(e.extra.bill_date, std::nullopt);
  EXPECT_EQ(e.extra.note, "");
  EXPECT_EQ(e.extra.coupon_code, "");
  EXPECT_EQ(e.extra.coupon_discount_paise, 0);

  // Nulls where the record allows them, a note at the wrong level (skipped),
  // an empty line list and a payment mode in the wrong case all read.
  auto n = read_ok<BillDraft>(draft(
      R"(,"customerId":null,"salesmanId":null,"creditNoteId":null,"gstTotals":null,"note":"top","paymentMode":"cash")",
      "[]"));
  EXPECT_TRUE(n.lines.empty());
  // The note in this draft sits beside `extra` and not inside it. Unknown keys are skipped, so it
  // neither fails the read nor reaches the extras.
  EXPECT_EQ(n.extra.note, "");
  // The payment mode is kept as written; reading doesn't check it against a list of modes.
  EXPECT_EQ(n.payment_mode, "cash");

  auto full = read_ok<BillDraft>(draft(
      R"(,"customerId":3,"salesmanId":4,"creditNoteId":5,"creditPaise":100,"gstLines":[{"rate":5,"taxablePaise":47619,"taxPaise":2381}],)"
      R"("gstTotals":{"taxablePaise":47619,"cgstPaise":1190,"sgstPaise":1191,"igstPaise":0},)"
      R"("extra":{"paidNowPaise":1,"prevDuePaise":2,"billDate":1700000000000,"gstOff":true,"buyerName":"B","buyerGstin":"G","note":"n","couponCode":"C","couponDiscountPaise":9})"));
  EXPECT_EQ(full.customer_id, 3);
  EXPECT_EQ(full.gst_lines.at(0).rate, 5.0);
  // The figures belong together: 47619 taxable plus 2381 tax is 50000, and the odd tax is split
  // into 1190 and 1191.
  EXPECT_EQ(full.gst_totals->sgst_paise, 1191);
  EXPECT_EQ(full.extra.bill_date, 1700000000000);
  EXPECT_EQ(full.extra.coupon_discount_paise, 9);
  // Both a draft with everything set and one with nulls and no lines must survive being written
  // and read again.
  test::expect_round_trip(full);
  test::expect_round_trip(n);
}

TEST(IpcBillDraft, FailureTexts) {
  // Amounts are strict integers: 2.0 is refused though it is whole, and -0 counts as floating
  // point. 9223372036854775808 is one above the i64 range but still parses as an unsigned integer,
  // so it is an invalid value; 18446744073709551616 fits no 64-bit integer, becomes a double and
  // is an invalid type. Among several refused values discountPaise comes before subtotalPaise, by
  // key order and not by order in the text.
  expect_failures<BillDraft>({
      {"{}", "missing field `lines`"},
      {R"({"lines":[]})", "missing field `subtotalPaise`"},
      {draft(R"(,"totalPaise":2.0)"), "invalid type: floating point `2.0`, expected i64"},
      {draft(R"(,"totalPaise":2.5)"), "invalid type: floating point `2.5`, expected i64"},
      {draft(R"(,"totalPaise":-0)"), "invalid type: floating point `-0.0`, expected i64"},
      {draft(R"(,"totalPaise":9223372036854775808)"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {draft(R"(,"totalPaise":18446744073709551616)"),
       "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {draft(R"(,"totalPaise":"50000")"), "invalid type: string \"50000\", expected i64"},
      // Of two refused values the one under the lower key in byte order.
      {draft(R"(,"subtotalPaise":1.5,"discountPaise":"x")"), "invalid type: string \"x\", expected i64"},
      {draft(R"(,"totalPaise":1.5,"addedTaxPaise":true)"), "invalid type: boolean `true`, expected i64"},
      // A refused value before a missing key.
      {R"({"totalPaise":null})", "invalid type: null, expected i64"},
      {draft(R"(,"creditPaise":null)"), "invalid type: null, expected i64"},
      {draft(R"(,"gstLines":null)"), "invalid type: null, expected a sequence"},
      {draft(R"(,"gstLines":{})"), "invalid type: map, expected a sequence"},
      {draft(R"(,"extra":null)"), "invalid type: null, expected struct BillExtras"},
      {draft(R"(,"extra":"x")"), "invalid type: string \"x\", expected struct BillExtras"},
      {draft(R"(,"extra":{"paidNowPaise":0,"prevDuePaise":0,"gstOff":false,"buyerName":""})"),
       "missing field `buyerGstin`"},
      {draft(",\"extra\":{" + kExtra + R"(,"note":null})"), "invalid type: null, expected a string"},
      {draft(",\"extra\":{" + kExtra + R"(,"gstOff":1})"), "invalid type: integer `1`, expected a boolean"},
      {draft(R"(,"gstTotals":{"taxablePaise":1,"cgstPaise":0,"sgstPaise":0})"), "missing field `igstPaise`"},
      {draft(R"(,"gstTotals":[1,0,0])"), "invalid length 3, expected struct GstTotals with 4 elements"},
      {draft(R"(,"gstTotals":[1,0,0,0,0])"), "invalid length 5, expected fewer elements in array"},
      {draft(R"(,"gstTotals":[1,0,0,0.5])"), "invalid type: floating point `0.5`, expected i64"},
      {draft(R"(,"gstTotals":5)"), "invalid type: integer `5`, expected struct GstTotals"},
      {draft("", "[5]"), "invalid type: integer `5`, expected struct BillLine"},
      {draft("", "[" + kLine + R"(,{"productId":1,"qty":1}])"), "missing field `name`"},
      {draft("", R"([[1,"n","",100,1,0,"FIXED"]])"), "invalid length 7, expected struct BillLine with 8 elements"},
      {draft("", R"([[1,"n","",100,"1",0,"FIXED",100]])"), "invalid type: string \"1\", expected f64"},
      {draft(R"(,"gstLines":[{"rate":"5","taxablePaise":1,"taxPaise":0}])"),
       "invalid type: string \"5\", expected f64"},
      {"\"draft\"", "invalid type: string \"draft\", expected struct BillDraft"},
      {"[]", "invalid length 0, expected struct BillDraft with 16 elements"},
  });
  // The array form reads `gstTotals` in place like the object form.
  auto t = read_ok<GstTotals>("[10,2,3,0]");
  // Elements of an array are taken by position: taxable, CGST, SGST, IGST. The second one, 2, is
  // therefore the CGST.
  EXPECT_EQ(t.cgst_paise, 2);
}

// A draft may also come as an array with its fields in a fixed order. The first ten elements are
// required and the last six have defaults, so length decides between a default and an error.
TEST(IpcBillDraft, ArrayForm) {
  // Customer, lines, six amounts, payment mode and cash given. The closing bracket is left off so
  // that each case can append more elements or end it there.
  const std::string ten = "[null,[" + kLine + "],50000,0,0,0,0,50000,\"UPI\",0";
  auto d = read_ok<BillDraft>(ten + "]");
  EXPECT_EQ(d.payment_mode, "UPI");
  EXPECT_EQ(d.extra, BillExtras{});
  EXPECT_EQ(d.gst_totals, std::nullopt);

  // Continues with salesman 2, credit note 3, credit 40, one GST line as rate, taxable and tax,
  // the totals, and the extras. The extras stop after six of nine elements; the note and the
  // coupon fields take their defaults.
  auto full = read_ok<BillDraft>(ten + R"(,2,3,40,[[18,100,18]],[100,9,9,0],[0,0,null,false,"",""]])");
  EXPECT_EQ(full.salesman_id, 2);
  EXPECT_EQ(full.credit_paise, 40);
  EXPECT_EQ(full.gst_lines.at(0).tax_paise, 18);
  EXPECT_EQ(full.gst_totals->taxable_paise, 100);
  EXPECT_EQ(full.extra.note, "");

  // Nine elements are one short of the required ten, yet the message speaks of the full 16. In the
  // longer cases a null is fine for the GST totals but not for the extras, and a seventeenth
  // element is refused even when all before it are good.
  expect_failures<BillDraft>({
      {"[null,[],1,0,0,0,0,1,\"UPI\"]", "invalid length 9, expected struct BillDraft with 16 elements"},
      {ten + R"(,2,3,40,[],null,[0,0,null,false,""]])",
       "invalid length 5, expected struct BillExtras with 9 elements"},
      {ten + R"(,2,3,40,[],null,[0,0,false,false,"",""]])", "invalid type: boolean `false`, expected i64"},
      {ten + R"(,2,3,40,[],null,[0,0,null,false,"","","","",0,1]])",
       "invalid length 10, expected fewer elements in array"},
      {ten + R"(,2,3,40,[],null,null,1])", "invalid type: null, expected struct BillExtras"},
      {ten + R"(,2,3,40,[],null,[0,0,null,false,"",""],1])", "invalid length 17, expected fewer elements in array"},
  });
}

// Sends raw payload text to the commands, so a test controls exactly how each number and key is
// written.
class IpcDraftCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    states.put(t.db);
    states.put(std::make_shared<CounterSession>());
  }
  // Uses the argument parser of the app itself. It keeps 1.0 apart from 1 and lets a repeated key
  // take its last value, and the cases below depend on both.
  Reply call(const std::string& name, const std::string& payload) {
    auto j = ipc::parse_args(payload);
    EXPECT_TRUE(j) << payload;
    return h.call(name, *j);
  }
  test::TestDb t;
  States states;
  // Built from states, so it has to be declared after it.
  test::Harness h{states};
};

// When an argument can't be read the command's own work never starts, and the reply is a bare text
// instead of an object with a code.
TEST_F(IpcDraftCommands, ArgumentErrorsAreTheWholeAnswer) {
  struct Case { const char* cmd; std::string payload; std::string text; };
  // Keys are matched by exact case, so "Draft" counts as missing. For update_bill the id is read
  // first: with an id of 1.0 and an empty draft, both bad, it is the id that gets reported.
  const Case cases[] = {
      {"save_bill", R"({"draft":{"subtotalPaise":1}})",
       "invalid args `draft` for command `save_bill`: missing field `lines`"},
      {"save_bill", "{}", "invalid args `draft` for command `save_bill`: command save_bill missing required key draft"},
      {"save_bill", "{\"Draft\":" + draft() + "}",
       "invalid args `draft` for command `save_bill`: command save_bill missing required key draft"},
      {"save_bill", R"({"draft":null})", "invalid args `draft` for command `save_bill`: invalid type: null, expected struct BillDraft"},
      {"save_bill", "{\"draft\":" + draft(R"(,"totalPaise":2.0)") + "}",
       "invalid args `draft` for command `save_bill`: invalid type: floating point `2.0`, expected i64"},
      {"update_bill", "{\"draft\":" + draft() + "}",
       "invalid args `id` for command `update_bill`: command update_bill missing required key id"},
      {"update_bill", "{\"id\":1.0,\"draft\":{}}",
       "invalid args `id` for command `update_bill`: invalid type: floating point `1.0`, expected i64"},
      {"update_bill", R"({"id":4,"draft":{}})", "invalid args `draft` for command `update_bill`: missing field `lines`"},
  };
  for (const auto& c : cases) {
    auto r = call(c.cmd, c.payload);
    EXPECT_FALSE(r.ok);
    // Compares the whole reply with a JSON string, so an object that merely contains the text
    // would fail.
    EXPECT_EQ(test::body(r), json(c.text)) << c.payload;
  }
}

// The counterpart to the test above: with readable arguments the error comes from the command
// itself. The database has no bill 4, so the answer is an object with a code and a message.
TEST_F(IpcDraftCommands, ReadDraftReachesTheBody) {
  for (auto [cmd, payload] : {std::pair{"update_bill", "{\"id\":4,\"draft\":" + draft() + "}"}}) {
    auto r = call(cmd, payload);
    EXPECT_FALSE(r.ok);
    auto b = test::body(r);
    EXPECT_EQ(b["code"], "invalid");
    EXPECT_EQ(b["message"], "bill not found") << cmd;
  }
}

}  // namespace
}  // namespace tv
