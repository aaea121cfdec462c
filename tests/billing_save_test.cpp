// `save_bill` end to end through the dispatcher: what one sale writes, what
// a refusal leaves (nothing), rights, GST invoices, credit notes, coupons,
// points, and the saved bill read back.
#include "billing_fixture.h"
#include "platform/clock.h"

#include "billing/chain.h"

namespace tv {
namespace {

using test::json;

// Builds a draft for a shop set up with the customers, items and settings a case needs, changes a
// few of its fields and sends it to save_bill. The reply is then held against the rows in the
// database, and row counts are checked with the contents, so a row written twice fails like a
// missing one. Refusals are checked by message and by a fingerprint that must not move. Later
// tests read bills back, verify the hash chain after rows were changed by SQL, and try the limits
// of a counter user.
class BillSave : public test::BillingDb {};

TEST_F(BillSave, UdhaarBillWithPaidNowWritesEachRowOnce) {
  set(setting_key::kDeviceCode, "B2");
  const int64_t meena = customer("Meena");
  const int64_t rice = item("Rice", 5000, 10);
  json d = draft(json::array({line(rice, "Rice", 5000, 2, 10000)}), "UDHAAR");
  d["customerId"] = meena;
  // Of 10000 the customer pays 4000 now, so 6000 goes on her khata.
  d["extra"]["paidNowPaise"] = 4000;
  const json r = test::ok_body(save(d));

  EXPECT_EQ(r["id"], 1);
  // Cloud id and label are both made from the device code and the bill's row id.
  EXPECT_EQ(r["cloudId"], "bill_B2_1");
  EXPECT_EQ(r["label"], "B2-1");
  EXPECT_EQ(r["customer"]["udhaarPaise"], 6000);
  EXPECT_EQ(r["extra"]["paidNowPaise"], 4000);
  EXPECT_EQ(r["extra"]["backDated"], false);

  // One khata entry in all: the unpaid 6000 as a TAKE. The 4000 paid now gets no entry of its own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM udhaar_transactions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM udhaar_transactions WHERE type = 'TAKE' AND amount_paise = 6000 AND "
                  "note = 'Bill' AND bill_id = 1 AND cloud_id = 'txn_B2_1' AND device_id = 'a1b2c3d4e5f60708'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 1);
  // The movement keeps the stock after the sale, 10 - 2 = 8, which must agree with the item's own
  // row below.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE item_id = 1 AND change = -2 AND balance_after = 8 AND "
                  "reason = 'SALE' AND bill_id = 1"),
            1);
  EXPECT_EQ(count("SELECT stock FROM items WHERE id = 1"), 8);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
  EXPECT_EQ(text("SELECT action || ' ' || entity || ' ' || entity_id || ' ' || detail_json || ' ' || device_id "
                 "FROM audit_log"),
            R"(bill.create bill 1 {"mode":"UDHAAR","total":10000} a1b2c3d4e5f60708)");
  // Two uploads, the bill and the khata entry, so the count also shows that nothing else was
  // queued. The customer is marked through is_synced instead.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'bill' AND entity_id = 1"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'txn' AND entity_id = 1"), 1);
  // The bill stays pending while part of it is unpaid.
  EXPECT_EQ(text("SELECT status || ' ' || amount_paid_paise || ' ' || balance_paise || ' ' || item_discount_paise "
                 "FROM bills"),
            "pending 4000 6000 0");
  EXPECT_EQ(text("SELECT udhaar_paise || ' ' || bill_count || ' ' || is_synced FROM customers"), "6000 1 0");
  EXPECT_EQ(text("SELECT cloud_id || ' ' || unit || ' ' || mrp_paise FROM bill_items"), "bill_item_B2_1 Kg 5500");
  EXPECT_EQ(text("SELECT length(hash) FROM bills"), "64");
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr);

  // Read back, the bill says the same, with what the save leaves out of its reply.
  json g = test::ok_body(h.call("get_bill", {{"id", 1}}));
  EXPECT_EQ(g["extra"]["lineMrps"], json::array({5500}));
  // The one field the save does not answer is blanked, so the whole-object comparison covers every
  // other field.
  g["extra"]["lineMrps"] = json::array();
  EXPECT_EQ(g, r);
}

TEST_F(BillSave, UdhaarPaidInFullAndOldDueCollected) {
  // Ravi owes 900 from before. The new bill is also 900 and is paid in full, and 300 of the old
  // due is paid with it, which leaves 600.
  const int64_t ravi = customer("Ravi", 900);
  json d = draft(json::array({line(0, "Loose tea", 450, 2, 900)}), "UDHAAR");
  d["customerId"] = ravi;
  d["extra"]["paidNowPaise"] = 900;
  d["extra"]["prevDuePaise"] = 300;
  const json r = test::ok_body(save(d));
  EXPECT_EQ(r["cloudId"], "");  // no device code
  EXPECT_EQ(r["label"], "1");
  // This is what he owed before the save, not after it.
  EXPECT_EQ(r["extra"]["prevDueBeforePaise"], 900);
  EXPECT_EQ(r["customer"]["udhaarPaise"], 600);
  EXPECT_EQ(text("SELECT status || ' ' || balance_paise || ' ' || prev_due_paise || ' ' || prev_due_paid_paise FROM "
                 "bills"),
            "completed 0 900 300");
  // Nothing of this bill is unpaid, so no TAKE is written, not even one of zero.
  EXPECT_EQ(count("SELECT COUNT(*) FROM udhaar_transactions WHERE type = 'TAKE'"), 0);
  // The old due is a GIVE of its own with its own note; without a device code it has no cloud id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM udhaar_transactions WHERE type = 'GIVE' AND amount_paise = 300 AND "
                  "note = 'Previous due' AND cloud_id IS NULL"),
            1);
  // paid_paise counts the 300 for the old due but not the 900 paid for the bill itself.
  EXPECT_EQ(text("SELECT udhaar_paise || ' ' || paid_paise || ' ' || bill_count FROM customers"), "600 300 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);  // a line without an item moves nothing
}

TEST_F(BillSave, CashGivenIncludesTheOldDueOnlyInTheStoredBill) {
  const int64_t c = customer("Asha", 500);
  json d = draft(json::array({line(0, "Soap", 4000, 1, 4000)}));
  d["customerId"] = c;
  d["extra"]["prevDuePaise"] = 500;
  const json r = test::ok_body(save(d));
  EXPECT_EQ(r["cashGivenPaise"], 4000);
  // The bill's row holds all the cash handed over, 4000 for the soap and 500 for the old due; the
  // reply gives the bill's part alone.
  EXPECT_EQ(count("SELECT cash_given_paise FROM bills"), 4500);
  EXPECT_EQ(count("SELECT bill_count FROM customers"), 1);
}

TEST_F(BillSave, RefusalInsideTheTransactionLeavesNothing) {
  // A GST shop, a credit note, a customer on udhaar, a tracked item: a save
  // that fails late would have touched all of them.
  set(setting_key::kDeviceCode, "M1");
  exec("INSERT INTO owner (id, gst_type, gstin) VALUES (1, 'REGULAR', '27AAPFU0939F1ZV')");
  // The note starts as synced, so that using it can be seen to mark it for upload.
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, created_at, is_synced) VALUES ('CN-9', 9, 500, 1, 1)");
  exec("INSERT INTO coupons (code, kind, percent) VALUES ('TEN', 'percent', 10)");
  set("loyalty.json", R"({"enabled":true})");
  const int64_t c = customer("Meena");
  const int64_t rice = item("Rice", 5000, 10);
  // A first good bill gives the refusals something to damage: a chain, a stock count, a bill
  // number. The draft below becomes bill 2.
  ASSERT_TRUE(test::ok_body(save(draft(json::array({line(rice, "Rice", 5000, 1, 5000)})))).is_object());

  // 10000 of rice, less 1000 by the TEN coupon, is 9000. The credit note pays 500 of that and 8500
  // is left for udhaar.
  json d = draft(json::array({line(rice, "Rice", 5000, 2, 10000)}), "UDHAAR");
  d["customerId"] = c;
  d["creditNoteId"] = 1;
  d["creditPaise"] = 500;
  d["discountPaise"] = 1000;
  d["totalPaise"] = 9000;
  d["extra"]["couponCode"] = "TEN";
  d["extra"]["couponDiscountPaise"] = 1000;
  d["gstTotals"] = {{"taxablePaise", 9000}, {"cgstPaise", 0}, {"sgstPaise", 0}, {"igstPaise", 0}};

  struct Case { const char* what; std::function<void(json&)> change; std::string text; };
  // In the second case the discount, 900 where 10 % of 10000 is 1000, is matched by the draft's
  // bill discount and total. Its sums still agree, so it is the coupon check that refuses. The
  // first message shows the code in capitals although it was typed in small letters.
  const Case cases[] = {
      {"unknown coupon", [](json& j) { j["extra"]["couponCode"] = "nine"; }, "no coupon with the code NINE"},
      {"coupon discount changed", [](json& j) { j["extra"]["couponDiscountPaise"] = 900; j["discountPaise"] = 900;
                                                j["totalPaise"] = 9100; },
       "the coupon's discount has changed: apply the coupon again"},
      {"coupon discount without a coupon", [](json& j) { j["extra"]["couponCode"] = " "; },
       "coupon discount without a coupon"},
  };
  const std::string before = fingerprint();
  for (const auto& cs : cases) {
    // Each case changes a fresh copy, so no mistake carries over to the next.
    json bad = d;
    cs.change(bad);
    EXPECT_EQ(test::error_message(save(bad)), cs.text) << cs.what;
    EXPECT_EQ(fingerprint(), before) << cs.what;
  }
  // A stock rule that fails the last write of the lines.
  exec("CREATE TEMP TRIGGER no_sale BEFORE INSERT ON stock_movements BEGIN SELECT RAISE(ABORT, 'stock rule'); END");
  // The text raised by the trigger reaches the counter after "database: ". The coupon and the note
  // are valid this time, so the save gets as far as writing stock before it fails.
  EXPECT_EQ(test::error_message(save(d)), "database: stock rule");
  EXPECT_EQ(fingerprint(), before);
  exec("DROP TRIGGER no_sale");

  // The same draft goes through once nothing stands in its way.
  const json r = test::ok_body(save(d));
  // Note and coupon still work, so the refusals above did not use them up.
  EXPECT_EQ(r["creditNote"], "CN-9");
  EXPECT_EQ(r["extra"]["couponCode"], "TEN");
  EXPECT_EQ(r["extra"]["couponDiscountPaise"], 1000);
  EXPECT_EQ(r["extra"]["pointsEarned"], 0);  // 85 rupees of spend, one point per 100
  EXPECT_EQ(r["extra"]["pointsBalance"], 0);
  EXPECT_EQ(text("SELECT used_paise || ' ' || is_synced FROM credit_notes"), "500 0");
  // The note's share comes first with its number, then the rest in the bill's own mode; the two
  // add up to the 9000 total.
  EXPECT_EQ(text("SELECT payments_json FROM bills WHERE id = 2"),
            R"([{"amountPaise":500,"mode":"CREDIT_NOTE","ref":"CN-9"},{"amountPaise":8500,"mode":"UDHAAR"}])");
  EXPECT_EQ(text("SELECT gst_invoice_no FROM bills WHERE id = 2").substr(0, 4), "GST/");
  EXPECT_EQ(count("SELECT COUNT(*) FROM coupon_uses WHERE bill_id = 2 AND discount_paise = 1000 AND customer_id = 1"), 1);
  // This sale earned 0 points, yet the customer is now a member and the spend is on record.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_members WHERE customer_id = 1 AND status = 'in'"), 1);
  // The spend is the total less what the credit note paid, 9000 - 500.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns WHERE bill_id = 2 AND note = 'earned' AND spend_paise = 8500"), 1);
}

TEST_F(BillSave, RefusalsBeforeTheTransaction) {
  // 300 of the note's 500 is used, so 200 is left, and the case below asks for 201.
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, used_paise, created_at) VALUES ('CN-5', 3, 500, 300, 1)");
  // An inactive salesman is refused as if he did not exist.
  exec("INSERT INTO salesmen (code, name, is_active) VALUES ('S1', 'Old', 0)");
  const int64_t c = customer("Meena", 100);
  const json base = draft(json::array({line(0, "Soap", 4000, 1, 4000)}));
  struct Case { std::function<void(json&)> change; std::string text; };
  // Where there is a limit the case goes one past it: 101 of a due of 100, 201 of a note with 200
  // left. Paid-now is refused even for 1 paisa, as this is not an udhaar bill. The GSTIN is wrong
  // in its last character only, and the last case sends two GST lines for a single item.
  const Case cases[] = {
      {[](json& j) { j["customerId"] = 99; }, "customer not found"},
      {[](json& j) { j["salesmanId"] = 1; }, "salesman not found"},
      {[](json& j) { j["extra"]["billDate"] = int64_t{4'000'000'000'000}; }, "bill date can't be in the future"},
      {[](json& j) { j["extra"]["paidNowPaise"] = 1; }, "paid-now amount is wrong"},
      {[&](json& j) { j["customerId"] = c; j["extra"]["prevDuePaise"] = 101; },
       "previous due is more than the customer owes"},
      {[](json& j) { j["extra"]["buyerGstin"] = "27AAPFU0939F1ZA"; }, "buyer GSTIN is not correct"},
      {[](json& j) { j["creditNoteId"] = 7; j["creditPaise"] = 100; }, "credit note not found"},
      {[](json& j) { j["creditNoteId"] = 1; j["creditPaise"] = 201; }, "credit note CN-5 has only 200 paise left"},
      {[](json& j) { j["gstLines"] = json::array({{{"rate", 5}, {"taxablePaise", 1}, {"taxPaise", 0}}, {{"rate", 5},
                                                   {"taxablePaise", 1}, {"taxPaise", 0}}}); },
       "GST lines don't match the items"},
  };
  const std::string before = fingerprint();
  for (const auto& cs : cases) {
    json d = base;
    cs.change(d);
    EXPECT_EQ(test::error_message(save(d)), cs.text);
  }
  // Compared once, after the loop: no case may have left a trace, whichever it was.
  EXPECT_EQ(fingerprint(), before);
}

TEST_F(BillSave, RightsOfTheCounterUserAndWhoMadeTheBill) {
  // A cashier who may take UPI and give up to 5 % off.
  Perms cashier = perms_preset_cashier();
  cashier.modes = {"UPI"};
  cashier.max_disc = 5;
  const int64_t ravi = test::owner_and_user_at_counter(h, cashier);

  const json base = draft(json::array({line(0, "Shirt", 10000, 1, 10000)}), "CARD");
  // A CARD bill passes with UPI as the only mode granted, while BANK and CASH below do not.
  const json card = test::ok_body(save(base));
  // The row stores the maker's id; get_bill turns it into the name.
  EXPECT_EQ(text("SELECT created_by FROM bills"), "user:" + std::to_string(ravi));
  EXPECT_EQ(test::ok_body(h.call("get_bill", {{"id", card["id"]}}))["extra"]["madeBy"], "Ravi");

  json bank = base;
  bank["paymentMode"] = "BANK";
  EXPECT_EQ(test::error_message(save(bank)), "not allowed for you: this payment mode. Ask the owner");
  json cash = base;
  cash["paymentMode"] = "CASH";
  EXPECT_EQ(test::error_message(save(cash)), "not allowed for you: this payment mode. Ask the owner");
  // Five percent of 10000 is 500. One paisa more is still allowed, and 502 is refused.
  for (int64_t off : {int64_t{501}, int64_t{502}}) {
    json d = base;
    d["discountPaise"] = off;
    d["totalPaise"] = 10000 - off;
    auto r = save(d);
    if (off == 501) EXPECT_TRUE(r.ok) << r.json;
    else EXPECT_EQ(test::error_message(r), "not allowed for you: this much discount. Ask the owner");
  }
  // The card bill and the one with 501 off; the refused ones added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bills"), 2);

  ASSERT_TRUE(h.call("lock_counter").ok);
  // With the counter locked nobody is signed in. Only the fixed start of the message is compared.
  EXPECT_EQ(test::error_message(save(base)).substr(0, 16), "not allowed for ");
}

TEST_F(BillSave, WithoutCounterUsersTheBillHasNoMaker) {
  test::ok_body(save(draft(json::array({line(0, "Soap", 4000, 1, 4000)}))));
  EXPECT_EQ(text("SELECT created_by FROM bills"), "");
}

TEST_F(BillSave, BackDatedBillKeepsItsDateWhereItBelongs) {
  exec("INSERT INTO owner (id, gst_type, gstin) VALUES (1, 'REGULAR', '27AAPFU0939F1ZV')");
  const int64_t c = customer("Meena", 300);
  // Read before the save, so rows stamped with the time of saving can be compared with >= and need
  // no exact value.
  const int64_t now = platform::now_ms();
  // Two days back, in milliseconds.
  const int64_t back = now - 2 * 86'400'000;
  json d = draft(json::array({line(item("Dal", 500, 5), "Dal", 500, 1, 500)}), "UDHAAR");
  d["customerId"] = c;
  d["extra"]["billDate"] = back;
  d["extra"]["prevDuePaise"] = 300;
  const json r = test::ok_body(save(d));
  EXPECT_EQ(r["timestamp"], back);
  EXPECT_EQ(r["extra"]["backDated"], true);
  EXPECT_EQ(count("SELECT timestamp FROM bills"), back);
  // The bill's khata entries stand on its date; the rest records the saving.
  EXPECT_EQ(text("SELECT group_concat(type || ' ' || amount_paise || ' ' || (timestamp = " + std::to_string(back) +
                 ") || ' ' || (updated_at >= " + std::to_string(now) + "), ', ') FROM udhaar_transactions"),
            "TAKE 500 1 1, GIVE 300 1 1");
  // Stock, audit, upload queue and last visit record when the work was done, so none of them takes
  // the earlier date.
  EXPECT_GE(count("SELECT MIN(timestamp) FROM stock_movements"), now);
  EXPECT_GE(count("SELECT MIN(timestamp) FROM audit_log"), now);
  EXPECT_GE(count("SELECT MIN(created_at) FROM sync_outbox"), now);
  EXPECT_GE(count("SELECT last_visit FROM customers"), now);
  EXPECT_TRUE(test::ok_body(h.call("get_bill", {{"id", 1}}))["extra"]["backDated"]);
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr);

  // A return against it is dated when it is made.
  const json ret = test::ok_body(h.call(
      "save_return", {{"input", {{"billId", 1}, {"mode", "UDHAAR"}, {"lines", json::array({{{"itemId", 1}, {"qty", 1}}})}}}}));
  EXPECT_GE(ret["bill"]["timestamp"].get<int64_t>(), now);
  EXPECT_GE(count("SELECT timestamp FROM udhaar_transactions WHERE note = 'Return'"), now);
}

TEST_F(BillSave, GstInvoiceUnlessSwitchedOff) {
  exec("INSERT INTO owner (id, gst_type, gstin) VALUES (1, 'REGULAR', '27AAPFU0939F1ZV')");
  // The price includes 18 %: 11800 is 10000 and 1800 of tax. The draft splits the tax as 900 and
  // 900, as for a buyer in the shop's own state, and the save has to move it.
  json d = draft(json::array({line(0, "Phone", 11800, 1, 11800)}));
  d["taxPaise"] = 1800;
  d["gstLines"] = json::array({{{"rate", 18}, {"taxablePaise", 10000}, {"taxPaise", 1800}}});
  d["gstTotals"] = {{"taxablePaise", 10000}, {"cgstPaise", 900}, {"sgstPaise", 900}, {"igstPaise", 0}};
  d["extra"]["buyerGstin"] = "29aapfu0939f1zr";  // another state: all IGST
  d["extra"]["buyerName"] = "  Big   Traders ";
  const json r = test::ok_body(save(d));
  // The reply only trims the ends of the name; the stored name also has its inner spaces reduced
  // to one.
  EXPECT_EQ(r["extra"]["buyerName"], "Big   Traders");
  // The buyer's GSTIN begins with 29 and the shop's with 27, so the whole 1800 is IGST and the
  // other two are 0. The number typed in small letters is stored in capitals.
  EXPECT_EQ(text("SELECT gst_type || ' ' || shop_gstin || ' ' || taxable_paise || ' ' || cgst_paise || ' ' || "
                 "sgst_paise || ' ' || igst_paise || ' ' || gst_pricing || ' ' || buyer_name || ' ' || customer_gstin "
                 "FROM bills"),
            "REGULAR 27AAPFU0939F1ZV 10000 0 0 1800 INCL Big Traders 29AAPFU0939F1ZR");
  EXPECT_NE(text("SELECT gst_invoice_no FROM bills"), "");
  EXPECT_EQ(text("SELECT gst_rate || ' ' || taxable_paise || ' ' || tax_paise FROM bill_items"), "18.0 10000 1800");

  // Switched off, the bill gets no invoice number, no GST type and no taxable amount, while the
  // draft's tax amount is kept as it came.
  d["extra"]["gstOff"] = true;
  d["extra"]["buyerGstin"] = "";
  test::ok_body(save(d));
  EXPECT_EQ(text("SELECT gst_invoice_no || '|' || gst_type || '|' || taxable_paise || '|' || tax_paise FROM bills "
                 "WHERE id = 2"),
            "||0|1800");
}

TEST_F(BillSave, VerifyBillsFindsATotalChangedBySql) {
  for (int i = 0; i < 3; ++i) test::ok_body(save(draft(json::array({line(0, "Soap", 4000, 1, 4000)}))));
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr);
  // The total changes but the stored digest does not, so bill 2 no longer matches it.
  exec("UPDATE bills SET total_paise = 400 WHERE id = 2");
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), 2);
  // Called directly, the check names the same bill as the command does.
  auto start = verify_bill_chain(conn());
  ASSERT_TRUE(start);
  EXPECT_EQ(*start, 2);
}

TEST_F(BillSave, VerifyBillsBackFillsForeignBillsBeforeItAnswers) {
  set(setting_key::kDeviceCode, "B2");
  for (int i = 0; i < 2; ++i) test::ok_body(save(draft(json::array({line(0, "Soap", 4000, 1, 4000)}))));
  // Puts in a bill without a digest, as one made on another device would arrive. The middle of its
  // cloud id names the device: C1 is foreign, B2 is this PC.
  auto arrive_unhashed = [&](const std::string& cloud_id) {
    exec("INSERT INTO bills (cloud_id, timestamp, subtotal_paise, total_paise, payment_mode) VALUES ('" + cloud_id +
         "', 900, 450, 450, 'CASH')");
  };
  arrive_unhashed("bill_C1_8");  // bill 3
  // The foreign bill is given its digest first, so the chain is whole when it is checked.
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr);
  EXPECT_NE(text("SELECT hash FROM bills WHERE id = 3"), "");

  // A break before the unhashed bill is answered, and the bill is filled all the same.
  exec("UPDATE bills SET total_paise = 400 WHERE id = 1");
  arrive_unhashed("bill_C1_9");  // bill 4
  // Bill 1 is the answer, but the work on bill 4 is not given up because of it.
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), 1);
  EXPECT_NE(text("SELECT hash FROM bills WHERE id = 4"), "");

  // This PC's own bill without a digest is the break, and stays unhashed.
  exec("UPDATE bills SET total_paise = 4000 WHERE id = 1");
  arrive_unhashed("bill_B2_5");  // bill 5
  // The total of bill 1 was put back first, so bill 5 is the only break left. Filling its digest
  // would hide that it was missing.
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), 5);
  EXPECT_EQ(text("SELECT hash FROM bills WHERE id = 5"), "");
}

TEST_F(BillSave, SavedBillsReadBack) {
  // An unknown id is a not_found error, unlike an empty list for a period without bills.
  EXPECT_EQ(test::body(h.call("get_bill", {{"id", 5}})), json({{"code", "not_found"}, {"message", "not found"}}));
  EXPECT_EQ(test::ok_body(h.call("bills_since", {{"fromMs", 0}})), json::array());
  for (int i = 0; i < 3; ++i) test::ok_body(save(draft(json::array({line(0, "Soap", 4000, 1, 4000)}))));
  exec("UPDATE bills SET is_deleted = 1 WHERE id = 2");
  // A deleted bill drops out of the list, which runs from newest to oldest, but get_bill still
  // opens it and says it is deleted.
  const json list = test::ok_body(h.call("bills_since", {{"fromMs", 0}}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], 3);
  EXPECT_EQ(list[1]["id"], 1);
  EXPECT_TRUE(test::ok_body(h.call("get_bill", {{"id", 2}}))["extra"]["deleted"]);
  EXPECT_EQ(test::ok_body(h.call("bills_since", {{"fromMs", platform::now_ms() + 100'000}})), json::array());

  // A return refunded by credit note shows the note's amount.
  exec("INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, kind, cloud_id) "
       "VALUES (1, -25000, -25000, 'CREDIT_NOTE', 'return', 'bill_C4_17')");
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, created_at) VALUES ('CN-C4-17', 4, 25000, 1)");
  // Three bills were saved before, so the return put in by hand is bill 4, the id its note refers
  // to.
  const json ret = test::ok_body(h.call("get_bill", {{"id", 4}}));
  // The label comes from the cloud id, not from row id 4.
  EXPECT_EQ(ret["label"], "C4-17");
  // The bill's row was given no credit amount; the 25000 is the note's.
  EXPECT_EQ(ret["creditPaise"], 25000);
  EXPECT_EQ(ret["creditNote"], "CN-C4-17");
  EXPECT_EQ(ret["customer"], nullptr);
  EXPECT_EQ(ret["extra"]["pointsBalance"], nullptr);
}

// A cashier's "largest discount" holds every discount he gives: on the bill,
// on a line, and by a lowered rate; what the counter takes off by itself (the
// item's own discount, a running offer) is not his.
TEST_F(BillSave, TheCashiersDiscountLimitCountsLineDiscountsAndLoweredRates) {
  const int64_t shirt = item("Shirt", 36000, 50);
  const int64_t sale_item = item("Socks", 10000, 50);
  // Socks carry a 20 % discount of their own, and the cap gets a buy one, get one offer: both
  // above the cashier's limit, and neither given by him.
  exec("UPDATE items SET discount_value = 20, discount_type = 'PERCENTAGE' WHERE id = " + std::to_string(sale_item));
  const int64_t pair_item = item("Cap", 20000, 50);
  exec("INSERT INTO schemes (name, kind, x, y, product_id, starts_at, ends_at) VALUES ('1+1', 'BUY_GET', 1, 1, " +
       std::to_string(pair_item) + ", 0, 9000000000000)");
  // Replaces a line's discount and total, which is why the cases hand line() a total of 0 at
  // first.
  auto off = [](json l, double d, const char* type, int64_t total) {
    l["discount"] = d;
    l["discountType"] = type;
    l["totalPaise"] = total;
    return l;
  };
  struct Case {
    const char* what;
    json line;
    int64_t bill_discount;
    bool allowed;
  };
  // On a shirt of 36000 the limit of 5 % is 1800. Three percent on the line is 1080; with 1000 off
  // the bill that makes 2080 and is refused, with 700 it makes 1780 and passes. A rate lowered to
  // 30000 counts as 6000 off. The typed repair has no item behind it, so its 10 % is all the
  // cashier's.
  const Case cases[] = {
      {"a line given away", off(line(shirt, "Shirt", 36000, 1, 0), 100, "PERCENTAGE", 0), 0, false},
      {"a rate lowered", line(shirt, "Shirt", 30000, 1, 30000), 0, false},
      {"five percent on the line", off(line(shirt, "Shirt", 36000, 1, 0), 5, "PERCENTAGE", 34200), 0, true},
      {"line and bill together above five percent", off(line(shirt, "Shirt", 36000, 1, 0), 3, "PERCENTAGE", 34920),
       1000, false},
      {"line and bill together within five percent", off(line(shirt, "Shirt", 36000, 1, 0), 3, "PERCENTAGE", 34920),
       700, true},
      {"the item's own discount", off(line(sale_item, "Socks", 10000, 1, 0), 20, "PERCENTAGE", 8000), 0, true},
      {"a running offer", off(line(pair_item, "Cap", 20000, 2, 0), 50, "PERCENTAGE", 20000), 0, true},
      {"a typed item's discount", off(line(0, "Repair", 10000, 1, 0), 10, "PERCENTAGE", 9000), 0, false},
  };
  Perms cashier = perms_preset_cashier();
  act_as(cashier);
  for (const auto& c : cases) {
    json d = draft(json::array({c.line}));
    d["discountPaise"] = c.bill_discount;
    // The bill discount comes off a subtotal that already holds the line's discounted total.
    d["totalPaise"] = d["subtotalPaise"].get<int64_t>() - c.bill_discount;
    const Reply r = save(d);
    // Compares with the expected answer both ways, so a limit that is too strict fails as well as
    // one that is too loose.
    EXPECT_EQ(r.ok, c.allowed) << c.what << ": " << r.json;
    if (!c.allowed) {
      EXPECT_EQ(test::error_message(r), "not allowed for you: this much discount. Ask the owner") << c.what;
    }
  }
}

}  // namespace
}  // namespace tv
