#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "khata/statement.h"
#include "support.h"

namespace tv {
namespace {

TEST(KhataStatement, EntrySignIgnoresAsciiCaseOnly) {
  struct Case { const char* type; int sign; };
  for (auto c : {Case{"TAKE", 1}, Case{"take", 1}, Case{"Debit", 1}, Case{"GIVE", -1}, Case{"credit", -1},
                 Case{"PAYMENT", 0}, Case{" TAKE", 0}, Case{"", 0}})
    EXPECT_EQ(entry_sign(c.type), c.sign) << c.type;
}

TEST(KhataStatement, StatementRunsTheBalanceAndLabelsBills) {
  const std::vector<StatementRow> rows = {
      {.id = 1, .timestamp = 10, .type = "TAKE", .amount_paise = 500, .note = "rice",
       .bill_id = 15, .bill_cloud_id = "bill_C2_15"},
      {.id = 2, .timestamp = 20, .type = "give", .amount_paise = 200},
      {.id = 3, .timestamp = 30, .type = "PAYMENT", .amount_paise = 100},
      {.id = 4, .timestamp = 40, .type = "debit", .amount_paise = 50, .bill_id = 9},
  };
  const auto lines = statement_lines(rows, 0, "D3");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(ipc::write_record(lines[0]).dump(),
            R"({"id":1,"timestamp":10,"kind":"TAKE","amountPaise":500,"note":"rice","billId":15,)"
            R"("billLabel":"C2-15","balanceAfterPaise":500})");
  std::vector<int64_t> balances;
  std::vector<std::string> kinds;
  for (const auto& l : lines) balances.push_back(l.balance_after_paise), kinds.push_back(l.kind);
  EXPECT_EQ(balances, (std::vector<int64_t>{500, 300, 300, 350}));
  EXPECT_EQ(kinds, (std::vector<std::string>{"TAKE", "GIVE", "PAYMENT", "DEBIT"}));
  EXPECT_EQ(lines[1].bill_id, std::nullopt);
  EXPECT_EQ(lines[1].bill_label, "") << "no bill, no label";
  EXPECT_EQ(lines[3].bill_label, "D3-9") << "a bill not yet given a cloud id takes this PC's code";

  const auto from_opening = statement_lines(std::span(rows).subspan(1, 1), 1000, std::nullopt);
  EXPECT_EQ(from_opening.at(0).balance_after_paise, 800);
}

}  // namespace
}  // namespace tv
