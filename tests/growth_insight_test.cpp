/*
 * Tests the customer figures drawn from bills and loyalty rows: the list of all customers with
 * their segments, the dashboard's totals and actions, and the profile of one customer. Tests write
 * customers, bills and bill lines by SQL, then either call the insight functions directly through
 * stats, dashboard and profile, or go through the commands where filters, JSON or rights matter.
 * Ages are counted back from kNow, and months and birthdays follow the pinned Indian zone. SetUp
 * changes the zone of the whole process, so TearDown has to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "db/sqlite.h"
#include "base/text.h"
#include "growth/insight.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using test::body;
using test::error_message;
using test::ok_body;

constexpr int64_t kNow = 1'773'576'000'000;  // 15 March 2026, 12:00 UTC

// A shop whose bills are written by SQL as billing stores them, with India's
// zone pinned (the build machines have no zone files) and the clock at kNow.
class Insight : public test::CommandTest {
 protected:
  // The zone is written in POSIX form, where the sign counts hours west of UTC, so IST-5:30 lies
  // ahead of it. tzset makes the C library read the new value.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv gave. No value means TZ was
    // not set at all, which is not the same as an empty TZ.
    old_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    platform::set_test_clock([] { return kNow; });
  }
  // Clock and zone are shared by the whole process and would otherwise leak into later tests. A TZ
  // that was not set before is removed again rather than left empty.
  void TearDown() override {
    platform::set_test_clock({});
    if (old_tz_) ::setenv("TZ", old_tz_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

  // A positive udhaar is what the customer owes; tests use a negative one for an advance. Without
  // a phone the column is NULL.
  int64_t customer(const std::string& name, int64_t udhaar = 0, std::optional<std::string> phone = std::nullopt) {
    auto st = Stmt::prepare(conn(), "INSERT INTO customers (name, phone, udhaar_paise, created_at) VALUES (?1, ?2, ?3, 5)");
    EXPECT_TRUE(st && st->bind(1, name).bind(2, phone).bind(3, udhaar).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  // No customer makes it a walk-in bill. The total also fills the subtotal and the amount paid,
  // and returns are given a negative one.
  int64_t bill(std::optional<int64_t> customer_id, int64_t at, int64_t total, const std::string& kind = "sale",
               bool deleted = false) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO bills (timestamp, kind, payment_mode, subtotal_paise, total_paise, "
                            "amount_paid_paise, customer_id, is_deleted, is_synced) "
                            "VALUES (?1, ?2, 'CASH', ?3, ?3, ?3, ?4, ?5, 1)");
    EXPECT_TRUE(st && st->bind(1, at).bind(2, kind).bind(3, total).bind(4, customer_id).bind(5, deleted).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  // The price is left at 0 because the tests look at the line's total. Quantities may be
  // fractions, or negative on a return.
  void line(int64_t bill_id, const std::string& name, double qty, int64_t total) {
    auto st = Stmt::prepare(conn(), "INSERT INTO bill_items (bill_id, item_name, price_paise, qty, total_paise) "
                                    "VALUES (?1, ?2, 0, ?3, ?4)");
    EXPECT_TRUE(st && st->bind(1, bill_id).bind(2, name).bind(3, qty).bind(4, total).exec());
  }
  // A failed query is reported and gives an empty list, so the test goes on without reading a
  // missing value. The error text is read only when the expectation has failed.
  std::vector<CrmCustomer> stats(int64_t now = kNow) {
    auto rows = crm_customer_stats(conn(), now);
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? *rows : std::vector<CrmCustomer>{};
  }
  // Reads all the rows afresh at each call, so it sees what the test has changed since. A missing
  // row fails the test and gives an empty one.
  CrmCustomer row_of(int64_t id) {
    for (auto& r : stats())
      if (r.id == id) return r;
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  CrmDashboard dashboard() {
    auto d = crm_dashboard_build(conn(), kNow);
    EXPECT_TRUE(d) << d.error().message();
    return d ? *d : CrmDashboard{};
  }
  // Two kinds of nothing: a query error fails the test, while an empty result is the normal answer
  // for a customer who is deleted or unknown, and is passed on.
  std::optional<CrmProfile> profile(int64_t id, int64_t now = kNow) {
    auto p = crm_customer_profile(conn(), id, now);
    EXPECT_TRUE(p) << p.error().message();
    return p ? *p : std::nullopt;
  }

 private:
  std::optional<std::string> old_tz_;
};

// Nine customers give no VIP, ten give one and eleven give two, so the tenth is rounded up once
// there are ten customers. A top spender not seen for 61 days drops out and nobody moves up into
// the place. One millisecond less is still 60 whole days and counts.
TEST_F(Insight, VipIsTheTopTenthOfTheYearsSpendSeenWithin60Days) {
  struct Case {
    int customers;
    int64_t top_seen_ago;
    std::vector<int> vips;  // by rank, 0 the top spender
  };
  const Case cases[] = {
      {9, 5 * kDayMs, {}},
      {10, 5 * kDayMs, {0}},
      {11, 5 * kDayMs, {0, 1}},
      {11, 61 * kDayMs, {1}},
      {11, 61 * kDayMs - 1, {0, 1}},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM bills; DELETE FROM customers");
    std::vector<int64_t> by_rank;
    for (int rank = 0; rank < c.customers; ++rank) {
      by_rank.push_back(customer("C" + std::to_string(rank)));
      // Each rank spends 10,000 paise less than the one above: with eleven customers, from 110,000
      // down to 10,000.
      const int64_t spend = (c.customers - rank) * 10'000;
      bill(by_rank.back(), kNow - 100 * kDayMs, spend);  // two visits: not new
      // Sets when the customer was last seen; its 1 paisa is too little to change the ranking.
      bill(by_rank.back(), kNow - (rank == 0 ? c.top_seen_ago : 5 * kDayMs), 1);
    }
    std::vector<int> vips;
    // Turns ids back into ranks. The rows come in the order the customers were made, so the ranks
    // come out ascending and can be compared as a list.
    for (const CrmCustomer& r : stats())
      if (r.segment == CrmSegment::Vip)
        vips.push_back(static_cast<int>(std::find(by_rank.begin(), by_rank.end(), r.id) - by_rank.begin()));
    EXPECT_EQ(vips, c.vips) << c.customers << " customers, the top one seen " << c.top_seen_ago << " ms ago";
  }
}

// Walks the edges between the segments. New is measured to the millisecond from the first visit,
// while at risk and lost go by whole days since the last one: 90 days and 23 hours is still 90, at
// risk, and 91 is lost.
TEST_F(Insight, SegmentsAndFiguresOfEachCustomer) {
  // `ago` is in milliseconds before kNow, and a return carries a negative total.
  struct Visit {
    int64_t ago;
    int64_t total;
    const char* kind = "sale";
    bool deleted = false;
  };
  struct Case {
    const char* name;
    std::vector<Visit> bills;
    CrmSegment segment;
    int64_t visits, spend, days_since;
  };
  // Returns lower the spend but are no visits: 1000 less 300 leaves 700 from one visit, and the
  // last visit stays the sale of 50 days ago, not the return of 49. With no sale, days_since is
  // -1.
  const Case cases[] = {
      {"first exactly 30 days ago", {{30 * kDayMs, 500}}, CrmSegment::New, 1, 500, 30},
      {"first 30 days and 1 ms ago", {{30 * kDayMs + 1, 500}}, CrmSegment::Occasional, 1, 500, 30},
      {"2 visits, last 90 days 23 hours ago",
       {{120 * kDayMs, 100}, {91 * kDayMs - 3'600'000, 100}}, CrmSegment::AtRisk, 2, 200, 90},
      {"2 visits, last 91 days ago", {{120 * kDayMs, 100}, {91 * kDayMs, 100}}, CrmSegment::Lost, 2, 200, 91},
      {"a lone visit 45 days ago", {{45 * kDayMs, 800}}, CrmSegment::Occasional, 1, 800, 45},
      {"two recent visits", {{40 * kDayMs, 300}, {10 * kDayMs, 300}}, CrmSegment::Regular, 2, 600, 10},
      {"a return only", {{3 * kDayMs, -400, "return"}}, CrmSegment::NoVisits, 0, -400, -1},
      {"a sale less a return, deleted bills not counted",
       {{50 * kDayMs, 1000}, {49 * kDayMs, -300, "return"}, {2 * kDayMs, 9000, "sale", true}, {1 * kDayMs, -50, "return", true}},
       CrmSegment::Occasional, 1, 700, 50},
      {"no bills", {}, CrmSegment::NoVisits, 0, 0, -1},
  };
  std::vector<int64_t> ids;
  for (const Case& c : cases) {
    ids.push_back(customer(c.name));
    for (const Visit& v : c.bills) bill(ids.back(), kNow - v.ago, v.total, v.kind, v.deleted);
  }
  bill(std::nullopt, kNow - kDayMs, 5000);  // a walk-in counts for nobody
  // Marked deleted after the bill is written: the customer must drop out of the rows even with a
  // recent sale.
  const int64_t gone = customer("deleted");
  bill(gone, kNow - kDayMs, 100);
  exec("UPDATE customers SET is_deleted = 1 WHERE id = " + std::to_string(gone));

  const auto rows = stats();
  // Has to stop the test, since the loop below uses the row number as an index into cases.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Case& c = cases[i];
    const CrmCustomer& r = rows[i];
    EXPECT_EQ(r.id, ids[i]);
    EXPECT_EQ(r.segment, c.segment) << c.name;
    EXPECT_EQ(r.visits, c.visits) << c.name;
    EXPECT_EQ(r.spend_paise, c.spend) << c.name;
    EXPECT_EQ(r.days_since, c.days_since) << c.name;
    // The average is the net spend over the visits. A customer with a return only has spent -400
    // in 0 visits and gets 0, not a division by zero.
    EXPECT_EQ(r.avg_bill_paise, c.visits ? c.spend / c.visits : 0) << c.name;
  }
}

// Today is the first of the days counted: 7 days from 5 February take in the 11th but not the
// 12th, and 0 days hold nothing. A 29 February waits for the next leap year, so from 2025 it is
// found in 2028, about three years off.
TEST_F(Insight, BirthdayWithin) {
  // All three are noon UTC, so the date is the same in India.
  constexpr int64_t k28Feb2025 = 1'740'744'000'000, k28Feb2024 = 1'709'121'600'000, k5Feb2026 = 1'770'292'800'000;
  struct Case {
    const char* birthday;
    int64_t now;
    int64_t days;
    bool within;
  };
  // Month and day are read as numbers, so a missing zero or a plus sign does no harm. Anything
  // that is not two numbers making a real date is never near, however long the span. 4294967298 is
  // 2^32 + 2 and would pass for February if it were cut to 32 bits.
  const Case cases[] = {
      {"02-29", k28Feb2024, 7, true},
      {"02-29", k28Feb2025, 7, false},
      {"02-29", k28Feb2025, 365 * 4, true},
      {"02-05", k5Feb2026, 1, true},
      {"2-5", k5Feb2026, 1, true},
      {"+2-+5", k5Feb2026, 1, true},
      {"02-04", k5Feb2026, 7, false},
      {"02-11", k5Feb2026, 7, true},
      {"02-12", k5Feb2026, 7, false},
      {"02-05", k5Feb2026, 0, false},
      {"12-25-1990", k5Feb2026, 400, false},
      {"abc", k5Feb2026, 400, false},
      {"13-01", k5Feb2026, 400, false},
      {"04-31", k5Feb2026, 100'000, false},
      {"", k5Feb2026, 400, false},
      {"-05", k5Feb2026, 400, false},
      {"4294967298-05", k5Feb2026, 400, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(birthday_within(c.birthday, c.now, c.days), c.within) << c.birthday << " within " << c.days;
}

// The row adds its keys to an object the caller owns, so the caller can append more after them.
// Comparing the whole text also pins the order of the keys, null for absent points and the
// segment's written name.
TEST_F(Insight, RowKeysAreWrittenIntoTheCallersObject) {
  const CrmCustomer row{.id = 4, .name = "Meena", .visits = 2, .days_since = 3, .segment = CrmSegment::AtRisk};
  ipc::ojson o = ipc::ojson::object();
  serialize_crm_customer(row, o);
  o["extra"] = 1;
  EXPECT_EQ(ipc::write_compact(o),
            R"({"id":4,"name":"Meena","phone":"","visits":2,"spendPaise":0,"avgBillPaise":0,"firstVisit":0,)"
            R"("lastVisit":0,"daysSince":3,"segment":"at_risk","udhaarPaise":0,"points":null,"birthday":"",)"
            R"("birthdaySoon":false,"extra":1})");
}

// Points need both the programme switched on and the member still in it; birthdays need neither.
TEST_F(Insight, LoyaltyPointsAndBirthdaysOfTheRows) {
  const int64_t asha = customer("Asha"), ravi = customer("Ravi"), sita = customer("Sita");
  exec("INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (" + std::to_string(asha) + ", 'in', '03-18'), (" +
       std::to_string(ravi) + ", 'out', '03-15')");
  exec("INSERT INTO loyalty_txns (customer_id, points, at) VALUES (" + std::to_string(asha) + ", 40, 1), (" +
       std::to_string(asha) + ", -15, 2), (" + std::to_string(ravi) + ", 9, 1)");
  // Programme off: no points, the birthdays still read.
  EXPECT_EQ(row_of(asha).points, std::nullopt);
  // 18 March is three days after kNow.
  EXPECT_TRUE(row_of(asha).birthday_soon);
  EXPECT_EQ(row_of(ravi).birthday, "03-15");
  EXPECT_TRUE(row_of(ravi).birthday_soon);
  set("loyalty.enabled", "1");
  // 40 earned less 15 used.
  EXPECT_EQ(row_of(asha).points, 25);
  EXPECT_EQ(row_of(ravi).points, std::nullopt);  // left the programme
  EXPECT_EQ(row_of(sita).points, std::nullopt);
  EXPECT_EQ(row_of(sita).birthday, "");
}

// The three customers differ in spend, last visit, debt and letter case, so that each sort gives
// an order to recognise. Ramesh has no bills at all.
TEST_F(Insight, TheCustomerListFiltersSortsAndLimits) {
  const int64_t ramesh = customer("Ramesh Dirari", 0, "9876512345");
  const int64_t amit = customer("amit", 5000, "9000000001");
  const int64_t bharat = customer("Bharat", -200, "9000000002");
  bill(amit, kNow - 2 * kDayMs, 100);
  bill(bharat, kNow - kDayMs, 900);
  bill(bharat, kNow - 40 * kDayMs, 900);
  // Goes through the command rather than the function, so that reading the filter's JSON is tested
  // too.
  auto ids = [&](const ipc::json& filter) {
    std::vector<int64_t> out;
    for (const auto& r : ok_body(call("crm_customers", {{"filter", filter}}))) out.push_back(r["id"]);
    return out;
  };
  using V = std::vector<int64_t>;
  // The search text is trimmed and lower-cased before it is compared.
  EXPECT_EQ(ids({{"search", "  RAM \t"}}), V{ramesh});
  EXPECT_EQ(ids({{"search", "76512"}}), V{ramesh});
  // Case is ignored; by plain bytes the small a of amit would come last.
  EXPECT_EQ(ids({{"sort", "name"}}), (V{amit, bharat, ramesh}));
  EXPECT_EQ(ids(ipc::json::object()), (V{bharat, amit, ramesh}));  // by spend
  EXPECT_EQ(ids({{"sort", "recent"}}), (V{bharat, amit, ramesh}));
  // Debts go from the largest down, so Bharat's advance of 200 comes after Ramesh, who owes
  // nothing.
  EXPECT_EQ(ids({{"sort", "due"}}), (V{amit, ramesh, bharat}));
  EXPECT_EQ(ids({{"sort", "visits"}, {"limit", 1}}), V{bharat});
  // An advance is not udhaar, so Bharat stays out.
  EXPECT_EQ(ids({{"segment", "udhaar"}}), V{amit});
  EXPECT_EQ(ids({{"segment", "VIP"}}), V{});
  EXPECT_EQ(ids({{"segment", "new"}, {"search", "a"}}), V{amit});

  // Makes more customers than the 5000 a reply may hold, so that the cap can show. A limit of zero
  // or less means 500, one above 5000 is cut, and 4999 is kept.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5100) "
       "INSERT INTO customers (name) SELECT 'Filler ' || i FROM n");
  for (auto [limit, rows] : std::initializer_list<std::pair<int, size_t>>{{-5, 500}, {0, 500}, {10'000, 5000}, {4999, 4999}})
    EXPECT_EQ(ids({{"limit", limit}}).size(), rows) << limit;

  // A filter of the wrong type is refused with an error that names the struct.
  EXPECT_NE(error_message(call("crm_customers", {{"filter", 5}})).find("struct CrmFilter"), std::string::npos);
}

// Without customers the rates must be 0 rather than a division by zero, and the seven segments are
// still listed in their fixed order. Feedback does not depend on customers, so one unhappy answer
// shows up as an action.
TEST_F(Insight, DashboardOfAnEmptyShopHasSevenZeroSegments) {
  // To count, an answer must be low, unhandled and recent. The first row is all three, and each of
  // the others misses one.
  exec("INSERT INTO feedback (phone, asked_at, rating, answered_at, handled) VALUES "
       "('1', 0, 2, " + std::to_string(kNow - kDayMs) + ", 0), "     // counts
       "('2', 0, 3, " + std::to_string(kNow - kDayMs) + ", 1), "     // handled
       "('3', 0, 4, " + std::to_string(kNow - kDayMs) + ", 0), "     // happy
       "('4', 0, 1, " + std::to_string(kNow - 31 * kDayMs) + ", 0)");  // too old
  const Reply r = call("crm_dashboard");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json,
            R"({"customers":0,"active":0,"new30":0,"repeatRate":0,"returningRevenuePaise":0,"newRevenuePaise":0,)"
            R"("walkinRevenuePaise":0,"walkinShare":0,"segments":[{"segment":"vip","count":0,"spendPaise":0},)"
            R"({"segment":"regular","count":0,"spendPaise":0},{"segment":"new","count":0,"spendPaise":0},)"
            R"({"segment":"occasional","count":0,"spendPaise":0},{"segment":"at_risk","count":0,"spendPaise":0},)"
            R"({"segment":"lost","count":0,"spendPaise":0},{"segment":"no_visits","count":0,"spendPaise":0}],)"
            R"("actions":[{"kind":"unhappy","count":1,"valuePaise":0}],"loyaltyOn":false,"members":0})");
}

// Follows one shop as customers are added. Revenue and the walk-in share look at the last 30 days,
// and the share counts bills, not money. The repeat rate is the part of the active customers with
// more than one visit.
TEST_F(Insight, DashboardSharesRevenueAndRepeatRate) {
  const int64_t asha = customer("Asha"), meena = customer("Meena");
  bill(asha, kNow - 40 * kDayMs, 500);
  bill(asha, kNow - kDayMs, 700);
  bill(meena, kNow - 35 * kDayMs, 300);
  for (int64_t t : {100, 200, 300}) bill(std::nullopt, kNow - 2 * kDayMs, t);
  bill(std::nullopt, kNow - 31 * kDayMs, 999);  // before the period
  bill(std::nullopt, kNow - kDayMs, 999, "sale", true);
  CrmDashboard d = dashboard();
  // Three of the four bills in the period are walk-ins. Asha's 700 is returning revenue because
  // her first visit was 40 days ago. She and Meena are active and she alone has come twice, hence
  // 50.
  EXPECT_EQ(d.walkin_share, 75);
  EXPECT_EQ(d.walkin_revenue_paise, 600);
  EXPECT_EQ(d.returning_revenue_paise, 700);
  EXPECT_EQ(d.new_revenue_paise, 0);
  EXPECT_EQ(d.active, 2);
  EXPECT_EQ(d.repeat_rate, 50);

  const int64_t imran = customer("Imran");
  bill(imran, kNow - 5 * kDayMs, 900);
  // No bills, so she adds to the customers but not to the active ones.
  customer("Lost one");
  d = dashboard();
  EXPECT_EQ(d.customers, 4);
  EXPECT_EQ(d.new_revenue_paise, 900);
  // Three walk-ins among five bills.
  EXPECT_EQ(d.walkin_share, 60);
  EXPECT_EQ(d.active, 3);
  // One of three, with the fraction dropped.
  EXPECT_EQ(d.repeat_rate, 33);

  bill(imran, kNow - 5 * kDayMs, 100);  // the same first moment: new as well
  bill(imran, kNow - 3 * kDayMs, 400);
  d = dashboard();
  // Both bills at Imran's first moment are new, 900 + 100, and his later 400 joins Asha's 700 as
  // returning. He now counts as a repeat customer too, so two of three give 66, not 67.
  EXPECT_EQ(d.new_revenue_paise, 1000);
  EXPECT_EQ(d.returning_revenue_paise, 1100);
  EXPECT_EQ(d.repeat_rate, 66);
  bill(customer("Farhan"), kNow - 20 * kDayMs, 10);
  EXPECT_EQ(dashboard().repeat_rate, 50);
  bill(customer("Divya"), kNow - 90 * kDayMs - 23 * 3'600'000, 10);  // 90 days and 23 hours: still active
  bill(customer("Geeta"), kNow - 91 * kDayMs, 10);
  d = dashboard();
  // Divya is the fifth active customer and Geeta, at 91 days, is not one. Two of five have come
  // back.
  EXPECT_EQ(d.active, 5);
  EXPECT_EQ(d.repeat_rate, 40);

  // A removed customer's bills still split into first and returning.
  const int64_t gone = customer("Gone"), before = dashboard().new_revenue_paise;
  bill(gone, kNow - 4 * kDayMs, 70);
  bill(gone, kNow - 2 * kDayMs, 30);
  exec("UPDATE customers SET is_deleted = 1 WHERE id = " + std::to_string(gone));
  d = dashboard();
  // The bill of 70 was Gone's first and the 30 came after it, and this must hold once the customer
  // is removed.
  EXPECT_EQ(d.new_revenue_paise, before + 70);
  EXPECT_EQ(d.returning_revenue_paise, 1100 + 30);
}

// A return is no bill, and its amount comes off the sales of its sale's group.
TEST_F(Insight, DashboardTakesReturnsOffTheirSalesGroup) {
  const int64_t asha = customer("Asha");
  const int64_t first = bill(asha, kNow - 5 * kDayMs, 800);
  bill(asha, kNow - 3 * kDayMs, 500);
  const int64_t walkin = bill(std::nullopt, kNow - 2 * kDayMs, 400);
  // Writes the return with a negative total and then ties it to the sale it came from, which
  // decides the group it is taken off.
  auto back = [&](std::optional<int64_t> who, int64_t of, int64_t paise) {
    const int64_t r = bill(who, kNow - kDayMs, -paise, "return");
    exec("UPDATE bills SET return_of = " + std::to_string(of) + " WHERE id = " + std::to_string(r));
  };
  back(asha, first, 300);
  back(std::nullopt, walkin, 100);
  const CrmDashboard d = dashboard();
  // Asha's return is dated after both her sales but belongs to the first, so the 300 comes off the
  // new group: 800 - 300. Her 500 stays whole, and the walk-in sale becomes 400 - 100.
  EXPECT_EQ(d.new_revenue_paise, 500);
  EXPECT_EQ(d.returning_revenue_paise, 500);
  EXPECT_EQ(d.walkin_revenue_paise, 300);
  EXPECT_EQ(d.walkin_share, 33) << "one walk-in bill of three: the returns are no bills";
}

// One customer for each action, plus Advance, whose -700 must not lower the 5000 due. Actions with
// nobody in them are left out, which is why unhappy is missing.
TEST_F(Insight, DashboardActionsAndSegmentSums) {
  const int64_t risk = customer("Lata"), lost = customer("Deepak"), due = customer("Suresh", 5000);
  customer("Advance", -700);
  const int64_t fresh = customer("Neha");
  bill(risk, kNow - 80 * kDayMs, 600);
  bill(risk, kNow - 60 * kDayMs, 300);
  bill(lost, kNow - 200 * kDayMs, 1000);
  bill(fresh, kNow - 2 * kDayMs, 250);
  exec("INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (" + std::to_string(due) +
       ", 'in', '03-20'), (" + std::to_string(lost) + ", 'out', ''), (999, 'in', '')");
  const CrmDashboard d = dashboard();
  std::vector<std::tuple<std::string, int64_t, int64_t>> actions;
  for (const CrmAction& a : d.actions) actions.emplace_back(a.kind, a.count, a.value_paise);
  // Winning back is valued at the average bill, (600 + 300) / 2 = 450, not at the 900 spent.
  EXPECT_EQ(actions, (std::vector<std::tuple<std::string, int64_t, int64_t>>{
                         {"win_back", 1, 450}, {"birthdays", 1, 0}, {"udhaar", 1, 5000}, {"welcome_new", 1, 0},
                         {"lost", 1, 1000}}));
  EXPECT_EQ(d.members, 2);  // a member row of a customer that is gone still counts
  // The place in the dashboard's own order, where at risk is the fifth.
  EXPECT_EQ(d.segments[4].segment, CrmSegment::AtRisk);
  EXPECT_EQ(d.segments[4].spend_paise, 900);
  // Suresh and Advance, who have no bills.
  EXPECT_EQ(d.segments[6].count, 2);
  EXPECT_EQ(d.new30, 1);
}

// One customer with a referrer, referrals, sales and a return, so that each part of the profile
// has something to leave out.
TEST_F(Insight, ProfileOfOneCustomer) {
  const int64_t referrer = customer("Asha Verma");
  const int64_t ravi = customer("Ravi");
  exec("UPDATE customers SET address = 'MG Road', created_at = 77, referred_by = " + std::to_string(referrer) +
       " WHERE id = " + std::to_string(ravi));
  // Removed after being linked: the name must still be shown, just as it is stored.
  exec("UPDATE customers SET is_deleted = 1, name = 'Asha Verma (Deleted)' WHERE id = " + std::to_string(referrer));
  for (const char* name : {"Kiran", "Manoj", "Pooja"}) {
    const int64_t id = customer(name);
    exec("UPDATE customers SET referred_by = " + std::to_string(ravi) + " WHERE id = " + std::to_string(id));
  }
  // Leaves Kiran and Manoj as the two referrals that count.
  exec("UPDATE customers SET is_deleted = 1 WHERE name = 'Pooja'");

  // Ten sale bills, one a day from 1 January, and a later return.
  std::vector<int64_t> sales;
  constexpr int64_t k1Jan2026 = 1'767'225'600'000;
  // The totals run from 1000 to 1009, which add up to 10,045, and the bills lie a day apart.
  for (int i = 0; i < 10; ++i) sales.push_back(bill(ravi, k1Jan2026 + i * kDayMs + 3'600'000, 1000 + i));
  line(sales[0], "Atta 5kg", 1, 300);
  line(sales[1], "ATTA 5KG", 2.5, 600);
  line(sales[1], "\u00C9clair", 1, 50);
  line(sales[2], "\u00E9clair", 1, 40);
  line(sales[2], "Sugar", 1, 100);
  const int64_t back = bill(ravi, kNow - kDayMs, -600, "return");
  // Neither the quantity nor the amount of the return may come off the item's figures.
  line(back, "Atta 5kg", -2, -600);

  const auto p = profile(ravi);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->customer.visits, 10);
  EXPECT_EQ(p->address, "MG Road");
  EXPECT_EQ(p->created_at, 77);
  EXPECT_EQ(p->visit_gap_days, 1);
  ASSERT_EQ(p->top_items.size(), 4u);
  // The two spellings merge, and the test does not say which one is shown. The sums are 1 + 2.5 in
  // quantity and 300 + 600 in spend.
  EXPECT_EQ(to_lower(p->top_items[0].name), "atta 5kg");
  EXPECT_DOUBLE_EQ(p->top_items[0].qty, 3.5);
  EXPECT_EQ(p->top_items[0].spend_paise, 900);
  EXPECT_EQ(p->top_items[1].name, "Sugar");
  EXPECT_EQ(p->top_items[2].spend_paise, 50);  // the accented names stay apart
  EXPECT_EQ(p->top_items[3].spend_paise, 40);

  std::vector<std::string> labels;
  for (const CrmMonth& m : p->months) labels.push_back(m.month);
  // Six months ending with the current one, oldest first, those without bills included.
  EXPECT_EQ(labels, (std::vector<std::string>{"2025-10", "2025-11", "2025-12", "2026-01", "2026-02", "2026-03"}));
  EXPECT_EQ(p->months[3].visits, 10);
  EXPECT_EQ(p->months[3].spend_paise, 10'045);
  EXPECT_EQ(p->months[5].visits, 0);  // the return counts in no month

  // The newest eight of the ten sales, so the last is the third one made, with its two lines. The
  // return is newer than all of them but is not listed.
  ASSERT_EQ(p->recent_bills.size(), 8u);
  EXPECT_EQ(p->recent_bills[0].id, sales[9]);
  EXPECT_EQ(p->recent_bills[7].id, sales[2]);
  EXPECT_EQ(p->recent_bills[7].items, 2);
  EXPECT_EQ(p->recent_bills[7].payment_mode, "CASH");

  EXPECT_EQ(p->referred_by_id, referrer);
  EXPECT_EQ(p->referred_by_name, "Asha Verma (Deleted)");
  EXPECT_EQ(p->referrals, 2);
  EXPECT_EQ(p->stamps, std::nullopt);
  EXPECT_FALSE(p->member);

  EXPECT_EQ(profile(referrer), std::nullopt);  // deleted
  // Through the command an unknown customer is an answer of null, not an error.
  EXPECT_EQ(body(call("crm_profile", {{"id", 4242}})), nullptr);
}

// The two bills lie on either side of midnight in India, but both fall on 31 March in UTC. If
// months were cut by UTC, the 700 would land in March and the list would end there.
TEST_F(Insight, ProfileMonthsFollowTheLocalDateOfTheBills) {
  constexpr int64_t k1Apr0100Ist = 1'774'985'400'000;  // still 31 March in UTC
  const int64_t ravi = customer("Ravi");
  bill(ravi, 1'774'983'600'000, 700);  // 1 April, 00:30 in India
  bill(ravi, 1'774'980'000'000, 300);  // 31 March, 23:30 in India
  const auto p = profile(ravi, k1Apr0100Ist);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->months.size(), 6u);
  EXPECT_EQ(p->months[0].month, "2025-11");
  EXPECT_EQ(p->months[5].month, "2026-04");
  EXPECT_EQ(p->months[5].spend_paise, 700);
  EXPECT_EQ(p->months[4].spend_paise, 300);
}

// The gap is the time from first to last visit over the number of gaps: days 0, 3 and 10 give 10 /
// 2 = 5. A customer with no visit gets 0, empty lists and six months of zeros.
TEST_F(Insight, ProfileVisitGap) {
  constexpr int64_t k1Jan2026 = 1'767'225'600'000;
  const int64_t two = customer("Two"), three = customer("Three"), none = customer("None");
  bill(two, k1Jan2026, 100);
  bill(two, k1Jan2026 + 30 * kDayMs, 100);
  for (int64_t d : {0, 3, 10}) bill(three, k1Jan2026 + d * kDayMs, 100);
  EXPECT_EQ(profile(two)->visit_gap_days, 30);
  EXPECT_EQ(profile(three)->visit_gap_days, 5);
  const auto p = profile(none);
  EXPECT_EQ(p->visit_gap_days, 0);
  EXPECT_TRUE(p->top_items.empty());
  EXPECT_TRUE(p->recent_bills.empty());
  for (const CrmMonth& m : p->months) EXPECT_EQ(m.visits + m.spend_paise, 0) << m.month;
}

// With the programme off the card still says the customer is a member, but tier and points stay
// empty.
TEST_F(Insight, ProfileLoyaltyCard) {
  const int64_t ravi = customer("Ravi");
  const std::string id = std::to_string(ravi);
  exec("INSERT INTO loyalty_members (customer_id, status) VALUES (" + id + ", 'in')");
  exec("INSERT INTO loyalty_tiers (name, min_spend_paise) VALUES ('Silver', 0), ('Gold', 100000)");
  // The old entry of 900,000 lies 400 days back, so it is outside the year that sets the tier. The
  // 150,000 in the year is enough for Gold by itself.
  exec("INSERT INTO loyalty_txns (customer_id, points, at, spend_paise) VALUES (" + id + ", 120, " +
       std::to_string(kNow - kDayMs) + ", 150000), (" + id + ", -50, " + std::to_string(kNow) + ", 0), (" + id +
       ", 30, " + std::to_string(kNow - 400 * kDayMs) + ", 900000)");

  auto p = profile(ravi);
  EXPECT_FALSE(p->loyalty_on);
  EXPECT_TRUE(p->member);
  EXPECT_EQ(p->tier, "");
  EXPECT_EQ(p->lifetime_points, 0);
  EXPECT_EQ(p->customer.points, std::nullopt);

  set("loyalty.enabled", "1");
  p = profile(ravi);
  EXPECT_TRUE(p->loyalty_on);
  EXPECT_EQ(p->tier, "Gold");  // the spend of the last 365 days
  // Lifetime adds what was earned at any age, 120 + 30, while the balance also takes off the 50
  // used.
  EXPECT_EQ(p->lifetime_points, 150);
  EXPECT_EQ(p->customer.points, 100);
}

// Stamps are the sales since the card started that reach its minimum, left over after the full
// cards: 23 on a card of 10 leave 3. A small bill, an old one, a deleted one and a return add
// nothing.
TEST_F(Insight, ProfileStampCard) {
  const int64_t ravi = customer("Ravi");
  for (int i = 0; i < 23; ++i) bill(ravi, kNow - (i + 1) * kDayMs, 500);
  bill(ravi, kNow - kDayMs, 499);  // below the card's minimum
  bill(ravi, kNow - 100 * kDayMs, 500);  // before the card started
  bill(ravi, kNow - kDayMs, 500, "sale", true);
  bill(ravi, kNow - kDayMs, -500, "return");
  // For stamps, `days` is the number of stamps on a card. The minimum is 500 and the bills are
  // exactly that, so it is inclusive.
  exec("INSERT INTO automations (kind, enabled, days, min_bill_paise, started_at) VALUES ('stamps', 1, 10, 500, " +
       std::to_string(kNow - 50 * kDayMs) + ")");
  EXPECT_EQ(profile(ravi)->stamps, (std::pair<int64_t, int64_t>{3, 10}));
  // On a card of one stamp each visit fills it, so nothing is ever left over.
  exec("UPDATE automations SET days = 1");
  EXPECT_EQ(profile(ravi)->stamps, (std::pair<int64_t, int64_t>{0, 1}));
  exec("UPDATE automations SET enabled = 0");
  EXPECT_EQ(profile(ravi)->stamps, std::nullopt);
}

// Customer 1 does not exist, yet the answer is the refusal and not null: the right is checked
// before anything is looked up.
TEST_F(Insight, ACashierIsRefusedAllThree) {
  act_as(perms_preset_cashier());
  const std::pair<const char*, ipc::json> calls[] = {
      {"crm_customers", {{"filter", ipc::json::object()}}}, {"crm_dashboard", ipc::json::object()}, {"crm_profile", {{"id", 1}}}};
  for (const auto& [name, args] : calls)
    EXPECT_EQ(error_message(call(name, args)), "not allowed for you: reports. Ask the owner") << name;
}

}  // namespace
}  // namespace tv
