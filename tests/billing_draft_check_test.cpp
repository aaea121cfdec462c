// The bill draft's checks: the line formula against the cart's shared
// cases, and each refusal in its order.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "billing/draft_check.h"
#include "ipc/json.h"

namespace tv {
namespace {

using json = nlohmann::json;

// Opens the shared case list afresh on each call, from the source tree and not the working
// directory, so the tests run from any build folder. If the file can't be opened the stream is
// empty and the parse throws, which fails the calling test instead of giving it zero cases.
json cart_cases() {
  std::ifstream f(std::string(TAVRELON_SOURCE_DIR) + "/tests/data/cart-cases.json");
  return json::parse(f);
}

// Turns a cart line from the shared cases into the core's line. Fields are read with at(), so a
// case that lacks one throws instead of being checked with a default. The cases' totals sit
// outside the line object, so the caller passes one in when the check under test reads it.
BillLine line_of(const json& j, int64_t total = 0) {
  return BillLine{.product_id = 0,
                  .name = "Item",
                  .variant = "",
                  .price_paise = j.at("pricePaise").get<int64_t>(),
                  .qty = j.at("qty").get<double>(),
                  .discount = j.at("discount").get<double>(),
                  .discount_type = j.at("discountType").get<std::string>(),
                  .total_paise = total};
}

TEST(BillLineCheck, RepeatsTheCartsLineTotalForEveryCase) {
  const json cases = cart_cases();
  // A floor on the count: with an emptied list the loop below would run zero times and the test
  // would pass without comparing anything.
  ASSERT_GE(cases.at("lines").size(), 10u);
  for (const auto& c : cases.at("lines")) {
    // The stored total stays at 0 here, so a match below has to come from price, quantity and
    // discount, not from the line's own total.
    const BillLine l = line_of(c.at("line"));
    const auto total = expected_line_total(l);
    if (l.discount_type == "FIXED" || l.discount_type == "PERCENTAGE") {
      ASSERT_TRUE(total) << c.at("name");
      EXPECT_EQ(*total, c.at("totalPaise").get<int64_t>()) << c.at("name");
    } else {
      // The cart prices any other type as fixed; the core refuses it.
      EXPECT_FALSE(total) << c.at("name");
    }
  }
}

// Weights whose price × quantity a double-precision product rounds the wrong
// way: the check takes the exact product and sees no line discount in it.
TEST(BillLineCheck, LooseWeightsAreExactAndCarryNoDiscount) {
  const json cases = cart_cases();
  ASSERT_FALSE(cases.at("loose").empty());
  for (const auto& c : cases.at("loose")) {
    const BillLine l{.name = "Apples",
                     .price_paise = c.at("pricePaise").get<int64_t>(),
                     .qty = c.at("qty").get<double>(),
                     .discount = 0,
                     .discount_type = "FIXED",
                     .total_paise = c.at("totalPaise").get<int64_t>()};
    EXPECT_EQ(expected_line_total(l), l.total_paise) << l.price_paise << " x " << l.qty;
    EXPECT_EQ(line_item_discount(l), 0) << l.price_paise << " x " << l.qty;
  }
}

// Every bill the cart computes passes the core's check as the screen sends it.
TEST(BillLineCheck, CartBillsPass) {
  // Counts the cases that get past the filter below, since a skipped case reports nothing by
  // itself.
  int checked = 0;
  const json cases = cart_cases();
  for (const auto& c : cases.at("bills")) {
    const json& in = c.at("input");
    const json& ex = c.at("expect");
    // A case can only be rebuilt as a draft when it states its line totals and the payable amount.
    // Carts with no lines are left out because validate_bill refuses them outright.
    if (!ex.contains("lineTotals") || !ex.contains("payablePaise") || in.at("lines").empty()) continue;
    BillDraft d;
    d.payment_mode = "CASH";
    int64_t s = 0;
    for (size_t i = 0; i < in.at("lines").size(); ++i) {
      // The total is the cart's expected one, which validate_bill then holds against its own
      // result from price, quantity and discount.
      d.lines.push_back(line_of(in.at("lines")[i], ex.at("lineTotals")[i].get<int64_t>()));
      s += d.lines.back().total_paise;
    }
    d.subtotal_paise = ex.value("subtotalPaise", s);
    // Without a stated discount, the requested one is held between 0 and the sum of the lines,
    // because a draft discount outside that range is refused. A request of 7000 on lines worth
    // 6000 becomes 6000.
    d.discount_paise = ex.contains("billDiscountPaise")
                           ? ex.at("billDiscountPaise").get<int64_t>()
                           : std::clamp<int64_t>(in.at("billDiscountPaise").get<int64_t>(), 0, s);
    d.round_off_paise = ex.value("roundOffPaise", int64_t{0});
    d.total_paise = ex.at("payablePaise").get<int64_t>();
    d.added_tax_paise = ex.value("addedTaxPaise", d.total_paise - d.round_off_paise - (s - d.discount_paise));
    if (ex.contains("gst") && ex.at("gst").is_object()) {
      // Has to be filled in whenever tax was added on top, since an added tax larger than the
      // bill's tax is refused as a wrong GST amount.
      d.tax_paise = ex.at("gst").at("taxPaise").get<int64_t>();
      if (ex.at("gst").contains("lines"))
        for (const auto& g : ex.at("gst").at("lines"))
          d.gst_lines.push_back(GstLineIn{g.at("rate").get<double>(), g.at("taxablePaise").get<int64_t>(),
                                          g.at("taxPaise").get<int64_t>()});
    }
    EXPECT_TRUE(validate_bill(d)) << c.at("name") << ": " << validate_bill(d).error().message();
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

// The passing draft that other tests alter. Its first line is 4000 x 1.5 = 6000. The second takes
// its fixed discount per unit, 5000 x 2 less 5000 x 2 = 0, so the lines sum to 6000 with no bill
// discount, tax or round off.
BillDraft good_draft() {
  BillDraft d;
  d.lines = {BillLine{.product_id = 3, .name = "Rice", .variant = "", .price_paise = 4000, .qty = 1.5, .discount = 0,
                      .discount_type = "FIXED", .total_paise = 6000},
             BillLine{.product_id = 0, .name = "Bag", .variant = "", .price_paise = 5000, .qty = 2, .discount = 5000,
                      .discount_type = "FIXED", .total_paise = 0}};
  d.subtotal_paise = 6000;
  d.total_paise = 6000;
  d.payment_mode = "CASH";
  return d;
}

// Each row breaks the good draft and names the one message expected. Several rows break a later
// check as well, which pins the order: a subtotal of 6100 also leaves the total wrong, yet the
// subtotal is what gets reported.
TEST(BillDraftCheck, RefusalsInOrder) {
  struct Case {
    const char* what;
    std::function<void(BillDraft&)> change;
    const char* text;  // nullptr: passes
  };
  // Pairs of rows mark the edges. Round off passes from -49 to +50 and fails at -50 and +51, with
  // the total moved along so that only the round off is at fault. Cash is compared with what the
  // credit note leaves, 6000 - 1000 = 5000, and a cash amount of 0 counts as not entered.
  const Case cases[] = {
      {"the draft as built", [](BillDraft&) {}, nullptr},
      {"no lines", [](BillDraft& d) { d.lines.clear(); }, "the bill has no items"},
      {"no lines wins over the mode", [](BillDraft& d) { d.lines.clear(); d.payment_mode = "BANK"; },
       "the bill has no items"},
      {"unknown mode", [](BillDraft& d) { d.payment_mode = "BANK"; }, "unknown payment mode"},
      {"credit note is no mode of its own", [](BillDraft& d) { d.payment_mode = "CREDIT_NOTE"; }, "unknown payment mode"},
      {"lower-case mode", [](BillDraft& d) { d.payment_mode = "cash"; }, "unknown payment mode"},
      {"zero quantity", [](BillDraft& d) { d.lines[0].qty = 0; }, "an item has a wrong quantity or price"},
      {"quantity above 100000", [](BillDraft& d) { d.lines[0].qty = 100000.5; }, "an item has a wrong quantity or price"},
      {"negative price", [](BillDraft& d) { d.lines[1].price_paise = -1; }, "an item has a wrong quantity or price"},
      {"blank name", [](BillDraft& d) { d.lines[1].name = " \t"; }, "an item has a wrong quantity or price"},
      {"unknown discount type", [](BillDraft& d) { d.lines[1].discount_type = "percentage"; }, "unknown discount type"},
      {"line total off by a paisa", [](BillDraft& d) { d.lines[0].total_paise = 6001; d.subtotal_paise = 6001; },
       "an item total doesn't match its price and quantity"},
      {"percent above 100 is 100",
       [](BillDraft& d) { d.lines[0].discount_type = "PERCENTAGE"; d.lines[0].discount = 150; d.lines[0].total_paise = 0;
                          // The 150 percent is capped at 100, so the first line falls to 0. The
                          // second was 0 already, so subtotal and total must fall to 0 too.
                          d.subtotal_paise = d.total_paise = 0; }, nullptr},
      {"negative percent is none", [](BillDraft& d) { d.lines[0].discount_type = "PERCENTAGE"; d.lines[0].discount = -5; },
       nullptr},
      {"subtotal", [](BillDraft& d) { d.subtotal_paise = 6100; }, "subtotal doesn't match the items"},
      {"negative discount", [](BillDraft& d) { d.discount_paise = -1; }, "discount can't be more than the bill"},
      {"discount above the bill", [](BillDraft& d) { d.discount_paise = 6001; }, "discount can't be more than the bill"},
      {"added tax above the tax", [](BillDraft& d) { d.tax_paise = 10; d.added_tax_paise = 11; }, "wrong GST amount"},
      {"negative tax", [](BillDraft& d) { d.tax_paise = -1; }, "wrong GST amount"},
      {"round off +50", [](BillDraft& d) { d.round_off_paise = 50; d.total_paise = 6050; }, nullptr},
      {"round off -49", [](BillDraft& d) { d.round_off_paise = -49; d.total_paise = 5951; }, nullptr},
      {"round off +51", [](BillDraft& d) { d.round_off_paise = 51; d.total_paise = 6051; }, "round off must be under one rupee"},
      {"round off -50", [](BillDraft& d) { d.round_off_paise = -50; d.total_paise = 5950; }, "round off must be under one rupee"},
      {"total", [](BillDraft& d) { d.total_paise = 5999; }, "total doesn't add up"},
      {"added tax counts in the total", [](BillDraft& d) { d.tax_paise = d.added_tax_paise = 300; d.total_paise = 6300; },
       nullptr},
      {"udhaar without a customer", [](BillDraft& d) { d.payment_mode = "UDHAAR"; d.extra.paid_now_paise = 6000; },
       "add a customer to give udhaar"},
      {"credit note id without an amount", [](BillDraft& d) { d.credit_note_id = 4; }, "wrong credit note amount"},
      {"credit amount without a note", [](BillDraft& d) { d.credit_paise = 100; }, "wrong credit note amount"},
      {"credit above the total", [](BillDraft& d) { d.credit_note_id = 4; d.credit_paise = 6001; }, "wrong credit note amount"},
      {"cash short", [](BillDraft& d) { d.cash_given_paise = 5999; }, "cash received is less than the bill"},
      {"cash short of what the note leaves passes",
       [](BillDraft& d) { d.credit_note_id = 4; d.credit_paise = 1000; d.cash_given_paise = 5000; }, nullptr},
      {"cash not entered", [](BillDraft& d) { d.cash_given_paise = 0; }, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh draft for each row, so one row's change can't leak into the next.
    BillDraft d = good_draft();
    c.change(d);
    const Status st = validate_bill(d);
    if (!c.text) {
      EXPECT_TRUE(st) << c.what << ": " << (st ? "" : st.error().message());
    } else {
      // Stops the test here, because the lines below read error(), which a passing result doesn't
      // have.
      ASSERT_FALSE(st) << c.what;
      EXPECT_EQ(st.error().kind, ErrorKind::Invalid);
      EXPECT_EQ(st.error().message(), c.text) << c.what;
    }
  }
}

// Times are in milliseconds. A bill may be dated up to one minute ahead (60,000) and up to 366
// days back (366 x 86,400,000 = 31,622,400,000). Each bound passes exactly and fails one
// millisecond beyond; no date at all passes.
TEST(BillDraftCheck, DateWindowIncludesItsBounds) {
  const int64_t now = 1'700'000'000'000;
  EXPECT_TRUE(check_bill_date(std::nullopt, now));
  EXPECT_TRUE(check_bill_date(now + 60'000, now));
  EXPECT_EQ(check_bill_date(now + 60'001, now).error().message(), "bill date can't be in the future");
  EXPECT_TRUE(check_bill_date(now - 31'622'400'000, now));
  EXPECT_EQ(check_bill_date(now - 31'622'400'001, now).error().message(), "bill date is more than a year back");
}

TEST(BillDraftCheck, PaidNowPreviousDueAndBuyerGstin) {
  BillDraft d = good_draft();
  d.payment_mode = "UDHAAR";
  d.customer_id = 1;
  d.credit_note_id = 2;
  d.credit_paise = 1000;
  // The most that can be paid now is what the credit note leaves of the total, 6000 - 1000 = 5000,
  // and 0 is allowed.
  for (int64_t paid : {int64_t{0}, int64_t{5000}}) {
    d.extra.paid_now_paise = paid;
    EXPECT_TRUE(check_paid_now(d)) << paid;
  }
  for (int64_t paid : {int64_t{-1}, int64_t{5001}}) {
    d.extra.paid_now_paise = paid;
    EXPECT_EQ(check_paid_now(d).error().message(), "paid-now amount is wrong") << paid;
  }
  // The amount of 1 would fit under the 5000 limit, so the refusal comes from the mode: a cash
  // bill takes no paid-now amount.
  d.payment_mode = "CASH";
  d.extra.paid_now_paise = 1;
  EXPECT_EQ(check_paid_now(d).error().message(), "paid-now amount is wrong");

  const Customer c{.id = 1, .name = "Meena", .phone = "", .udhaar_paise = 700};
  // A previous due of 0 needs no customer. Otherwise it may reach exactly what the customer owes,
  // 700 here, and with no customer even 1 is too much.
  EXPECT_TRUE(check_prev_due(0, std::nullopt));
  EXPECT_TRUE(check_prev_due(700, c));
  EXPECT_EQ(check_prev_due(-1, c).error().message(), "previous due amount is wrong");
  EXPECT_EQ(check_prev_due(701, c).error().message(), "previous due is more than the customer owes");
  EXPECT_EQ(check_prev_due(1, std::nullopt).error().message(), "previous due is more than the customer owes");

  EXPECT_EQ(*clean_buyer_gstin(""), "");
  // Blanks are dropped inside the number as well as around it, and letters are raised to upper
  // case.
  EXPECT_EQ(*clean_buyer_gstin(" 27aapfu0939f1z v\t"), "27AAPFU0939F1ZV");
  // Differs from the accepted number only in its last character, the GSTIN's check character, so
  // matching the general pattern isn't enough to pass.
  EXPECT_EQ(clean_buyer_gstin("27AAPFU0939F1ZX").error().message(), "buyer GSTIN is not correct");
}

TEST(BillDraftCheck, ItemDiscountIsWhatTheLineTookOff) {
  const BillLine l{.product_id = 0, .name = "x", .variant = "", .price_paise = 5000, .qty = 3, .discount = 500,
                   .discount_type = "FIXED", .total_paise = 13500};
  // Full price less the line total: 5000 x 3 = 15000, less 13500, is 1500. The discount field of
  // 500 is per unit.
  EXPECT_EQ(line_item_discount(l), 1500);
  BillLine up = l;
  up.total_paise = 16000;  // never negative
  EXPECT_EQ(line_item_discount(up), 0);
  // Halves round away from zero, on both sides of it.
  EXPECT_EQ(round_paise(2.5), 3);
  EXPECT_EQ(round_paise(-2.5), -3);
  // Converting a double that int64_t can't hold is undefined in C++, so huge values stop at the
  // largest integer and NaN becomes 0.
  EXPECT_EQ(round_paise(1e300), INT64_MAX);
  EXPECT_EQ(round_paise(std::nan("")), 0);
}

}  // namespace
}  // namespace tv
