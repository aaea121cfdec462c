/*
 * Checks the list helpers against small tables of inputs and expected answers. Signs, statement
 * lines, sort order and the customer filter work on plain values. Queueing messages needs a
 * database, so its fixture opens one with a small table that a fake queue writes to and the tests
 * read back. The failing-queue test also shows who owns the transaction: the helper stops at the
 * first error, and the caller's rollback removes what was already written.
 */
#include "db/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support.h"

namespace tv {
namespace {

TEST(Lists, EntrySignIgnoresAsciiCaseOnly) {
  struct Case { const char* type; int sign; };
  // A type that is neither a debt nor a credit gets 0 and so moves no balance. The type isn't
  // trimmed: " TAKE" with its leading space counts as unknown.
  for (auto c : {Case{"TAKE", 1}, Case{"take", 1}, Case{"Debit", 1}, Case{"GIVE", -1}, Case{"credit", -1},
                 Case{"PAYMENT", 0}, Case{" TAKE", 0}, Case{"", 0}})
    EXPECT_EQ(entry_sign(c.type), c.sign) << c.type;
}

TEST(Lists, StatementRunsTheBalanceAndLabelsBills) {
  const std::vector<StatementRow> rows = {
      {.id = 1, .timestamp = 10, .type = "TAKE", .amount_paise = 500, .note = "rice",
       .bill_id = 15, .bill_cloud_id = "bill_C2_15"},
      {.id = 2, .timestamp = 20, .type = "give", .amount_paise = 200},
      {.id = 3, .timestamp = 30, .type = "PAYMENT", .amount_paise = 100},
      {.id = 4, .timestamp = 40, .type = "debit", .amount_paise = 50, .bill_id = 9},
  };
  const auto lines = statement_lines(rows, 0, "D3");
  ASSERT_EQ(lines.size(), 4u);
  // Comparing the dumped text pins the field names and their order as well as the values. The
  // label C2-15 is cut from the cloud id bill_C2_15.
  EXPECT_EQ(ipc::write_record(lines[0]).dump(),
            R"({"id":1,"timestamp":10,"kind":"TAKE","amountPaise":500,"note":"rice","billId":15,)"
            R"("billLabel":"C2-15","balanceAfterPaise":500})");
  std::vector<int64_t> balances;
  std::vector<std::string> kinds;
  for (const auto& l : lines) balances.push_back(l.balance_after_paise), kinds.push_back(l.kind);
  // From an opening 0: +500 gives 500, the give of 200 leaves 300, PAYMENT changes nothing, and
  // the debit of 50 makes 350.
  EXPECT_EQ(balances, (std::vector<int64_t>{500, 300, 300, 350}));
  EXPECT_EQ(kinds, (std::vector<std::string>{"TAKE", "GIVE", "PAYMENT", "DEBIT"}));
  EXPECT_EQ(lines[1].bill_id, std::nullopt);
  EXPECT_EQ(lines[1].bill_label, "") << "no bill, no label";
  EXPECT_EQ(lines[3].bill_label, "D3-9") << "a bill not yet given a cloud id takes this PC's code";

  // One row from the middle of the list, with the balance before it passed in: 1000 - 200 = 800.
  const auto from_opening = statement_lines(std::span(rows).subspan(1, 1), 1000, std::nullopt);
  EXPECT_EQ(from_opening.at(0).balance_after_paise, 800);
}

// A stand-in queue: a fixture table the fake enqueue writes to, failing on
// a chosen message as a bad picture would.
struct FakeQueue {
  int calls = 0;
  int fail_at = 0;  // 1-based; 0: never
  Result<std::string> operator()(sqlite3* conn, const fs::path&, std::string_view channel, bool flag,
                                 const std::string& phone) {
    // The count goes up before the comparison, so a failing call is counted too but writes no row.
    // It starts at 1, which is why a fail_at of 0 never matches.
    if (++calls == fail_at) return AppError::invalid("picture is not PNG or JPEG");
    TV_TRY(Stmt s, Stmt::prepare(conn, "INSERT INTO queue_fixture (channel, flag, phone) VALUES (?1, ?2, ?3)"));
    s.bind(1, channel).bind(2, flag).bind(3, phone);
    TV_CHECK(s.exec());
    return std::string("queued");
  }
};

class EnqueueEach : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without its table.
    ASSERT_TRUE(exec_batch(db.conn(), "CREATE TABLE queue_fixture (channel TEXT, flag INTEGER, phone TEXT)"));
  }
  std::vector<std::string> channels() {
    std::vector<std::string> out;
    // Rowid order is the order of insertion, so the tests can compare the sequence as well as the
    // contents.
    auto s = Stmt::prepare(db.conn(), "SELECT channel || ':' || flag || ':' || phone FROM queue_fixture ORDER BY rowid");
    while (*s->step()) out.push_back(s->col_text(0));
    return out;
  }
  test::TestDb db;
  const std::vector<std::string> messages = {"911", "912", "913", "914", "915"};
};

TEST_F(EnqueueEach, ChannelFollowsTheMode) {
  struct Case { const char* mode; const char* channel; };
  // Just the exact lower-case "cloud" picks the cloud channel; the other values here, "Cloud" and
  // the empty string among them, fall to linked.
  for (auto c : {Case{"cloud", "cloud"}, Case{"webjs", "linked"}, Case{"linked", "linked"}, Case{"Cloud", "linked"},
                 Case{"", "linked"}})
    EXPECT_EQ(wa_channel(c.mode), c.channel) << c.mode;

  FakeQueue q;
  auto r = enqueue_each(db.conn(), db.dir.path(), "webjs", true, std::span(messages).first(2), q);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"queued", "queued"}));
  EXPECT_EQ(channels(), (std::vector<std::string>{"linked:1:911", "linked:1:912"}));
}

TEST_F(EnqueueEach, FirstFailureEndsTheRunAndLeavesEarlierRowsToTheCaller) {
  FakeQueue q{.fail_at = 3};
  {
    // Opened in its own block and never committed, so it has ended before the table is read again
    // below.
    auto tx = Tx::begin(db.conn());
    ASSERT_TRUE(tx);
    auto r = enqueue_each(db.conn(), db.dir.path(), "cloud", false, std::span(messages), q);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::invalid("picture is not PNG or JPEG"));
    EXPECT_EQ(q.calls, 3) << "the fourth and fifth are not tried";
    EXPECT_EQ(channels(), (std::vector<std::string>{"cloud:0:911", "cloud:0:912"}));
  }  // the caller's transaction is dropped: its rows go with it
  EXPECT_TRUE(channels().empty());

  std::vector<std::string> none;
  // The same queue is used again with nothing to send: an empty list is a success with no ids, not
  // an error.
  auto empty = enqueue_each(db.conn(), db.dir.path(), "cloud", false, std::span<const std::string>(none), q);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Lists, StockProfitOrder) {
  struct Row { std::optional<double> margin; std::string name; };
  std::vector<Row> rows = {{12.5, "a"}, {std::nullopt, "Zeta"}, {-3.0, "b"}, {std::nullopt, "alpha"},
                           {0.0, "plus"}, {-0.0, "minus"}, {12.5, "tie"}, {std::nullopt, "\u00C9clair"},
                           {std::nullopt, "ALPHA"}};
  // The sort must be stable: "a" and "tie" share 12.5, and "alpha" and "ALPHA" compare equal, so a
  // plain sort could swap them.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return stock_profit_order({a.margin, a.name}, {b.margin, b.name});
  });
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  // Ties keep their order; lower-cased UTF-8 bytes put é after z.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "minus", "plus", "a", "tie", "alpha", "ALPHA", "Zeta",
                                             "\u00C9clair"}));
  // NaN needs a fixed place, by its sign, at either end of the numbers. With a plain < it would be
  // neither before nor after any number, and the sort's ordering rules would be broken.
  EXPECT_TRUE(stock_profit_order({-NAN, "x"}, {-1e308, "y"}));
  EXPECT_TRUE(stock_profit_order({1e308, "x"}, {NAN, "y"}));
  EXPECT_FALSE(stock_profit_order({std::nullopt, "pen"}, {std::nullopt, "Pen"}));
}

TEST(Lists, CrmRowFilter) {
  // 0 is a real segment, so an unknown name has to come back as nullopt and not as a number.
  EXPECT_EQ(parse_segment("vip"), 0);
  EXPECT_EQ(parse_segment("no_visits"), 6);
  EXPECT_EQ(parse_segment("VIP"), std::nullopt);

  // One paisa is the smallest debt that can count as udhaar.
  const CrmKey ravi{.name = "Ravi Kumar", .phone = "919876543210", .udhaar_paise = 1, .birthday_soon = false,
                    .segment = 4};
  const CrmKey sita{.name = "\u0938\u0940\u0924\u093E", .phone = "", .udhaar_paise = 0, .birthday_soon = true,
                    .segment = 1};
  struct Case { const CrmKey* row; const char* segment; const char* search; bool stays; };
  // The segment and the search must both accept a row, as the last case shows: Ravi is a regular,
  // but "zzz" still hides him. An empty string in either place filters nothing.
  const Case cases[] = {
      {&ravi, "", "", true},
      {&ravi, "udhaar", "", true},
      {&sita, "udhaar", "", false},
      {&ravi, "Udhaar", "", false},  // not the udhaar filter, and no segment by that name
      {&sita, "birthday", "", true},
      {&ravi, "birthday", "", false},
      {&ravi, "regular", "", true},
      {&ravi, "new", "", false},
      {&sita, "new", "\u0938\u0940", true},
      {&ravi, "nonsense", "", false},
      {&ravi, "", "kumar", true},
      {&ravi, "", "Kumar", false},   // the caller lower-cases the search text
      {&ravi, "", "98765", true},    // digits find the phone
      {&sita, "", "98765", false},
      {&ravi, "regular", "zzz", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crm_row_matches(*c.row, c.segment, c.search), c.stays)
        << c.row->name << " / " << c.segment << " / " << c.search;
}

}  // namespace
}  // namespace tv
