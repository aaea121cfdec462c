// The shop's ranges of numbers from outside: their ends, and the refusal of
// a command argument beyond them before the command runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ipc/args_bill.h"
#include "ipc/args_catalog.h"
#include "ipc/args_loyalty.h"
#include "ipc/args_sales.h"
#include "ipc/args_suppliers.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

// Each row probes one range from both sides, with values it must take and values it must refuse. A
// refused value can also lie between the ends, such as a fraction too fine for the range, so a
// change to a limit or to the finest step has to be matched in this table.
TEST(IpcRanges, EachRangeTakesItsEndsAndNothingBeyond) {
  struct Case {
    const char* name;
    // A reference, so the row tests the shared constant itself; whatever it is bound to must
    // outlive the table.
    const ipc::Range& range;
    std::vector<double> in, out;
  };
  // NaN compares false with every number, so a check written as "below the low end or above the
  // high end" would let it in. The rows that list it demand a refusal.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // Zero passes in every row, while a tiny nonzero value can fail: quantity takes 0.001 but not
  // 0.0009, and line quantity goes finer, down to 1e-9. Pieces takes whole numbers only and shows
  // no upper end, since 1e300 passes and infinity does not. Figures such as 1e12 + 1 are exact in
  // a double, so they don't round back onto the end.
  const std::vector<Case> cases = {
      {"amount", ipc::kAmount, {0, 1, -1, 1e12, -1e12}, {1e12 + 1, -1e12 - 1, 9.2233720368547758e18, 1e300, -1e300, inf, nan}},
      {"quantity", ipc::kQuantity, {0, 0.001, -0.001, 0.25, 1e7, -1e7}, {1e-300, 0.0009, 1e7 + 0.001, -1e300, nan}},
      {"line quantity", ipc::kLineQuantity, {0, 1e-9, 0.00002, 1e7}, {1e-300, 9e-10, 1e7 + 0.001, nan}},
      {"points", ipc::kPoints, {0, -1e9, 1e9}, {1e9 + 1, 9007199254740993.0}},
      {"percent", ipc::kPercent, {0, 100, -100, 1000}, {1000.5, -1e300}},
      {"count", ipc::kCount, {0, 1, 1e9}, {1e9 + 1, -1e9 - 1}},
      {"days", ipc::kDays, {0, 365, 36'500, -36'500}, {36'501, 1e300}},
      {"amount up", ipc::kAmountUp, {0, 1, 1e12}, {-1, -0.5, 1e12 + 1, nan}},
      {"pieces", ipc::kPieces, {0, 1, 2, 1e7, 1e7 + 1, 1e300}, {-1, 0.001, 1e-300, 1.5, inf, nan}},
      {"discount percent", ipc::kDiscountPercent, {0, 0.01, 12.5, 1000}, {-1, -0.01, 0.001, 1e-300, 1000.5, nan}},
  };
  for (const auto& c : cases) {
    for (double v : c.in) EXPECT_TRUE(c.range.contains(v)) << c.name << " " << v;
    for (double v : c.out) EXPECT_FALSE(c.range.contains(v)) << c.name << " " << v;
  }
  // Integers of 64 bits meet the same ends, in either form of a record.
  Supplier s;
  // 9223372036854775807 fits int64_t, so the type check has nothing to object to and only the
  // range can refuse it.
  EXPECT_EQ(ipc::read(json::parse(R"({"name":"A","contactPerson":"","phone":"","gstin":"","address":"","category":"",)"
                                  R"("creditDays":0,"openingPaise":9223372036854775807,"notes":""})"),
                      s),
            "openingPaise is out of range");
  // The array form carries no keys, yet the message still names creditDays, from the value's
  // position. 36501 is one past the last accepted figure.
  EXPECT_EQ(ipc::read(json::parse(R"([null,"A","","","","","",36501,0,""])"), s), "creditDays is out of range");
  // std::nullopt means no error. Both figures sit exactly on their ends, 36500 and -1e12, so the
  // ends count as inside.
  EXPECT_EQ(ipc::read(json::parse(R"([null,"A","","","","","",36500,-1000000000000,""])"), s), std::nullopt);
  EXPECT_EQ(s.opening_paise, -1'000'000'000'000);
}

class CommandRanges : public test::CommandTest {};

// The figures of the hostile checks: each refused by the argument reader,
// naming its field, with nothing written.
TEST_F(CommandRanges, NumbersBeyondAShopsRangeAreRefusedBeforeTheCommandRuns) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  // The record comes in by value, so each case alters its own copy and the shared base stays as it
  // was. The pointer can reach into a list, as /lines/0/qty does.
  auto with = [](json j, const json::json_pointer& at, json v) {
    j[at] = std::move(v);
    return j;
  };
  const json product = ipc::write_value(ProductForm{.name = "Tea", .unit = "Pcs"});
  // The base needs one complete line, so that a case replaces a single value in it. A line holding
  // that value alone could be refused for a missing field instead.
  PurchaseForm purchase{.supplier_id = 1, .kind = "PURCHASE", .lines = {PurchaseLineIn{.item_name = "Rice", .qty = 1}}};
  const json purchase_json = ipc::write_value(purchase);
  BillDraft draft;
  draft.lines = {BillLine{.product_id = 1, .name = "Tea", .price_paise = 100, .qty = 1, .total_paise = 100}};
  draft.payment_mode = "CASH";
  const json draft_json = ipc::write_value(draft);
  const json supplier = {{"name", "A"},       {"contactPerson", ""}, {"phone", ""},        {"gstin", ""},
                         {"address", ""},     {"category", ""},      {"creditDays", 0},    {"openingPaise", 0},
                         {"notes", ""}};
  const json coupon = ipc::write_value(Coupon{});
  // key is the command's argument and field the value at fault inside it. Where the argument is
  // itself a number the two are the same, as with paise.
  struct Case {
    std::string command;
    json args;
    std::string key, field;
  };
  // Each row puts one figure out of range, so the message has one field to name. The sign matters
  // by field: -1 is refused for the amountPaise of upi_qr, yet passes the reader as costPaise
  // further down.
  const std::vector<Case> cases = {
      {"save_product", {{"product", with(product, "/mrpPaise"_json_pointer, max)}}, "product", "mrpPaise"},
      {"save_product", {{"product", with(product, "/purchasePricePaise"_json_pointer, max)}}, "product",
       "purchasePricePaise"},
      {"save_product", {{"product", with(product, "/stock"_json_pointer, 1e300)}}, "product", "stock"},
      {"save_product", {{"product", with(product, "/minStockAlert"_json_pointer, -1e300)}}, "product", "minStockAlert"},
      {"open_shift", {{"openingPaise", max}}, "openingPaise", "openingPaise"},
      {"coupon_save", {{"coupon", with(coupon, "/flatPaise"_json_pointer, max)}}, "coupon", "flatPaise"},
      {"save_supplier", {{"supplier", with(supplier, "/openingPaise"_json_pointer, max)}}, "supplier", "openingPaise"},
      {"pay_supplier",
       {{"supplierId", 1}, {"amountPaise", max}, {"mode", "CASH"}, {"reference", ""}, {"note", ""}},
       "amountPaise",
       "amountPaise"},
      {"save_bill", {{"draft", with(draft_json, "/cashGivenPaise"_json_pointer, max)}}, "draft", "cashGivenPaise"},
      {"save_bill", {{"draft", with(draft_json, "/lines/0/discount"_json_pointer, -1e300)}}, "draft", "discount"},
      {"save_purchase", {{"purchase", with(purchase_json, "/lines/0/qty"_json_pointer, 1e300)}}, "purchase", "qty"},
      {"save_return",
       {{"input", {{"billId", 1}, {"mode", "CASH"}, {"lines", json::array({{{"itemId", 1}, {"qty", 1e-300}}})}}}},
       "input",
       "qty"},
      {"set_item_prices", {{"itemId", 1}, {"costPaise", max}, {"pricePaise", 100}}, "costPaise", "costPaise"},
      {"supplier_upi_qr", {{"supplierId", 1}, {"amountPaise", max}}, "amountPaise", "amountPaise"},
      {"redeem_points", {{"customerId", 1}, {"points", 10}, {"billPaise", max}}, "billPaise", "billPaise"},
      {"loyalty_adjust", {{"customerId", 1}, {"points", 9007199254740993}, {"reason", ""}}, "points", "points"},
      // Small negatives and parts of a piece where none can be.
      {"save_bill", {{"draft", with(draft_json, "/lines/0/discount"_json_pointer, -1)}}, "draft", "discount"},
      {"set_daily_target", {{"paise", -1}}, "paise", "paise"},
      {"upi_qr", {{"amountPaise", -1}}, "amountPaise", "amountPaise"},
      {"supplier_upi_qr", {{"supplierId", 1}, {"amountPaise", -1}}, "amountPaise", "amountPaise"},
      {"save_purchase", {{"purchase", with(purchase_json, "/lines/0/sellingPricePaise"_json_pointer, -1)}}, "purchase",
       "sellingPricePaise"},
      {"style_stock_in", {{"cells", json::array({{{"itemId", 1}, {"qty", -1}}})}, {"note", ""}}, "cells", "qty"},
      {"style_stock_in", {{"cells", json::array({{{"itemId", 1}, {"qty", 0.001}}})}, {"note", ""}}, "cells", "qty"},
      {"style_stock_in", {{"cells", json::array({{{"itemId", 1}, {"qty", 1e-300}}})}, {"note", ""}}, "cells", "qty"},
      {"apply_tip_discount", {{"itemId", 1}, {"pct", -1}}, "pct", "pct"},
      {"apply_tip_discount", {{"itemId", 1}, {"pct", 0.001}}, "pct", "pct"},
      {"apply_tip_discount", {{"itemId", 1}, {"pct", 1e-300}}, "pct", "pct"},
  };
  // Taken before the first call and compared once after the loop, so one check covers all the
  // cases. The accepted calls at the end must stay after that comparison, as they may write.
  const std::string before = test::fingerprint(conn());
  for (const auto& c : cases) {
    const Reply r = call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    // The whole text is matched, which tells the reader's refusal from an error raised by the
    // command itself.
    EXPECT_EQ(test::body(r), "invalid args `" + c.key + "` for command `" + c.command + "`: " + c.field +
                                 " is out of range")
        << c.args.dump();
  }
  EXPECT_EQ(test::fingerprint(conn()), before);

  // The ends themselves pass the reader and meet the command's own checks.
  EXPECT_EQ(test::error_message(call("set_item_prices", {{"itemId", 1}, {"costPaise", -1}, {"pricePaise", 100}})),
            "price can't be negative");
  EXPECT_TRUE(call("open_shift", {{"openingPaise", ipc::kMaxAmountPaise}}).ok);
  // Zero is the low end here; the -1 refused above is the nearest whole number below it.
  EXPECT_TRUE(call("set_daily_target", {{"paise", 0}}).ok);
  // A qty of 0 is a whole number of pieces and passes, where 0.001 and 1e-300 were refused above.
  EXPECT_EQ(test::ok_body(call("style_stock_in", {{"cells", json::array({{{"itemId", 1}, {"qty", 0}}})}, {"note", ""}})), 0);
}

}  // namespace
}  // namespace tv
