/*
 * Checks how a khata statement is worked out, first on rows held in memory and then on a stored
 * ledger. The sign of an entry's type drives a running balance from an opening figure, and the due
 * date and payment rhythm follow from the same walk. The last test does that walk itself in plain
 * C++ and compares the database's page, whole ledger and period with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "khata/statement.h"
#include "db/sqlite.h"
#include "support.h"

namespace tv {
namespace {

// Text that is not one of the four known words has sign 0: a leading space is not trimmed, and
// PAYMENT is not a payment here.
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
  // Lines come back in the order of the rows, oldest first, starting from a balance of 0.
  const auto lines = statement_lines(rows, 0, "D3");
  ASSERT_EQ(lines.size(), 4u);
  // The label takes its code from the bill's cloud id, "bill_C2_15" giving C2-15, even though this
  // PC's code is D3.
  EXPECT_EQ(ipc::write_record(lines[0]).dump(),
            R"({"id":1,"timestamp":10,"kind":"TAKE","amountPaise":500,"note":"rice","billId":15,)"
            R"("billLabel":"C2-15","balanceAfterPaise":500})");
  std::vector<int64_t> balances;
  std::vector<std::string> kinds;
  for (const auto& l : lines) balances.push_back(l.balance_after_paise), kinds.push_back(l.kind);
  // 500, less 200 is 300, the unknown kind leaves 300, and 50 more is 350.
  EXPECT_EQ(balances, (std::vector<int64_t>{500, 300, 300, 350}));
  // Kinds are put in capitals but not translated: "debit" becomes DEBIT, not TAKE.
  EXPECT_EQ(kinds, (std::vector<std::string>{"TAKE", "GIVE", "PAYMENT", "DEBIT"}));
  EXPECT_EQ(lines[1].bill_id, std::nullopt);
  EXPECT_EQ(lines[1].bill_label, "") << "no bill, no label";
  EXPECT_EQ(lines[3].bill_label, "D3-9") << "a bill not yet given a cloud id takes this PC's code";

  // Only the second row, from an opening of 1000: 1000 - 200 = 800. With no bill in it, the
  // missing device code does not matter.
  const auto from_opening = statement_lines(std::span(rows).subspan(1, 1), 1000, std::nullopt);
  EXPECT_EQ(from_opening.at(0).balance_after_paise, 800);
}

// A long khata: the screen's answer holds the newest page with the balances
// the whole ledger gives them, and the three figures of the whole ledger;
// a period holds its entries with the balance before them.
TEST(KhataStatement, PageAndPeriodAgreeWithTheWholeLedger) {
  test::TestDb t;
  constexpr int64_t kDay = 86'400'000;
  // Day i: credit of 1000; every 7th day a payment of 1500; day 150 settles
  // all and leaves an advance of 200; one unknown kind moves nothing.
  std::string sql = "INSERT INTO customers (id, name, udhaar_paise) VALUES (7, 'Asha', 0);";
  struct Row { int64_t ts; std::string type; int64_t amount; };
  std::vector<Row> rows;
  for (int64_t i = 1; i <= 260; ++i) {
    rows.push_back({i * kDay, i % 2 ? "TAKE" : "take", 1000});
    if (i % 7 == 0) rows.push_back({i * kDay, "Credit", 1500});
    if (i == 150) rows.push_back({i * kDay, "ADJUST", 999});
  }
  // Follows the balance from the opening 300 up to day 150, to learn how large the settling
  // payment must be: 300 + 150 x 1000 - 21 x 1500 = 118800, so 119000 is paid and -200 remains.
  int64_t run = 300;
  for (size_t k = 0; k < rows.size(); ++k) {
    run += entry_change(rows[k].type, rows[k].amount);
    if (rows[k].ts == 150 * kDay && rows[k].type == "ADJUST") {
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(k) + 1, Row{150 * kDay, "GIVE", run + 200});
      break;
    }
  }
  int64_t balance = 300;  // brought from before the oldest entry
  // Summed afresh because the settling payment was put in after the first walk had passed its
  // place.
  for (const Row& r : rows) balance += entry_change(r.type, r.amount);
  for (const Row& r : rows)
    sql += "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) VALUES (7, " +
           std::to_string(r.amount) + ", '" + r.type + "', " + std::to_string(r.ts) + ");";
  sql += "UPDATE customers SET udhaar_paise = " + std::to_string(balance) + " WHERE id = 7;";
  ASSERT_TRUE(exec_batch(t.conn(), sql.c_str()));

  // The whole ledger, oldest first, as the statement's rule works it out.
  std::vector<int64_t> after;
  int64_t b = 300, due = 0;
  std::vector<int64_t> paid;
  for (const Row& r : rows) {
    b += entry_change(r.type, r.amount);
    after.push_back(b);
    // Zero or an advance clears the due date; otherwise the first entry that brought the balance
    // above zero keeps it. Here that is day 151, when -200 becomes 800.
    due = b <= 0 ? 0 : due ? due : r.ts;
    if (entry_sign(r.type) < 0) paid.push_back(r.ts);
  }
  // Whole days from first to last payment over the number of gaps: days 7 to 259 with 38 payments
  // give 252 / 37, cut down to 6.
  const int64_t pays_every = ((paid.back() - paid.front()) / kDay) / static_cast<int64_t>(paid.size() - 1);

  auto page = customer_statement(t.conn(), 7);
  ASSERT_TRUE(page);
  ASSERT_EQ(std::ssize(page->entries), kLedgerPage);
  // Index of the oldest entry on the page; the balance after the entry before it must be the
  // page's opening.
  const size_t oldest = rows.size() - static_cast<size_t>(kLedgerPage);
  EXPECT_EQ(page->opening_paise, after[oldest - 1]);
  // The page runs newest first and the expected balances oldest first, so one is read from the
  // back.
  for (int64_t i = 0; i < kLedgerPage; ++i)
    EXPECT_EQ(page->entries[static_cast<size_t>(i)].balance_after_paise, after[rows.size() - 1 - static_cast<size_t>(i)]);
  EXPECT_EQ(page->due_since, due);
  EXPECT_GT(due, 150 * kDay);
  EXPECT_EQ(page->last_paid_at, paid.back());
  EXPECT_EQ(page->pays_every_days, std::max<int64_t>(1, pays_every));

  // A start of 0 lifts the page limit and gives every entry, with the 300 from before them as the
  // opening.
  auto whole = customer_statement(t.conn(), 7, 0);
  ASSERT_EQ(whole->entries.size(), rows.size());
  EXPECT_EQ(whole->opening_paise, 300);
  EXPECT_EQ(whole->due_since, due);

  auto period = customer_statement(t.conn(), 7, 200 * kDay);
  // The first row on day 200 itself, since a period includes its starting moment.
  const auto first = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.ts >= 200 * kDay; });
  const size_t at = static_cast<size_t>(first - rows.begin());
  EXPECT_EQ(period->entries.size(), rows.size() - at);
  EXPECT_EQ(period->opening_paise, after[at - 1]);
  EXPECT_EQ(period->entries.back().timestamp, 200 * kDay);
  auto later = customer_statement(t.conn(), 7, 900 * kDay);
  EXPECT_TRUE(later->entries.empty());
  EXPECT_EQ(later->opening_paise, balance) << "no entry in the period: the balance stands";
}

}  // namespace
}  // namespace tv
