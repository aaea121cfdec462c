// The customer insight at a busy shop's size, 20,000 customers with 200,000
// bills: the growth screens' customer list as they ask for it, and the
// customer dashboard, both through the command table, against the bare
// grouping of the bills that each one reads.
#include "bench.h"

#include <random>
#include <string>
#include <vector>

#include "db/mod.h"
#include "counter.h"
#include "pc/vault.h"
#include "platform/clock.h"

namespace {

using tvbench::Shop;

using tvbench::Counter;
using tvbench::run_sql;

constexpr int kCustomers = 20'000;
constexpr int kBills = 200'000;
constexpr int64_t kDay = 86'400'000;

const std::vector<std::string> kFirst = {"Asha",  "Ravi",  "Meena", "Imran", "Sunita", "Vikram", "Pooja",
                                         "Arjun", "Kavita", "Sameer", "Neha", "Farhan", "Divya", "Manoj"};
const std::vector<std::string> kLast = {"Verma", "Sharma", "Patil", "Khan", "Rao", "Nair", "Iyer", "Das", "Jain"};

// Customers, a third of them loyalty members with points, and bills over
// the last 400 days: one in ten a walk-in, one in thirty a return.
void seed(Shop& s, int64_t now) {
  std::mt19937 rng(37);
  if (!tv::exec_batch(s.conn, "BEGIN")) bench::fail("begin");
  auto cust = tv::Stmt::prepare(s.conn, "INSERT INTO customers (name, phone, udhaar_paise, created_at) "
                                        "VALUES (?1, ?2, ?3, ?4)");
  auto member = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (?1, 'in', ?2)");
  auto points = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_txns (customer_id, points, at) VALUES (?1, ?2, ?3)");
  for (int i = 1; i <= kCustomers; ++i) {
    if (!cust->reset()) bench::fail("reset");
    cust->bind(1, kFirst[rng() % kFirst.size()] + " " + kLast[rng() % kLast.size()] + " " + std::to_string(i));
    cust->bind(2, std::to_string(9'000'000'000LL + i * 37)).bind(3, int64_t(rng() % 5 == 0 ? rng() % 90'000 : 0));
    cust->bind(4, now - int64_t(rng() % 400) * kDay);
    if (!cust->exec()) bench::fail("customer");
    if (i % 3 != 0) continue;
    char birthday[8];
    std::snprintf(birthday, sizeof birthday, "%02d-%02d", int(1 + rng() % 12), int(1 + rng() % 28));
    if (!member->reset() || !member->bind(1, int64_t(i)).bind(2, birthday).exec()) bench::fail("member");
    if (!points->reset() || !points->bind(1, int64_t(i)).bind(2, int64_t(rng() % 500)).bind(3, now).exec())
      bench::fail("points");
  }
  auto bill = tv::Stmt::prepare(s.conn, "INSERT INTO bills (timestamp, kind, payment_mode, subtotal_paise, total_paise, "
                                        "customer_id) VALUES (?1, ?2, 'CASH', ?3, ?3, ?4)");
  for (int i = 0; i < kBills; ++i) {
    if (!bill->reset()) bench::fail("reset");
    const bool ret = rng() % 30 == 0;
    const int64_t total = int64_t(1'000 + rng() % 400'000);
    bill->bind(1, now - int64_t(rng() % (400 * kDay))).bind(2, ret ? "return" : "sale").bind(3, ret ? -total : total);
    if (rng() % 10 == 0) bill->bind_null(4);
    else bill->bind(4, int64_t(1 + rng() % kCustomers));
    if (!bill->exec()) bench::fail("bill");
  }
  if (!tv::exec_batch(s.conn, "COMMIT")) bench::fail("commit");
}

// The sales grouped by customer: the floor under every insight call.
bool grouped_sales(sqlite3* conn) {
  auto st = tv::Stmt::prepare(conn, "SELECT customer_id, COUNT(*), SUM(total_paise), MIN(timestamp), MAX(timestamp) "
                                    "FROM bills WHERE is_deleted = 0 AND kind = 'sale' AND customer_id IS NOT NULL "
                                    "GROUP BY customer_id");
  return st && run_sql(*st);
}

// What the growth screens send: the list, a referrer lookup by name, a
// campaign audience, and segment and search filters.
const std::vector<nlohmann::json> kFilters = {
    {{"limit", 500}},
    {{"search", "asha"}, {"sort", "name"}, {"limit", 6}},
    {{"sort", "spend"}, {"limit", 5000}},
    {{"segment", "at_risk"}, {"limit", 500}},
    {{"segment", "birthday"}, {"sort", "recent"}},
    {{"segment", "udhaar"}, {"sort", "due"}},
    {{"search", "90000012"}},
    {{"segment", "vip"}, {"sort", "visits"}},
};

}  // namespace

BENCH_FIGURE(crm_customers) {
  Shop s{"growth"};
  seed(s, tv::platform::now_ms());
  Counter c(s.open());
  const auto list = bench::time_calls("crm_customers was refused", 80, [&](size_t i) {
    return c.call("crm_customers", {{"filter", kFilters[i % kFilters.size()]}});
  });
  const auto floor = bench::time_calls("the grouping failed", 80, [&](size_t) { return grouped_sales(s.conn); });
  bench::report("crm customer list, 20000 customers / 200000 bills", list, "sales grouped by customer", floor,
                "p99 < 300 ms");
}

BENCH_FIGURE(crm_dashboard) {
  Shop s{"growth"};
  seed(s, tv::platform::now_ms());
  Counter c(s.open());
  const auto dash = bench::time_calls("crm_dashboard was refused", 80, [&](size_t) {
    return c.call("crm_dashboard", nlohmann::json::object());
  });
  const auto floor = bench::time_calls("the grouping failed", 80, [&](size_t) { return grouped_sales(s.conn); });
  bench::report("crm dashboard, 20000 customers / 200000 bills", dash, "sales grouped by customer", floor,
                "p99 < 300 ms");
}
