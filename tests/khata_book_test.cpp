/*
 * Checks the figures and rows that the khata_book command returns, and the reminder times that
 * mark_reminded stores. Tests insert customers and entries straight into the tables, so a balance
 * need not agree with its entries and each can be varied alone. The fixture's now serves as the
 * clock, and ages, buckets and the current month are all measured from it. Each check then reads
 * one JSON reply, either its totals or the row found by name.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/dates.h"
#include "ipc/result_khata.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

// 1 April 2024, 19:33:20 UTC, which is already 2 April in India. An entry dated a minute earlier
// is in April by either clock, so it counts for the month.
constexpr int64_t kBookNow = 1'712'000'000'000;

class KhataBook : public test::CommandTest {
 protected:
  // The clock reads the member at each call, so a test moves time by assigning now, even between
  // two commands.
  void SetUp() override { platform::set_test_clock([this] { return now; }); }
  // The installed clock holds this fixture's address, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { platform::set_test_clock({}); }

  // A live customer; its entries are written as rows, with no balance move.
  int64_t customer(const std::string& name, int64_t balance, int64_t created_at = 0, int64_t last_visit = 0,
                   const std::string& phone = "") {
    auto st = Stmt::prepare(conn(), "INSERT INTO customers (name, phone, udhaar_paise, created_at, last_visit) "
                                    "VALUES (?1, NULLIF(?2, ''), ?3, ?4, ?5)");
    st->bind(1, name).bind(2, phone).bind(3, balance).bind(4, created_at).bind(5, last_visit);
    EXPECT_TRUE(st->exec());
    // Rows are added one at a time, so the highest id is the row just inserted.
    return count("SELECT MAX(id) FROM customers");
  }
  // The kind is stored as spelled, which lets tests mix "TAKE" with "debit" and "Credit". It is
  // pasted into the SQL, so it must not hold a quote.
  void entry(int64_t customer, const std::string& kind, int64_t amount, int64_t at) {
    exec("INSERT INTO udhaar_transactions (customer_id, type, amount_paise, timestamp) VALUES (" +
         std::to_string(customer) + ", '" + kind + "', " + std::to_string(amount) + ", " + std::to_string(at) + ")");
  }
  json book(const std::string& query = "", const std::string& filter = "", const std::string& sort = "amount") {
    return test::ok_body(call("khata_book", {{"filter", {{"query", query}, {"filter", filter}, {"sort", sort}}}}));
  }
  static std::vector<std::string> names(const json& b) {
    std::vector<std::string> out;
    for (const auto& r : b["rows"]) out.push_back(r["name"]);
    return out;
  }
  // Gives the first row with this name, or null if there is none, so names should be unique within
  // a test.
  static json row(const json& b, const std::string& name) {
    for (const auto& r : b["rows"])
      if (r["name"] == name) return r;
    return nullptr;
  }
  void mark_reminded_for(int64_t id) { ASSERT_TRUE(call("mark_reminded", {{"customerId", id}}).ok); }
  int64_t now = kBookNow;
};

TEST_F(KhataBook, AnEntryNearTheLimitLeavesTheBookReadable) {
  // INT64_MAX + 700 does not fit in 64 bits, nor does the month's INT64_MAX + 5000. Both totals
  // must come back as kMaxFigure, while the small customer's own balance stays exact.
  const int64_t big = customer("Big", INT64_MAX);
  entry(big, "TAKE", INT64_MAX, now - 60'000);
  entry(big, "TAKE", 5'000, now - 60'000);
  entry(big, "GIVE", INT64_MAX, now - 60'000);
  entry(big, "GIVE", 5'000, now - 60'000);
  customer("Small", 700);
  const json b = book();
  EXPECT_EQ(b["duePaise"], ipc::kMaxFigure);
  EXPECT_EQ(b["givenMonthPaise"], ipc::kMaxFigure);
  EXPECT_EQ(row(b, "Small")["balancePaise"], 700);
}

TEST_F(KhataBook, AgesBucketsAndTheReferenceTime) {
  struct Case { const char* name; int64_t balance; int64_t age_ms; const char* bucket; bool overdue; int64_t days; };
  // Days are whole days elapsed: one millisecond short of 8 days is 7 and still FRESH, and an hour
  // short of 31 days is 30 and not yet overdue. A date in the future counts as 0 days. With a
  // balance of zero or below the bucket is SETTLED at any age.
  const std::vector<Case> cases = {
      {"fresh", 100, 8 * kDayMs - 1, "FRESH", false, 7},
      {"weeks", 100, 8 * kDayMs, "WEEKS", false, 8},
      {"almost", 100, 31 * kDayMs - 3'600'000, "WEEKS", false, 30},
      {"month", 100, 31 * kDayMs, "MONTH", true, 31},
      {"old", 100, 61 * kDayMs, "OLD", true, 61},
      {"future", 100, -kDayMs, "FRESH", false, 0},
      {"settled", 0, 40 * kDayMs, "SETTLED", false, 40},
      {"advance", -5000, 2 * kDayMs, "SETTLED", false, 2},
  };
  for (const Case& c : cases) customer(c.name, c.balance, now - c.age_ms);
  // The last payment wins over the first credit; without payments the first credit dates the debt.
  const int64_t paid = customer("paid lately", 100, now - 200 * kDayMs);
  entry(paid, "TAKE", 100, now - 90 * kDayMs);
  entry(paid, "Credit", 50, now - 3 * kDayMs);
  const int64_t credit = customer("credit only", 100, now - kDayMs);
  // The account was created a day ago, but the entry of 40 days ago dates the debt and puts it in
  // MONTH.
  entry(credit, "debit", 100, now - 40 * kDayMs);
  // With no entries and a creation time of 0, the last visit dates the debt.
  customer("visit only", 100, 0, now - 9 * kDayMs);
  customer("nothing", 100);
  mark_reminded_for(paid);

  const json b = book();
  for (const Case& c : cases) {
    const json r = row(b, c.name);
    EXPECT_EQ(r["bucket"], c.bucket) << c.name;
    EXPECT_EQ(r["overdue"], c.overdue) << c.name;
    EXPECT_EQ(r["days"], c.days) << c.name;
  }
  EXPECT_EQ(row(b, "paid lately")["bucket"], "FRESH");
  EXPECT_EQ(row(b, "paid lately")["remindedAt"], now);
  EXPECT_EQ(row(b, "credit only")["bucket"], "MONTH");
  EXPECT_EQ(row(b, "visit only")["bucket"], "WEEKS");
  EXPECT_EQ(row(b, "nothing")["bucket"], "OLD") << "all at 0: aged from the epoch";
  EXPECT_EQ(row(b, "nothing")["overdue"], true);
  EXPECT_EQ(row(b, "fresh")["remindedAt"], 0);

  // Ten customers owe 100 each: six from the table and the four added after it. Overdue are month,
  // old, credit only and nothing.
  EXPECT_EQ(b["dueCount"], 10);
  EXPECT_EQ(b["duePaise"], 1000);
  EXPECT_EQ(b["overdueCount"], 4);
  EXPECT_EQ(b["overduePaise"], 400);
  EXPECT_EQ(b["advanceCount"], 1);
  EXPECT_EQ(b["advancePaise"], 5000);
  // In paise, from FRESH to OLD: fresh, future and paid lately; weeks, almost and visit only;
  // month and credit only; old and nothing. Together they make the 1000 due.
  EXPECT_EQ(b["buckets"], json::array({300, 300, 200, 200}));
}

TEST_F(KhataBook, SearchFilterAndSortLeaveTheTotals) {
  // Ramesh and Sita owe the same, so the last visit, 10 against 30, decides their order.
  customer("Ramesh Kumar", 5000, now - 40 * kDayMs, 10, "9876512345");
  customer("Sita", 5000, now - kDayMs, 30, "9123400000");
  customer("anil", -700, now - kDayMs, 20, "9000000000");
  customer("Bala", 0, now - kDayMs, 40);
  const json all = book();
  EXPECT_EQ(names(all), (std::vector<std::string>{"Sita", "Ramesh Kumar", "Bala", "anil"}))
      << "biggest balance, then last visit";
  for (const json& b : {book("  RAMESH "), book("", "OVERDUE"), book("", "SETTLED", "name")}) {
    for (const char* key : {"duePaise", "dueCount", "overduePaise", "advancePaise", "collectedMonthPaise"})
      EXPECT_EQ(b[key], all[key]) << key;
    EXPECT_EQ(b["buckets"], all["buckets"]);
  }
  EXPECT_EQ(names(book("  RAMESH ")), (std::vector<std::string>{"Ramesh Kumar"}));
  EXPECT_EQ(names(book("12")), (std::vector<std::string>{})) << "two digits match names only";
  EXPECT_EQ(names(book("512")), (std::vector<std::string>{"Ramesh Kumar"}));
  EXPECT_EQ(names(book("", "OVERDUE")), (std::vector<std::string>{"Ramesh Kumar"}));
  // By name, case is ignored: in plain byte order "Bala" would come before "anil".
  EXPECT_EQ(names(book("", "SETTLED", "name")), (std::vector<std::string>{"anil", "Bala"}));
  EXPECT_EQ(names(book("", "DUE", "recent")), (std::vector<std::string>{"Sita", "Ramesh Kumar"}));
  EXPECT_EQ(names(book("", "MONTH")), (std::vector<std::string>{"Ramesh Kumar"}));
  EXPECT_EQ(book("", "due")["rows"].size(), 4u) << "filters match exactly";
  EXPECT_EQ(names(book("", "", "oldest")), (std::vector<std::string>{"Ramesh Kumar", "Sita", "Bala", "anil"}));
}

// The month is India's: at 00:30 on the 1st, an entry at 23:59 the night
// before is last month's, though UTC still calls both the same month.
TEST_F(KhataBook, TheMonthStartsAtLocalMidnight) {
  // The value is copied because the setenv below may invalidate the pointer from getenv. In
  // "IST-5:30" the minus sign means east of Greenwich.
  const char* tz = std::getenv("TZ");
  const std::optional<std::string> old_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  const int64_t april_1_ist = 1'711'909'800'000;  // 1 Apr 2024 00:00 in India
  now = april_1_ist + 30 * 60'000;
  const int64_t c = customer("Asha", 0, 1);
  entry(c, "TAKE", 1000, april_1_ist - 60'000);
  entry(c, "TAKE", 200, april_1_ist + 10 * 60'000);
  entry(c, "credit", 50, april_1_ist + 20 * 60'000);
  entry(c, "GIVE", 7, april_1_ist + 40 * kDayMs);  // dated ahead: counts too
  const int64_t gone = customer("Gone", 0, 1);
  entry(gone, "TAKE", 99, april_1_ist + 60'000);
  exec("UPDATE customers SET is_deleted = 1 WHERE id = " + std::to_string(gone));
  const json b = book();
  // The zone belongs to the whole process, so it is put back before the checks below.
  if (old_tz) ::setenv("TZ", old_tz->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  // The 1000 from the night before and the deleted customer's 99 are left out. The collected
  // figure is 50 + 7, so "credit" and "GIVE" both count as payments.
  EXPECT_EQ(b["givenMonthPaise"], 200);
  EXPECT_EQ(b["collectedMonthPaise"], 57);
}

TEST_F(KhataBook, RemindersAreKeptPerCustomer) {
  ASSERT_TRUE(call("mark_reminded", {{"customerId", 424242}}).ok) << "any id is recorded";
  // A second mark five seconds later must leave the later time in the table.
  now += 5000;
  ASSERT_TRUE(call("mark_reminded", {{"customerId", 424242}}).ok);
  EXPECT_EQ(text("SELECT customer_id || ' ' || at FROM customer_reminders"), "424242 " + std::to_string(now));
}

}  // namespace
}  // namespace tv
