// Returns against saved sales: refund shares, what can still come back,
// the five refund modes, stock, the chain and the receipt-number lookup.
#include <gtest/gtest.h>

#include <fstream>

#include "billing_fixture.h"

namespace tv {
namespace {

using test::json;

// Saves a sale, reads the ids of its stored lines and sends some of them back through save_return.
// A return is a bill of its own, with kind 'return', a link to the sale in return_of, and negative
// quantities and amounts. Earlier returns of the same sale count against the next one, so several
// tests make a few in a row and their order matters. The checks cover the reply, the rows behind
// it and, for refusals and failures, a database that has not changed.
class BillReturns : public test::BillingDb {
 protected:
  // A walk-in sale of the lines; answers its id.
  int64_t sale(json lines, int64_t discount = 0, std::optional<int64_t> customer = std::nullopt) {
    json d = draft(std::move(lines));
    d["discountPaise"] = discount;
    // The draft's total has to follow the discount, since draft() worked out its sums from the
    // lines alone.
    d["totalPaise"] = d["subtotalPaise"].get<int64_t>() - discount;
    if (customer) d["customerId"] = *customer;
    return test::ok_body(save(d))["id"].get<int64_t>();
  }
  // The sold lines' ids in order.
  std::vector<int64_t> lines_of(int64_t bill) {
    std::vector<int64_t> out;
    // Lines get rising ids as they are saved, so sorting by id makes ids[i] the i-th line of the
    // draft.
    auto st = Stmt::prepare(conn(), "SELECT id FROM bill_items WHERE bill_id = ?1 ORDER BY id");
    st->bind(1, bill);
    while (*st->step()) out.push_back(st->col_int(0));
    return out;
  }
  // Answers the raw reply, so a test can look at a refusal as well as at a saved return. The lines
  // are entries made by qty().
  Reply give_back(int64_t bill, json lines, const std::string& mode = "CASH") {
    return h.call("save_return", {{"input", {{"billId", bill}, {"lines", lines}, {"mode", mode}}}});
  }
  // `itemId` is the id of the sold line in bill_items, not the id of the product; a typed line
  // without a product can come back too.
  static json qty(int64_t item, double q) { return {{"itemId", item}, {"qty", q}}; }
};

TEST_F(BillReturns, SharesSpreadTheBillDiscountAndNeverPassTheTotal) {
  // The customer paid 200 for three equal lines, 66.67 each. The first two round to 67, and the
  // last gets the 66 that is left, because a third 67 would refund 201.
  const int64_t bill = sale(json::array({line(0, "Pen", 100, 1, 100), line(0, "Ink", 100, 1, 100),
                                         line(0, "Pad", 100, 1, 100)}),
                            100);
  const auto ids = lines_of(bill);
  const json r = test::ok_body(give_back(bill, json::array({qty(ids[0], 1), qty(ids[1], 1), qty(ids[2], 1)})));
  EXPECT_EQ(r["bill"]["kind"], "return");
  EXPECT_EQ(r["bill"]["totalPaise"], -200);
  EXPECT_TRUE(r["creditNote"].is_null());
  const int64_t ret = r["bill"]["id"].get<int64_t>();
  // The refund per piece stays positive in price_paise; the sign sits on the quantity and the
  // total. The inner ORDER BY fixes the order in which group_concat joins the lines.
  EXPECT_EQ(text("SELECT group_concat(total_paise || '/' || price_paise || '/' || qty, ' ') FROM "
                 "(SELECT * FROM bill_items WHERE bill_id = " + std::to_string(ret) + " ORDER BY id)"),
            "-67/67/-1.0 -67/67/-1.0 -66/66/-1.0");
  // The subtotal is -200 as well, not -300: the sale's discount is already inside the line
  // refunds, so the return shows none of its own.
  EXPECT_EQ(text("SELECT return_of || ' ' || subtotal_paise || ' ' || amount_paid_paise || ' ' || payment_mode "
                 "|| ' ' || status FROM bills WHERE id = " + std::to_string(ret)),
            std::to_string(bill) + " -200 -200 CASH completed");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'bill.return'"),
            R"({"mode":"CASH","of":)" + std::to_string(bill) + R"(,"refund":200})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'bill' AND entity_id = " + std::to_string(ret)), 1);
  // The return has joined the hash chain, and the chain still holds.
  EXPECT_TRUE(test::ok_body(h.call("verify_bills")).is_null());

  // Half of a line on a bill of 1000 paise with 100 off: 450 of 500.
  const int64_t other = sale(json::array({line(0, "Tea", 500, 2, 1000)}), 100);
  const json half = test::ok_body(give_back(other, json::array({qty(lines_of(other)[0], 1)})));
  EXPECT_EQ(half["bill"]["totalPaise"], -450);
}

// A returned line's taxable amount and tax add up to its refund, and the
// return bill's tax is its lines' own: one soap of two at 12 % (both halves
// end in .5) off a bill that also holds rice at 5 %.
TEST_F(BillReturns, AReturnedLinesTaxIsItsRefundLessItsTaxable) {
  // Without a GST-registered owner the sale would not be a GST invoice, and this test needs its
  // tax split by line.
  exec("INSERT INTO owner (id, gst_type, gstin) VALUES (1, 'REGULAR', '27AAPFU0939F1ZV')");
  json d = draft(json::array({line(0, "Soap", 890, 2, 1780), line(0, "Rice", 1000, 1, 1000)}));
  d["taxPaise"] = 239;
  // Tax is inside the prices: 1780 at 12 % is 1589 and 191, 1000 at 5 % is 952 and 48, together
  // 239 of tax.
  d["gstLines"] = json::array({{{"rate", 12}, {"taxablePaise", 1589}, {"taxPaise", 191}},
                               {{"rate", 5}, {"taxablePaise", 952}, {"taxPaise", 48}}});
  d["gstTotals"] = {{"taxablePaise", 2541}, {"cgstPaise", 119}, {"sgstPaise", 120}, {"igstPaise", 0}};
  const int64_t bill = test::ok_body(save(d))["id"];
  // One soap of two refunds 890. Half of 1589 is 794.5 and half of 191 is 95.5; rounding both up
  // would give 795 + 96 = 891. So the taxable part is rounded to 795 and the tax is what remains,
  // 95.
  const json r = test::ok_body(give_back(bill, json::array({qty(lines_of(bill)[0], 1)})));
  const std::string ret = std::to_string(r["bill"]["id"].get<int64_t>());
  EXPECT_EQ(text("SELECT total_paise || ' ' || taxable_paise || ' ' || tax_paise FROM bill_items WHERE bill_id = " + ret),
            "-890 -795 -95");
  EXPECT_EQ(count("SELECT tax_paise FROM bills WHERE id = " + ret), -95);
  // The range runs from 0 to a moment far in the future, so it takes in both bills. The sale's 239
  // less the returned 95 leaves 144, by rate and by bill alike.
  const json gst = test::ok_body(h.call("gst_summary", {{"fromMs", 0}, {"toMs", 4'000'000'000'000}}));
  int64_t by_rate = 0;
  for (const auto& row : gst["rows"]) by_rate += row["taxPaise"].get<int64_t>();
  EXPECT_EQ(by_rate, count("SELECT SUM(tax_paise) FROM bills"));
}

// The refund shares the returns dialog shows; its tests read the same cases.
TEST_F(BillReturns, SharedRefundCases) {
  // The path starts at the source directory, so the test does not depend on where it is run from.
  std::ifstream f(std::string(TAVRELON_SOURCE_DIR) + "/tests/data/return-cases.json");
  const json cases = json::parse(f).at("cases");
  // With an empty list the loop would check nothing and still pass.
  ASSERT_FALSE(cases.empty());
  for (const json& c : cases) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    json lines = json::array();
    for (const json& l : c.at("lines"))
      lines.push_back(line(0, "Item", l.at("pricePaise").get<int64_t>(), l.at("qty").get<double>(),
                           l.at("totalPaise").get<int64_t>()));
    const int64_t bill = sale(lines, c.at("discountPaise").get<int64_t>());
    const auto ids = lines_of(bill);
    // The shared cases name lines by position, as they cannot know database ids; this turns each
    // pick into the entry save_return expects. A position that is not on the bill throws at
    // ids.at().
    auto entries = [&](const json& picks) {
      json out = json::array();
      for (const json& p : picks) out.push_back(qty(ids.at(p.at("line").get<size_t>()), p.at("qty").get<double>()));
      return out;
    };
    // Earlier returns are really saved, one after another, because what they refunded shapes the
    // shares of the next one.
    for (const json& earlier : c.at("earlier")) ASSERT_TRUE(give_back(bill, entries(earlier)).ok);

    // Read before the chosen return is saved, so it shows only what the earlier ones took.
    const json src = test::ok_body(h.call("return_source", {{"billId", bill}}));
    EXPECT_EQ(src["subtotalPaise"], c["subtotalPaise"]);
    EXPECT_EQ(src["totalPaise"], c["totalPaise"]);
    EXPECT_EQ(src["refundedPaise"], c["refundedPaise"]);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(src["lines"][i]["returnedQty"], c["returnedQty"][i]) << i;

    json picks = json::array();
    // Lines with nothing chosen are left out, so `stored` in the case has one amount for each line
    // sent, not for each line sold.
    for (size_t i = 0; i < ids.size(); ++i)
      if (c["chosen"][i].get<double>() > 0) picks.push_back({{"line", i}, {"qty", c["chosen"][i]}});
    const json r = test::ok_body(give_back(bill, entries(picks)));
    // Returns are stored negative; the sign is turned to compare with the positive amounts in the
    // case.
    EXPECT_EQ(-r["bill"]["totalPaise"].get<int64_t>(), c["moneyBack"].get<int64_t>());
    json stored = json::array();
    for (const json& l : r["bill"]["lines"]) stored.push_back(-l["totalPaise"].get<int64_t>());
    EXPECT_EQ(stored, c["stored"]);
  }
}

TEST_F(BillReturns, NothingComesBackTwice) {
  const int64_t bill = sale(json::array({line(0, "Soap", 1000, 3, 3000), line(0, "Comb", 500, 1, 500)}));
  const auto ids = lines_of(bill);
  ASSERT_TRUE(give_back(bill, json::array({qty(ids[0], 1)})).ok);

  const json src = test::ok_body(h.call("return_source", {{"billId", bill}}));
  EXPECT_EQ(src["refundedPaise"], 1000);
  EXPECT_EQ(src["lines"][0]["returnedQty"], 1.0);

  struct Case {
    json lines;
    std::string error;
  };
  // One soap of three is back, so two are left. 2.001 is too much. Two entries of 1.5 for the same
  // line count against each other: the first leaves 0.5, which the second exceeds. Entries of zero
  // or less are dropped, and with none left there is nothing to return.
  const std::vector<Case> refused = {
      {json::array({qty(ids[0], 2.001)}), "only 2 of Soap can still be returned"},
      {json::array({qty(ids[0], 1.5), qty(ids[0], 1.5)}), "only 0.5 of Soap can still be returned"},
      {json::array({qty(ids[0], 0), qty(ids[1], -1)}), "choose what is coming back"},
      {json::array({qty(999, 1)}), "that item is not on this bill"},
  };
  for (const auto& c : refused) EXPECT_EQ(test::error_message(give_back(bill, c.lines)), c.error) << c.lines;
  // The mode must match exactly, so lower case is refused. The comb is still returnable here,
  // which leaves the mode as the only thing wrong.
  EXPECT_EQ(test::error_message(give_back(bill, json::array({qty(ids[1], 1)}), "cash")), "unknown refund mode");
  EXPECT_EQ(test::error_message(give_back(bill, json::array({qty(ids[1], 1)}), "UDHAAR")),
            "this bill has no customer to adjust udhaar");

  // A tiny excess is let through: 2.0004 against the 2 left passes where 2.001 did not. What
  // remains is then slightly below zero, just short of -0.0004 as a double, so only the start of
  // the message is compared.
  ASSERT_TRUE(give_back(bill, json::array({qty(ids[0], 2.0004)})).ok);
  EXPECT_TRUE(test::error_message(give_back(bill, json::array({qty(ids[0], 0.001)}))).starts_with("only -0.0003"));

  // A return cannot itself be returned, and a deleted sale is gone.
  const int64_t ret = count("SELECT MAX(id) FROM bills");
  // The highest bill id belongs to the return saved last.
  EXPECT_FALSE(give_back(ret, json::array({qty(ids[1], 1)})).ok);
  EXPECT_FALSE(h.call("return_source", {{"billId", ret}}).ok);

  // A deleted return stops counting: its goods can come back again.
  exec("UPDATE bills SET is_deleted = 1 WHERE kind = 'return'");
  const json again = test::ok_body(h.call("return_source", {{"billId", bill}}));
  EXPECT_EQ(again["refundedPaise"], 0);
  EXPECT_EQ(again["lines"][0]["returnedQty"], 0.0);
  // With both returns deleted, all three soaps can come back in one go.
  EXPECT_TRUE(give_back(bill, json::array({qty(ids[0], 3)})).ok);
}

TEST_F(BillReturns, CreditNoteIsNumberedAfterTheReturnAndFoundAsTyped) {
  set(setting_key::kDeviceCode, "D1");
  const int64_t bill = sale(json::array({line(0, "Kurta", 50000, 1, 50000)}));
  exec("UPDATE sqlite_sequence SET seq = 12 WHERE name = 'bills'");
  // SQLite numbers the next bill from sqlite_sequence, so the 12 set above makes this return bill
  // 13. Label and note number both follow from that id.
  const json r = test::ok_body(give_back(bill, json::array({qty(lines_of(bill)[0], 1)}), "CREDIT_NOTE"));
  EXPECT_EQ(r["bill"]["label"], "D1-13");
  EXPECT_EQ(r["bill"]["creditNote"], "CN-D1-13");
  EXPECT_EQ(r["creditNote"]["number"], "CN-D1-13");
  EXPECT_EQ(r["creditNote"]["amountPaise"], 50000);
  EXPECT_EQ(r["creditNote"]["usedPaise"], 0);
  EXPECT_TRUE(r["creditNote"]["customerId"].is_null());
  // The cloud id counts the note's own row, the first, while its number follows the bill's 13.
  EXPECT_EQ(text("SELECT cloud_id FROM credit_notes"), "cn_D1_1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'credit_note'"), 1);

  // Case, spaces and the leading CN- do not matter when a number is typed.
  for (const char* typed : {"cn-d1-13", " CN-D1-13 ", "d1-13", "Cn - D1 - 13"}) {
    const json note = test::ok_body(h.call("find_credit_note", {{"number", typed}}));
    EXPECT_EQ(note.value("number", ""), "CN-D1-13") << typed;
  }
  // Nothing found is answered with null, not an error, for a number with a stray letter, a free
  // number and empty input.
  for (const char* typed : {"CN D1 13x", "CN-D1-14", ""})
    EXPECT_TRUE(test::ok_body(h.call("find_credit_note", {{"number", typed}})).is_null()) << typed;
}

TEST_F(BillReturns, ReceiptNumberLookup) {
  set(setting_key::kDeviceCode, "D1");
  const int64_t local = sale(json::array({line(0, "Rice", 5000, 1, 5000)}));
  // Without a cloud id this bill can be found only by its row id, as a bill of this PC.
  exec("UPDATE bills SET cloud_id = NULL WHERE id = " + std::to_string(local));
  const int64_t other = sale(json::array({line(0, "Dal", 5000, 1, 5000)}));
  // The second bill gets the first one's number under device D2. "D2-" and that number must lead
  // to it although its row id is different, and the bare number must still mean this PC's bill.
  exec("UPDATE bills SET cloud_id = 'bill_D2_" + std::to_string(local) + "' WHERE id = " + std::to_string(other));

  struct Case {
    std::string typed;
    int64_t bill;  // 0: none
  };
  const std::string n = std::to_string(local);
  // Refused forms are a missing number, a missing device code, a letter after the digits and a
  // device that has no such bill.
  const std::vector<Case> cases = {
      {"D1-" + n, local}, {" d1 - " + n + " ", local}, {n, local}, {"D2-" + n, other}, {"D1-", 0}, {"-" + n, 0},
      {"D1-1A", 0},       {"", 0},                     {"abc", 0}, {"D3-" + n, 0},
  };
  for (const auto& c : cases) {
    const json r = test::ok_body(h.call("find_return_bill", {{"label", c.typed}}));
    if (c.bill == 0) EXPECT_TRUE(r.is_null()) << c.typed;
    else EXPECT_EQ(r.value("billId", int64_t{0}), c.bill) << c.typed;
  }
}

TEST_F(BillReturns, UdhaarRefundStockBackAndTheRight) {
  const int64_t meena = customer("Meena", 1000);
  const int64_t rice = item("Rice", 6000, 10);
  const int64_t loose = item("Loose tea", 4000, 0, false);
  // The three lines differ in stock: the rice is counted, the tea is made with `false` as its last
  // argument, and the bag has no item at all.
  const int64_t bill = sale(json::array({line(rice, "Rice", 6000, 2, 12000), line(loose, "Loose tea", 4000, 1, 4000),
                                         line(0, "Bag", 500, 1, 500)}),
                            0, meena);
  const auto ids = lines_of(bill);
  const json r = test::ok_body(give_back(bill, json::array({qty(ids[0], 2), qty(ids[1], 1), qty(ids[2], 1)}), "UDHAAR"));
  const int64_t ret = r["bill"]["id"].get<int64_t>();
  // The sale left her 1000 of udhaar as it was. The refund of 12000 + 4000 + 500 takes it to
  // -15500, so the shop now owes her.
  EXPECT_EQ(count("SELECT udhaar_paise FROM customers WHERE id = " + std::to_string(meena)), 1000 - 16500);
  EXPECT_EQ(text("SELECT type || ' ' || amount_paise || ' ' || note || ' ' || bill_id FROM udhaar_transactions"),
            "GIVE 16500 Return " + std::to_string(ret));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'txn'"), 1);
  // Ten, two sold, two back. The item is marked for upload again because its stock changed.
  EXPECT_EQ(text("SELECT stock || ' ' || is_synced FROM items WHERE id = " + std::to_string(rice)), "10.0 0");
  // The rice alone leaves a stock movement; the other two lines have no stock to put back.
  EXPECT_EQ(text("SELECT group_concat(item_id || ' ' || change || ' ' || reason) FROM stock_movements WHERE bill_id = " +
                 std::to_string(ret)),
            std::to_string(rice) + " 2.0 RETURN");

  // A cashier without the right is refused before anything is read.
  test::owner_and_user_at_counter(h, perms_preset_cashier());
  // Bill 999 does not exist and "bad" is no refund mode, so a check made before the right would
  // answer with another message.
  EXPECT_EQ(test::error_message(give_back(999, json::array({qty(1, 1)}), "bad")),
            "not allowed for you: returns. Ask the owner");
}

TEST_F(BillReturns, TheCustomersPointsFollowTheRefund) {
  set("loyalty.json", R"({"enabled":true,"rupeesPerPoint":83})");
  const int64_t meena = customer("Meena");
  const int64_t bill = sale(json::array({line(0, "Saree", 50000, 3, 150000)}), 0, meena);
  // 1500 rupees at 83 rupees a point is 18.07, kept as 18 whole points.
  EXPECT_EQ(text("SELECT points || ' ' || spend_paise FROM loyalty_txns WHERE note = 'earned'"), "18 150000");
  const int64_t id = lines_of(bill)[0];

  // One saree of three takes back 6 points and leaves 12. The other two take those 12, so a sale
  // returned in parts ends with no points left over.
  const json first = test::ok_body(give_back(bill, json::array({qty(id, 1)})));
  EXPECT_EQ(first["bill"]["extra"]["pointsEarned"], -6);
  EXPECT_EQ(first["bill"]["extra"]["pointsBalance"], 12);
  const json rest = test::ok_body(give_back(bill, json::array({qty(id, 2)}), "CREDIT_NOTE"));
  // The entry belongs to the return's bill id, and its reason names the sale.
  EXPECT_EQ(text("SELECT group_concat(bill_id || ' ' || points || ' ' || spend_paise || ' ' || reason, '|') FROM "
                 "(SELECT * FROM loyalty_txns WHERE note = 'return' ORDER BY id)"),
            first["bill"]["id"].dump() + " -6 -50000 bill " + std::to_string(bill) + "|" + rest["bill"]["id"].dump() +
                " -12 -100000 bill " + std::to_string(bill));

  // A walk-in sale has nobody to take points from.
  const int64_t walk_in = sale(json::array({line(0, "Saree", 50000, 1, 50000)}));
  ASSERT_TRUE(give_back(walk_in, json::array({qty(lines_of(walk_in)[0], 1)})).ok);
  // Still the two entries of Meena's returns.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns WHERE note = 'return'"), 2);
}

TEST_F(BillReturns, AFailureInsideTheTransactionKeepsNothing) {
  set("loyalty.json", R"({"enabled":true})");
  const int64_t meena = customer("Meena");
  const int64_t rice = item("Rice", 6000, 10);
  const int64_t bill = sale(json::array({line(rice, "Rice", 6000, 1, 6000)}), 0, meena);
  const int64_t id = lines_of(bill)[0];
  // Each table is paired with a mode in which the return writes to it, since a fault on an
  // untouched table would let the return through. The customer and the loyalty setting above are
  // there for the loyalty_txns turn.
  for (const auto& [table, mode] : std::vector<std::pair<std::string, std::string>>{
           {"credit_notes", "CREDIT_NOTE"}, {"udhaar_transactions", "UDHAAR"}, {"stock_movements", "CASH"},
           {"audit_log", "CASH"}, {"loyalty_txns", "CASH"}}) {
    const std::string before = test::fingerprint(conn());
    {
      // The inner block ends the fault before the database is compared and before the next table's
      // turn. As nothing was kept, the same line can be tried again each time.
      test::WriteFault fault(conn(), table);
      EXPECT_FALSE(give_back(bill, json::array({qty(id, 1)}), mode).ok) << table;
    }
    EXPECT_EQ(test::fingerprint(conn()), before) << table;
  }
  // A note number already taken (made on another device) undoes the return.
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, created_at) VALUES ('CN-" +
       std::to_string(count("SELECT MAX(id) FROM bills") + 1) + "', 0, 1, 0)");
  // The number just planted is the one the next return needs: MAX(id) + 1, with no device code in
  // it. The fingerprint is taken after planting, so the planted note is part of what must stay.
  const std::string before = test::fingerprint(conn());
  EXPECT_FALSE(give_back(bill, json::array({qty(id, 1)}), "CREDIT_NOTE").ok);
  EXPECT_EQ(test::fingerprint(conn()), before);
}

}  // namespace
}  // namespace tv
