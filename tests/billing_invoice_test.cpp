// The GST invoice view and the change of its buyer on bills saved by the
// counter's own command: what the save stored is what the invoice shows, and
// a buyer change moves the tax between CGST/SGST and IGST, is audited and
// uploaded, and leaves the bills' hash chain whole.
#include <gtest/gtest.h>

#include "billing_fixture.h"

namespace tv {
namespace {

using test::json;

class BillInvoice : public test::BillingDb {
 protected:
  void SetUp() override {
    BillingDb::SetUp();
    exec("INSERT INTO owner (id, gst_type, gstin) VALUES (1, 'REGULAR', '27AAPFU0939F1ZV')");
  }
  // A GST sale of one line at 5% to a buyer of the given GSTIN.
  int64_t gst_sale(const std::string& buyer_gstin) {
    const int64_t rice = item("Rice", 10500, 10);
    json d = draft(json::array({line(rice, "Rice", 10500, 1, 10500)}));
    d["taxPaise"] = 500;
    d["gstLines"] = json::array({{{"rate", 5}, {"taxablePaise", 10000}, {"taxPaise", 500}}});
    d["gstTotals"] = {{"taxablePaise", 10000}, {"cgstPaise", 250}, {"sgstPaise", 250}, {"igstPaise", 0}};
    d["extra"]["buyerGstin"] = buyer_gstin;
    return test::ok_body(save(d))["id"];
  }
  Reply buyer(int64_t bill, const std::string& name, const std::string& gstin) {
    return h.call("set_invoice_buyer", {{"billId", bill}, {"name", name}, {"gstin", gstin}});
  }
  static json totals(int64_t cgst, int64_t sgst, int64_t igst) {
    return {{"taxablePaise", 10000}, {"cgstPaise", cgst}, {"sgstPaise", sgst}, {"igstPaise", igst}};
  }
};

TEST_F(BillInvoice, ShowsTheSavedBillAndMovesTheTaxWithTheBuyersState) {
  const int64_t id = gst_sale("");
  json inv = test::ok_body(h.call("bill_invoice", {{"billId", id}}));
  EXPECT_EQ(inv["bill"], test::ok_body(h.call("get_bill", {{"id", id}})));
  EXPECT_EQ(inv["invoiceNo"], text("SELECT gst_invoice_no FROM bills"));
  EXPECT_NE(inv["invoiceNo"], "") << inv;
  EXPECT_EQ(inv["gstType"], "REGULAR");
  EXPECT_EQ(inv["shopGstin"], "27AAPFU0939F1ZV");
  EXPECT_EQ(inv["lines"], json::array({{{"rate", 5}, {"hsn", "1006"}, {"taxablePaise", 10000}, {"taxPaise", 500}}}));
  EXPECT_EQ(inv["totals"], totals(250, 250, 0));
  const int64_t uploads = count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'bill'");

  inv = test::ok_body(buyer(id, "  Kumar   Traders ", "29aapfu0939f1zr"));  // Karnataka
  EXPECT_EQ(inv["buyerName"], "Kumar Traders");
  EXPECT_EQ(inv["buyerGstin"], "29AAPFU0939F1ZR");
  EXPECT_EQ(inv["totals"], totals(0, 0, 500));
  EXPECT_EQ(inv["bill"]["extra"]["buyerName"], "Kumar Traders");
  EXPECT_EQ(inv["bill"]["extra"]["buyerGstin"], "29AAPFU0939F1ZR");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'bill'"), uploads + 1);
  EXPECT_EQ(count("SELECT is_synced FROM bills"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'bill.buyer' AND entity_id = " + std::to_string(id)),
            1);

  // Back to a buyer of the shop's own state: CGST and SGST again.
  EXPECT_EQ(test::ok_body(buyer(id, "Near By", "27AAPFU0939F1ZV"))["totals"], totals(250, 250, 0));
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr);
}

TEST_F(BillInvoice, ABadGstinChangesNothing) {
  const int64_t id = gst_sale("29AAPFU0939F1ZR");
  EXPECT_EQ(test::ok_body(h.call("bill_invoice", {{"billId", id}}))["totals"], totals(0, 0, 500));
  const std::string before = fingerprint();
  EXPECT_EQ(test::error_message(buyer(id, "X", "29AAPFU0939F1ZA")),
            "GSTIN is not correct (15 characters, check the last one)");
  EXPECT_EQ(fingerprint(), before);
}

// The invoice asks for what the customer still owes on the bill when it is
// printed: a khata payment after the sale lowers it, a paid bill asks for
// nothing.
TEST_F(BillInvoice, AsksForTheDueLeftAfterLaterPayments) {
  const int64_t asha = customer("Asha");
  json d = draft(json::array({line(0, "Cement", 118050, 2, 236100)}), "UDHAAR");
  d["customerId"] = asha;
  d["extra"]["paidNowPaise"] = 36100;
  const int64_t udhaar = test::ok_body(save(d))["id"];
  auto due = [&](int64_t bill) { return test::ok_body(h.call("bill_invoice", {{"billId", bill}}))["duePaise"]; };
  EXPECT_EQ(due(udhaar), 200000);
  test::ok_body(h.call("add_ledger_entry", {{"entry", {{"customerId", asha}, {"kind", "GIVE"}, {"amountPaise", 150000},
                                                       {"note", ""}, {"mode", "UPI"}}}}));
  EXPECT_EQ(due(udhaar), 50000);
  EXPECT_EQ(due(gst_sale("")), 0);
}

}  // namespace
}  // namespace tv
