/*
 * Checks the GST views built on saved bills: the summary by rate, the list of known buyers, the
 * invoice of one bill, and the change of an invoice's buyer. Bills and lines are put straight into
 * the database by the fixture's helpers, then the commands are called and their JSON or the tables
 * are compared. A buyer change reaches furthest: it cleans the input, checks the right and the
 * GSTIN, moves the tax between CGST/SGST and IGST, and leaves an audit row and an upload entry.
 */
#include <gtest/gtest.h>

#include "db/mod.h"
#include "platform/clock.h"
#include "shop/gst_summary.h"
#include "shop_support.h"

namespace tv {
namespace {

using ipc::json;

// The first two digits of a GSTIN are its state. The shop and kSameState share 27, and kOtherState
// has 29, which is what decides between CGST with SGST and IGST.
constexpr const char* kShop = "27AAPFU0939F1ZV";
constexpr const char* kSameState = "27BBBBB2222B1ZH";
constexpr const char* kOtherState = "29ABCDE1234F1ZW";

class GstViews : public test::ShopFixture {
 protected:
  // The range takes in fromMs and leaves out toMs; a toMs of 0 means no upper end.
  json summary(int64_t from, int64_t to) {
    return test::ok_body(h.call("gst_summary", {{"fromMs", from}, {"toMs", to}}));
  }
  json parties(const char* q) { return test::ok_body(h.call("gst_parties", {{"query", q}})); }
  // Gives back the raw reply, so that tests of a refusal can use it as well as those of a success.
  Reply buyer(int64_t bill, const char* name, const char* gstin) {
    return h.call("set_invoice_buyer", {{"billId", bill}, {"name", name}, {"gstin", gstin}});
  }
  // A sale within one state: 10000 taxable, 900 + 900 tax, one line at 18%.
  int64_t gst_sale(const std::string& buyer_gstin = "", const std::string& created_by = "",
                   int64_t at = 1000) {
    // The low updated_at lets a test see that a buyer change has stamped the bill anew.
    const int64_t id = add_bill({.timestamp = at, .total_paise = 11800, .tax_paise = 1800,
                                 .gst_invoice_no = "GST/25-26/0001", .customer_gstin = buyer_gstin,
                                 .shop_gstin = kShop, .taxable_paise = 10000, .cgst_paise = 900, .sgst_paise = 900,
                                 .created_by = created_by, .updated_at = 5});
    add_line(id, 18, 10000, 1800, "6205");
    return id;
  }
};

TEST_F(GstViews, SummaryNetsReturnsIntoTheirRateRows) {
  const int64_t a = add_bill({.timestamp = 1000, .total_paise = 2000, .tax_paise = 230});
  add_line(a, 18, 1000, 180);
  add_line(a, 5, 1000, 50);
  add_line(a, 12, 0, 0);  // no GST detail: no row
  const int64_t b = add_bill({.timestamp = 1500, .total_paise = 1050, .tax_paise = 50});
  add_line(b, 5, 1000, 50);
  // A return has negative amounts and is netted in its rate row: at 5% the taxable value is 1000 +
  // 1000 - 500 = 1500 and the tax 50 + 50 - 25 = 75.
  const int64_t r = add_bill({.timestamp = 1600, .kind = "return", .total_paise = -525, .tax_paise = -25});
  add_line(r, 5, -500, -25);
  // A line at 0% with a taxable value is GST detail, unlike the 12% line with two zeros above, so
  // it gets a row of its own.
  const int64_t zero = add_bill({.timestamp = 1700, .total_paise = 700});
  add_line(zero, 0, 700, 0);
  // The deleted bill's 9999 would stand out in the 5% row if it were counted.
  const int64_t del = add_bill({.timestamp = 1700, .total_paise = 700, .tax_paise = 99, .deleted = true});
  add_line(del, 5, 9999, 99);
  add_bill({.timestamp = 1800, .total_paise = 1180, .tax_paise = 180});  // GST only as a total
  add_bill({.timestamp = 1800, .total_paise = 500});                     // no GST at all
  // Lies exactly on the end of the first range and must stay out of it.
  const int64_t late = add_bill({.timestamp = 2000, .total_paise = 1180, .tax_paise = 180});
  add_line(late, 18, 1000, 180);

  EXPECT_EQ(summary(1000, 2000), json::parse(R"({"rows":[{"rate":0.0,"taxablePaise":700,"taxPaise":0,"igstPaise":0},
      {"rate":5.0,"taxablePaise":1500,"taxPaise":75,"igstPaise":0},
      {"rate":18.0,"taxablePaise":1000,"taxPaise":180,"igstPaise":0}],
      "billsWithoutDetail":1})"));
  // Without an upper end the late bill joins in, and the 18% row grows from 1000 to 2000. It is
  // row 2 because the rows go up by rate.
  EXPECT_EQ(summary(1000, 0)["rows"][2]["taxablePaise"], 2000);
  EXPECT_EQ(summary(3000, 0), json::parse(R"({"rows":[],"billsWithoutDetail":0})"));
}

TEST_F(GstViews, SummaryKeepsTheInterStateTaxApart) {
  gst_sale();
  const int64_t inter = add_bill({.timestamp = 1000, .total_paise = 11800, .tax_paise = 1800, .taxable_paise = 10000,
                                  .igst_paise = 1800});
  add_line(inter, 18, 10000, 1800);
  // Both lines are at 18% and share one row. taxPaise holds the whole 3600, and igstPaise is the
  // 1800 within it, not an amount on top.
  EXPECT_EQ(summary(0, 0)["rows"],
            json::parse(R"([{"rate":18.0,"taxablePaise":20000,"taxPaise":3600,"igstPaise":1800}])"));
}

TEST_F(GstViews, SummaryNeedsTheReportsRight) {
  login_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(h.call("gst_summary", {{"fromMs", 0}, {"toMs", 0}})),
            "not allowed for you: reports. Ask the owner");
}

TEST_F(GstViews, PartiesAreTheLatestNameOfEachGstinMatchedWithoutWildcards) {
  add_bill({.timestamp = 1, .buyer_name = "Old Name", .customer_gstin = kOtherState});
  add_bill({.timestamp = 5, .buyer_name = "Kumar Traders", .customer_gstin = kOtherState});
  // A buyer known only from a deleted bill is still offered; the bill below without a GSTIN adds
  // none.
  add_bill({.timestamp = 3, .deleted = true, .buyer_name = "50%_Off Mart", .customer_gstin = kSameState});
  add_bill({.timestamp = 9, .buyer_name = "No GSTIN"});
  // Blank text lists the known buyers, the latest bill first: timestamp 5 comes before 3.
  EXPECT_EQ(parties("  "), json::parse(R"([{"name":"Kumar Traders","gstin":"29ABCDE1234F1ZW"},
      {"name":"50%_Off Mart","gstin":"27BBBBB2222B1ZH"}])"));
  // The text is matched without regard to case, in the name and, as the next line shows, inside
  // the GSTIN.
  EXPECT_EQ(parties("kumar").size(), 1u);
  EXPECT_EQ(parties("abcde1234").size(), 1u);
  // "%" and "_" are dropped from the text, which then matches as it stands.
  EXPECT_EQ(parties("%_off"), json::parse(R"([{"name":"50%_Off Mart","gstin":"27BBBBB2222B1ZH"}])"));
  EXPECT_EQ(parties("ku%mar_ tra"), json::parse(R"([{"name":"Kumar Traders","gstin":"29ABCDE1234F1ZW"}])"));
  // Once the "%" is dropped only blanks remain, which count as no text at all.
  EXPECT_EQ(parties(" % "), parties(""));
  // An old name still finds the GSTIN, named as on its latest matching bill.
  EXPECT_EQ(parties("old")[0]["name"], "Old Name");

  // Ten more GSTINs make twelve in all, so the 8 below is the limit of the list and not the number
  // of buyers.
  for (int i = 0; i < 10; ++i) {
    const std::string g = std::string("27ZZZZZ00") + char('0' + i) + "0Z1ZX";
    add_bill({.timestamp = 100 + i, .buyer_name = "B", .customer_gstin = g});
  }
  EXPECT_EQ(parties("").size(), 8u);
}

TEST_F(GstViews, InvoiceViewListsLinesOnlyWhenOneCarriesGst) {
  const int64_t id = gst_sale();
  auto inv = test::ok_body(h.call("bill_invoice", {{"billId", id}}));
  EXPECT_EQ(inv["bill"]["id"], id);
  EXPECT_EQ(inv["invoiceNo"], "GST/25-26/0001");
  EXPECT_EQ(inv["shopGstin"], kShop);
  EXPECT_EQ(inv["lines"], json::parse(R"([{"rate":18.0,"hsn":"6205","taxablePaise":10000,"taxPaise":1800}])"));
  EXPECT_EQ(inv["totals"], json::parse(R"({"taxablePaise":10000,"cgstPaise":900,"sgstPaise":900,"igstPaise":0})"));

  const int64_t plain = add_bill({.total_paise = 100});
  // A rate alone is no GST detail: with zero taxable value and zero tax on both lines the invoice
  // lists none.
  add_line(plain, 5, 0, 0);
  add_line(plain, 0, 0, 0);
  EXPECT_EQ(test::ok_body(h.call("bill_invoice", {{"billId", plain}}))["lines"], json::array());
  // One line with amounts is enough to list all three, those with zeros included.
  add_line(plain, 5, 100, 5);
  EXPECT_EQ(test::ok_body(h.call("bill_invoice", {{"billId", plain}}))["lines"].size(), 3u);
  EXPECT_EQ(test::body(h.call("bill_invoice", {{"billId", 999}}))["code"], "not_found");
}

TEST_F(GstViews, BuyerIsStoredAuditedAndQueuedForUpload) {
  // Holds the time at 777, so that updated_at can be compared exactly. The clock is given back
  // right after the call.
  platform::set_test_clock([] { return int64_t{777}; });
  const int64_t id = gst_sale();
  // Blanks at the ends of the name go and inner runs shrink to one. The GSTIN loses its inner
  // blank and is put in capitals before it is checked and stored.
  auto inv = test::ok_body(buyer(id, "  Kumar   Traders ", "27bb bbb2222b1zh"));
  platform::set_test_clock({});
  EXPECT_EQ(inv["buyerName"], "Kumar Traders");
  EXPECT_EQ(inv["buyerGstin"], kSameState);
  EXPECT_EQ(inv["totals"]["cgstPaise"], 900);  // same state: unchanged
  EXPECT_EQ(count("SELECT is_synced FROM bills"), 0);
  EXPECT_EQ(count("SELECT updated_at FROM bills"), 777);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'bill' AND entity_id = " + std::to_string(id)), 1);
  // The audit row holds the cleaned values, not the text as typed.
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'bill.buyer'"),
            R"({"gstin":"27BBBBB2222B1ZH","name":"Kumar Traders"})");
}

TEST_F(GstViews, BuyerFromAnotherStateMovesTheTaxToIgstAndBack) {
  const int64_t id = gst_sale();
  // CGST and SGST are joined into IGST, 900 + 900 = 1800, and split again for a buyer from the
  // shop's state. The taxable value stays at 10000 throughout.
  auto inv = test::ok_body(buyer(id, "Far Away", kOtherState));
  EXPECT_EQ(inv["totals"], json::parse(R"({"taxablePaise":10000,"cgstPaise":0,"sgstPaise":0,"igstPaise":1800})"));
  inv = test::ok_body(buyer(id, "Near By", kSameState));
  EXPECT_EQ(inv["totals"], json::parse(R"({"taxablePaise":10000,"cgstPaise":900,"sgstPaise":900,"igstPaise":0})"));
  test::ok_body(buyer(id, "Far Away", kOtherState));
  inv = test::ok_body(buyer(id, "", ""));  // no buyer GSTIN: the shop's own state
  EXPECT_EQ(inv["totals"]["cgstPaise"], 900);
  EXPECT_EQ(inv["buyerGstin"], "");
}

TEST_F(GstViews, WrongBuyerGstinOrBillChangesNothing) {
  const int64_t id = gst_sale();
  // The first has 14 characters; the second has 15 but ends in X where H is right.
  for (const char* bad : {"27BBBBB2222B1Z", "27BBBBB2222B1ZX"})
    EXPECT_EQ(test::error_message(buyer(id, "X", bad)), "GSTIN is not correct (15 characters, check the last one)");
  EXPECT_EQ(test::body(buyer(999, "X", ""))["code"], "not_found");
  // The bill still counts as synced, so a refused change has not touched it.
  EXPECT_EQ(count("SELECT is_synced FROM bills"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'bill.buyer'"), 0);
}

TEST_F(GstViews, BuyerChangeNeedsTheRightToChangeTheBill) {
  Perms p = perms_preset_cashier();  // own bills for 10 minutes
  const int64_t ravi = login_as(p);
  // Bills name their maker as "user:" and the user's id; this text is compared to tell one's own
  // bills from others'.
  const std::string tag = "user:" + std::to_string(ravi);
  const int64_t now = platform::now_ms();
  const int64_t own = gst_sale("", tag, now);
  // Eleven minutes old, one more than the cashier may change.
  const int64_t old_own = gst_sale("", tag, now - 11 * 60'000);
  const int64_t other = gst_sale("", "user:1", now);
  test::ok_body(buyer(own, "Mine", ""));
  EXPECT_EQ(test::error_message(buyer(old_own, "Mine", "")), "you can change your bills for 10 minutes only");
  EXPECT_EQ(test::error_message(buyer(other, "Theirs", "")), "you can't change this bill; ask the owner");
  // Only the change to the cashier's own new bill was queued.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 1);

  Perms rights;
  rights.role = "cashier";
  struct Case { const char* edits; int64_t bill; bool ok; };
  // "own" by itself has no time limit: the eleven-minute-old bill passes here, so the ten minutes
  // come from the cashier preset.
  for (const auto& c : std::initializer_list<Case>{{"all", other, true}, {"own", old_own, true},
                                                   {"own", other, false}, {"none", own, false}}) {
    rights.edits = c.edits;
    EXPECT_EQ(check_invoice_buyer_right(conn(), rights, tag, c.bill).ok(), c.ok) << c.edits;
  }
  EXPECT_FALSE(check_invoice_buyer_right(conn(), rights, "", own).ok());  // no user: nobody's own bill
}

}  // namespace
}  // namespace tv
