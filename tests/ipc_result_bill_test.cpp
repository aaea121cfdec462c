/*
 * Pins the text form of a SavedBill in both directions: the exact characters written, and what the
 * reader accepts, fills in or refuses. Reader cases mostly start from sample_bill(), turn it into
 * a JSON tree, change one detail, write the tree out and hand the text to saved_bill_from_text().
 * The reader takes a bill either as an object with named keys or as an array of values in key
 * order, and the last test covers the array form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ipc/stored_bill.h"
#include "ipc/writer.h"

namespace tv::ipc {
namespace {

// The figures agree with each other: the lines give 25000 + 2750 = 27750 as subtotal, and taking
// off the 750 discount leaves 27000. line_mrps has one entry for each of the two lines. Keep both
// in step when adding a line, and note that other tests compare whole bills against a fresh call
// of this function.
SavedBill sample_bill() {
  SavedBill b;
  b.id = 42;
  b.cloud_id = "b_7f3a";
  b.label = "A1-42";
  b.timestamp = 1718000000000;
  // The name mixes a quote, a backslash, a tab and Devanagari, so a round trip fails if escaping
  // or UTF-8 handling loses anything.
  b.customer = Customer{.id = 9, .name = "Gita \"G\" \\ \tगीता", .phone = "9000012345", .udhaar_paise = 1500};
  b.lines = {
      {.product_id = 3, .name = "Atta 5kg", .variant = "", .price_paise = 25000, .qty = 1, .discount = 0,
       .discount_type = "PERCENTAGE", .total_paise = 25000},
      {.product_id = 4, .name = "Dal", .variant = "loose", .price_paise = 12000, .qty = 0.25, .discount = 10,
       .discount_type = "FIXED", .total_paise = 2750},
  };
  b.subtotal_paise = 27750;
  b.discount_paise = 750;
  b.tax_paise = 0;
  b.round_off_paise = 0;
  b.total_paise = 27000;
  b.payment_mode = "UDHAAR";
  b.cash_given_paise = 0;
  b.kind = "sale";
  b.extra.paid_now_paise = 10000;
  b.extra.made_by = "Ravi";
  b.extra.line_mrps = {26000, 0};
  b.extra.points_balance = 120;
  return b;
}

// Compares whole strings, so key order, spacing and number forms are all fixed here. A bill
// without a customer still writes the key, as null, and qty 1 comes out as 1.0 because it is a
// double, while paise stay whole numbers.
TEST(SavedBillText, WrittenForm) {
  SavedBill b;
  b.id = 1;
  b.lines = {{.product_id = 5, .name = "Soap", .variant = "", .price_paise = 3000, .qty = 1, .discount = 0,
              .discount_type = "PERCENTAGE", .total_paise = 3000}};
  b.total_paise = -3000;
  b.kind = "return";
  std::string text;
  saved_bill_to_json(b, text);
  EXPECT_EQ(text,
            R"({"id":1,"cloudId":"","label":"","timestamp":0,"customer":null,)"
            R"("lines":[{"productId":5,"name":"Soap","variant":"","pricePaise":3000,"qty":1.0,"discount":0.0,)"
            R"("discountType":"PERCENTAGE","totalPaise":3000}],"subtotalPaise":0,"discountPaise":0,"taxPaise":0,)"
            R"("roundOffPaise":0,"totalPaise":-3000,"paymentMode":"","cashGivenPaise":0,"salesman":"","kind":"return",)"
            R"("creditNote":"","creditPaise":0,"extra":{"paidNowPaise":0,"prevDueBeforePaise":0,"prevDuePaidPaise":0,)"
            R"("buyerName":"","buyerGstin":"","backDated":false,"madeBy":"","deleted":false,"lineMrps":[],)"
            R"("couponCode":"","couponDiscountPaise":0,"pointsEarned":0,"pointsBalance":null}})");

  // The line writer also works alone. JSON has no NaN, so the discount becomes null.
  std::string line;
  bill_line_to_json({.product_id = 1, .name = "Rice", .variant = "", .price_paise = 100, .qty = 0.5,
                     .discount = std::nan(""), .discount_type = "FIXED", .total_paise = 50},
                    line);
  EXPECT_EQ(line,
            R"({"productId":1,"name":"Rice","variant":"","pricePaise":100,"qty":0.5,"discount":null,)"
            R"("discountType":"FIXED","totalPaise":50})");
}

TEST(SavedBillText, WrittenAndReadBackEqual) {
  // The default-built bill covers the other extreme from the sample: no customer, no lines and
  // empty strings.
  for (SavedBill b : {sample_bill(), SavedBill{}}) {
    std::string text;
    saved_bill_to_json(b, text);
    auto back = saved_bill_from_text(text);
    ASSERT_TRUE(back) << back.error().message() << "\n" << text;
    EXPECT_EQ(*back, b) << text;
  }
  // A NaN quantity is written as null, which does not read back.
  SavedBill nan = sample_bill();
  nan.lines[0].qty = std::nan("");
  std::string text;
  saved_bill_to_json(nan, text);
  EXPECT_FALSE(saved_bill_from_text(text));
}

// A snapshot text built from the sample with one edit made to its JSON tree.
template <class Edit>
std::string edited(Edit edit) {
  // Each call converts a fresh sample, so an edit in one case cannot reach another.
  ojson j = sample_bill();
  edit(j);
  return write_compact(j);
}

TEST(SavedBillText, ReaderDefaultsAndRefusals) {
  // With the whole extra object absent, the bill still reads and gets default extras.
  auto defaults = saved_bill_from_text(edited([](ojson& j) { j.erase("extra"); }));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->extra, SavedExtras{});

  // These seven keys of extra may be missing one by one or together, each falling back to its
  // default, while keys that are present keep their values, such as 10000 for paid_now_paise. The
  // refused list below shows that buyerGstin has no such fallback.
  auto later_keys = saved_bill_from_text(edited([](ojson& j) {
    for (auto k : {"madeBy", "deleted", "lineMrps", "couponCode", "couponDiscountPaise", "pointsEarned",
                   "pointsBalance"})
      j["extra"].erase(k);
  }));
  ASSERT_TRUE(later_keys);
  EXPECT_EQ(later_keys->extra.made_by, "");
  EXPECT_TRUE(later_keys->extra.line_mrps.empty());
  EXPECT_EQ(later_keys->extra.points_balance, std::nullopt);
  EXPECT_EQ(later_keys->extra.paid_now_paise, 10000);

  auto nulls = saved_bill_from_text(edited([](ojson& j) {
    j["customer"] = nullptr;
    j["extra"]["pointsBalance"] = nullptr;
  }));
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->customer, std::nullopt);
  EXPECT_EQ(nulls->extra.points_balance, std::nullopt);
  EXPECT_TRUE(saved_bill_from_text(edited([](ojson& j) { j.erase("customer"); })));

  // A whole number is good enough for a double member. The reverse does not hold: totalPaise given
  // as 100.0 is refused below.
  auto whole_qty = saved_bill_from_text(edited([](ojson& j) { j["lines"][0]["qty"] = 2; }));
  ASSERT_TRUE(whole_qty);
  EXPECT_EQ(whole_qty->lines[0].qty, 2.0);

  // Unknown keys are skipped with their nested content, at the top level and inside extra, and
  // leave the known values untouched.
  auto unknown = saved_bill_from_text(edited([](ojson& j) {
    j["future"] = ojson::parse(R"({"a":[1,{"b":null}]})");
    j["extra"]["alsoNew"] = ojson::array({1, 2});
  }));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, sample_bill());

  // JSON whitespace around the bill is allowed, but anything else after it is not, as the cases
  // ending in "x" and in a second bill show.
  const std::string good = edited([](ojson&) {});
  EXPECT_TRUE(saved_bill_from_text(good + "\n"));
  EXPECT_TRUE(saved_bill_from_text(" \t\r\n" + good + " \n"));

  const std::string refused[] = {
      edited([](ojson& j) { j["extra"].erase("buyerGstin"); }),
      edited([](ojson& j) { j["lines"][1].erase("discountType"); }),
      edited([](ojson& j) { j.erase("lines"); }),
      edited([](ojson& j) { j["extra"]["madeBy"] = nullptr; }),
      edited([](ojson& j) { j["totalPaise"] = 100.0; }),
      edited([](ojson& j) { j["extra"]["backDated"] = 0; }),
      edited([](ojson& j) { j["customer"].erase("udhaarPaise"); }),
      edited([](ojson& j) { j["customer"] = ojson::array({"Gita"}); }),
      edited([](ojson& j) { j["customer"] = "Gita"; }),
      good + "x",
      good + good,
      "",
      "null",
      R"({"id":1,"id":2})",
      good.substr(0, good.size() - 1),
  };
  for (const auto& text : refused) EXPECT_FALSE(saved_bill_from_text(text)) << text;

  // A repeated known key fails even when both values are good.
  std::string twice = good;
  // Position 1 is just after the opening brace, so the inserted pair and its comma leave a
  // well-formed object. The bill is otherwise complete, which makes the repeated key the only
  // cause of failure.
  twice.insert(1, R"("kind":"sale",)");
  EXPECT_FALSE(saved_bill_from_text(twice));
}

TEST(SavedBillText, PositionalForms) {
  ojson obj = sample_bill();
  ojson arr = ojson::array();
  // The tree lists its keys in written order, so pushing the values one after another gives the
  // positional form. Leaving out extra, the last of 18 keys, makes 17 values.
  for (auto& [k, v] : obj.items())
    if (k != "extra") arr.push_back(v);
  ASSERT_EQ(arr.size(), 17u);
  auto read = saved_bill_from_text(write_compact(arr));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->extra, SavedExtras{});
  EXPECT_EQ(read->lines, sample_bill().lines);

  ojson short_arr = arr;
  // Of the trailing values only extra may be left off; with 16 values creditPaise is missing and
  // the read fails.
  short_arr.erase(short_arr.size() - 1);
  EXPECT_FALSE(saved_bill_from_text(write_compact(short_arr)));

  // Customer and line as arrays; extras with its first six values only.
  ojson mixed = arr;
  // Index 4 is the customer and index 5 the lines. The nested records may be positional too,
  // whatever form the bill around them takes.
  mixed[4] = ojson::array({9, "Gita", "", 0});
  mixed[5] = ojson::array({ojson::array({1, "Tea", "", 500, 2, 0, "FIXED", 1000})});
  mixed.push_back(ojson::array({0, 0, 0, "", "", true}));
  auto m = saved_bill_from_text(write_compact(mixed));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->customer->name, "Gita");
  EXPECT_EQ(m->lines[0].qty, 2.0);
  EXPECT_TRUE(m->extra.back_dated);

  ojson five_extras = arr;
  // Five values stop short of backDated, the sixth, which has to be there. Six were enough in the
  // case above.
  five_extras.push_back(ojson::array({0, 0, 0, "", ""}));
  EXPECT_FALSE(saved_bill_from_text(write_compact(five_extras)));
  ojson long_arr = arr;
  long_arr.push_back(ojson::object());
  long_arr.push_back(1);
  EXPECT_FALSE(saved_bill_from_text(write_compact(long_arr)));
  ojson five_customer = arr;
  // A customer has four values, so a fifth is refused instead of being ignored as an unknown key
  // would be.
  five_customer[4] = ojson::array({9, "Gita", "", 0, 1});
  EXPECT_FALSE(saved_bill_from_text(write_compact(five_customer)));
}

}  // namespace
}  // namespace tv::ipc
