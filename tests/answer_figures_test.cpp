// The front end reads every number of an answer as a double: no read
// answers a figure beyond ±(2^53 − 1), however far past it the stored rows
// add up, and below it the figures stay exact.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ipc/range.h"
#include "reports_fixture.h"

namespace tv {
namespace {

using ipc::json;
using ipc::kMaxFigure;

// The first number of `v` beyond the bound, as its path; "" when none.
std::string beyond(const json& v, const std::string& path = "") {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    const bool out = v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(kMaxFigure)
                                            : std::abs(v.get<int64_t>()) > kMaxFigure;
    return out ? path + "=" + v.dump() : "";
  }
  if (v.is_number_float()) return std::fabs(v.get<double>()) > double(kMaxFigure) ? path + "=" + v.dump() : "";
  if (v.is_object())
    for (const auto& [k, e] : v.items())
      if (std::string b = beyond(e, path + "." + k); !b.empty()) return b;
  if (v.is_array())
    for (size_t i = 0; i < v.size(); ++i)
      if (std::string b = beyond(v[i], path + "[" + std::to_string(i) + "]"); !b.empty()) return b;
  return "";
}

class AnswerFigures : public test::ReportTest {
 protected:
  // `n` rows made by SQL with a running number `k` from 1.
  void rows(int n, const std::string& insert_select) {
    exec("WITH RECURSIVE seq(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM seq WHERE k < " + std::to_string(n) +
         ") " + insert_select);
  }
};

constexpr int64_t kMaxAmount = ipc::kMaxAmountPaise;
// Rows at the money limit whose sum passes 2^53.
constexpr int kPastTheBound = 9'100;

TEST_F(AnswerFigures, SumsAndProductsAtTheRangeEndsStayWithinWhatADoubleHolds) {
  const auto qty_end = static_cast<double>(ipc::kQuantity.max);
  item({.name = "Gold", .price_paise = kMaxAmount, .cost_paise = kMaxAmount, .stock = qty_end, .track = true});
  item({.name = "Silver", .price_paise = kMaxAmount, .cost_paise = kMaxAmount, .stock = qty_end, .track = true});
  rows(kPastTheBound, "INSERT INTO suppliers (name, opening_paise) SELECT 'S' || k, " + std::to_string(kMaxAmount) +
                          " FROM seq");
  rows(kPastTheBound, "INSERT INTO customers (name, udhaar_paise) SELECT 'C' || k, " + std::to_string(kMaxAmount) +
                          " FROM seq");
  set("loyalty.json", R"({"enabled":true,"pointValuePaise":)" + std::to_string(kMaxAmount) + R"(,"expiryMonths":0})");
  rows(2, "INSERT INTO loyalty_members (customer_id, status) SELECT k, 'in' FROM seq");
  rows(2, "INSERT INTO loyalty_txns (customer_id, points, at, note, reason) SELECT k, " +
              std::to_string(static_cast<int64_t>(ipc::kPoints.max)) + ", " + std::to_string(now) +
              ", 'earned', 'earned' FROM seq");

  const struct {
    const char* command;
    json args;
    json::json_pointer saturated;
  } cases[] = {
      {"stock_value", json::object(), json::json_pointer("/costPaise")},
      {"stock_profit", json::object(), json::json_pointer("/valuePaise")},
      {"supplier_report", {{"fromMs", 0}, {"toMs", 0}}, json::json_pointer("/outstandingPaise")},
      {"khata_book", {{"filter", {{"query", ""}, {"filter", ""}, {"sort", "amount"}}}},
       json::json_pointer("/duePaise")},
      {"loyalty_summary", json::object(), json::json_pointer("/liabilityPaise")},
  };
  for (const auto& c : cases) {
    const json r = test::ok_body(call(c.command, c.args));
    EXPECT_EQ(beyond(r), "") << c.command;
    EXPECT_EQ(r.value(c.saturated, int64_t{0}), kMaxFigure) << c.command << " saturates, never wraps";
  }
}

TEST_F(AnswerFigures, SumsBelowTheBoundStayExact) {
  // 9,007 rows at the limit and one more of 199,254,740,990 paise: 2^53 − 2.
  rows(9'007, "INSERT INTO customers (name, udhaar_paise) SELECT 'C' || k, " + std::to_string(kMaxAmount) +
                  " FROM seq");
  exec("INSERT INTO customers (name, udhaar_paise) VALUES ('Last', 199254740990)");
  const auto due = [&] {
    return test::ok_body(call("khata_book", {{"filter", {{"query", ""}, {"filter", ""}, {"sort", "amount"}}}}))
        ["duePaise"];
  };
  EXPECT_EQ(due(), kMaxFigure - 1);
  exec("UPDATE customers SET udhaar_paise = udhaar_paise + 1 WHERE name = 'Last'");
  EXPECT_EQ(due(), kMaxFigure);
}

}  // namespace
}  // namespace tv
