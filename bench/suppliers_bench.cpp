// The supplier list as the suppliers screen asks for it at each pause in
// typing: 500 suppliers with 40 bills and 40 payments each, every row's
// ledger worked out afresh, through the command table, beside the bare SQL
// that reads the same rows.
#include "bench.h"

#include <random>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "pc/vault.h"
#include "db/mod.h"
#include "counter.h"
#include "shell/headless.h"
#include "users/users.h"

// Its own names: the figures' files compile together in batches.
namespace tv_suppliers_bench {

namespace {

using tvbench::Shop;

constexpr int kSuppliers = 500;
constexpr int kPerSupplier = 40;
// The clock is fixed, so the seeded dates do not drift with the day of the run.
constexpr int64_t kNow = 1'736'500'000'000;
constexpr int64_t kDay = 86'400'000;

const std::vector<std::string> kFirms = {"Gupta", "Shah", "Mehta", "Agarwal", "Patel", "Reddy", "Iyer", "Khan"};
const std::vector<std::string> kKinds = {"Traders", "Wholesale", "Distributors", "& Sons", "Agencies"};

void seed(Shop& s) {
  // The fixed seed gives the same run of draws each time. Names, amounts and dates share the one
  // generator, so an added or removed draw shifts the values of all rows after it.
  std::mt19937 rng(46);
  // One transaction holds all 40,500 inserts: 500 suppliers, 20,000 bills and 20,000 payments.
  // Without it each insert would commit by itself.
  if (!tv::exec_batch(s.conn, "BEGIN")) bench::fail("begin");
  auto sup = tv::Stmt::prepare(s.conn, "INSERT INTO suppliers (name, phone, credit_days, opening_paise, created_at) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5)");
  auto bill = tv::Stmt::prepare(s.conn, "INSERT INTO purchases (supplier_id, type, bill_number, bill_date, due_date, "
                                        "total_paise, stock_applied) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)");
  auto pay = tv::Stmt::prepare(s.conn, "INSERT INTO supplier_payments (supplier_id, purchase_id, amount_paise, mode, "
                                       "payment_date) VALUES (?1, ?2, ?3, 'UPI', ?4)");
  if (!sup || !bill || !pay) bench::fail("prepare");
  // Counts the bills inserted so far and stands in for their row ids, which holds only while
  // purchases is empty at the start and its ids run from 1.
  int64_t bill_id = 0;
  for (int i = 0; i < kSuppliers; ++i) {
    if (!sup->reset()) bench::fail("reset");
    sup->bind(1, kFirms[rng() % kFirms.size()] + " " + kKinds[rng() % kKinds.size()] + " " + std::to_string(i));
    // Phones go up by 13: supplier 0 has 9800000000, supplier 1 has 9800000013, the last
    // 9800006487. The query "98000001" therefore occurs in just eight of them, suppliers 8 to 15,
    // while "980" occurs in them all. Credit days come out as 0, 15, 30 or 45.
    sup->bind(2, std::to_string(9'800'000'000LL + i * 13)).bind(3, int64_t(rng() % 4 * 15));
    // The creation date lies before every bill, since bills go back 364 days at most.
    sup->bind(4, int64_t(rng() % 3 == 0 ? 50'000 : 0)).bind(5, kNow - 400 * kDay);
    if (!sup->exec()) bench::fail("supplier");
    // Read before the bills go in, because each later insert on this connection replaces the last
    // row id.
    const int64_t sid = sqlite3_last_insert_rowid(s.conn);
    for (int b = 0; b < kPerSupplier; ++b) {
      const int64_t date = kNow - int64_t(rng() % 365) * kDay;
      if (!bill->reset()) bench::fail("reset");
      // Bills 9, 19, 29 and 39 are returns, four in each supplier's forty. Bill numbers B0 to B39
      // repeat from supplier to supplier.
      bill->bind(1, sid).bind(2, b % 10 == 9 ? "RETURN" : "PURCHASE").bind(3, "B" + std::to_string(b));
      bill->bind(4, date).bind(5, date + 30 * kDay).bind(6, int64_t(10'000 + rng() % 500'000));
      if (!bill->exec()) bench::fail("bill");
      ++bill_id;
      if (!pay->reset()) bench::fail("reset");
      // A payment falls 0 to 39 days after its bill, and its amount is drawn apart from the bill's
      // total, so it may be smaller or larger.
      pay->bind(1, sid).bind(3, int64_t(5'000 + rng() % 200'000)).bind(4, date + int64_t(rng() % 40) * kDay);
      // About half the payments name the bill just inserted. The others bind null outright,
      // because SQLite keeps bindings through a reset and the previous payment's bill id could
      // otherwise carry over.
      if (rng() % 2) pay->bind(2, bill_id);
      else pay->bind_null(2);
      if (!pay->exec()) bench::fail("payment");
    }
  }
  if (!tv::exec_batch(s.conn, "COMMIT")) bench::fail("commit");
}

using tvbench::Counter;
using tvbench::run_sql;

// What the screen types into its search.
const std::vector<std::string> kQueries = {"", "g", "gu", "gupta", "shah w", "980", "98000001", "sons", "x", ""};

}  // namespace

BENCH_FIGURE(list_suppliers) {
  Shop s{"suppliers"};
  seed(s);
  Counter c(s.open());
  const auto list = bench::time_calls("list_suppliers was refused", 200, [&](size_t i) {
    // Ten queries over 200 calls, so each place in the list is timed 20 times.
    return c.call("list_suppliers", {{"query", kQueries[i % kQueries.size()]}});
  });
  // Both statements are prepared inside the timed call, so the floor includes preparing them; it
  // does no grouping or ledger arithmetic.
  const auto floor = bench::time_calls("the rows' read failed", 200, [&](size_t) {
    auto bills = tv::Stmt::prepare(s.conn, "SELECT supplier_id, type, bill_date, due_date, total_paise FROM purchases "
                                           "WHERE is_deleted = 0");
    auto pays = tv::Stmt::prepare(s.conn, "SELECT supplier_id, purchase_id, amount_paise FROM supplier_payments "
                                          "WHERE is_deleted = 0");
    return bills && pays && run_sql(*bills) && run_sql(*pays);
  });
  bench::report("supplier list, 500 suppliers / 40 bills and payments each", list,
                "one scan of every bill and payment", floor, "p99 < 100 ms");
}

}  // namespace tv_suppliers_bench
