// The khata at a busy shop's size, 20,000 customers with 200,000 entries:
// the khata book as the customers screen asks for it on each keystroke, and
// the counter's customer search, both through the command table, against
// the bare SQL each one reads.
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
namespace tv_khata_bench {

namespace {

using tvbench::Shop;

constexpr int kCustomers = 20'000;
constexpr int kEntries = 200'000;
// A fixed moment rather than the clock, so the dates the seeds write are the same on each run.
constexpr int64_t kNow = 1'712'000'000'000;
constexpr int64_t kDay = 86'400'000;

// 14 first names by 9 last names give 126 pairs, so among 20,000 customers a pair repeats about
// 159 times. The number that seed puts after the name is what keeps names distinct.
const std::vector<std::string> kFirst = {"Asha",  "Ravi",  "Meena", "Imran", "Sunita", "Vikram", "Pooja",
                                         "Arjun", "Kavita", "Sameer", "Neha", "Farhan", "Divya", "Manoj"};
const std::vector<std::string> kLast = {"Verma", "Sharma", "Patil", "Khan", "Rao", "Nair", "Iyer", "Das", "Jain"};

// Customers with entries spread over the last year, one transaction; each
// balance is what its entries add up to.
void seed(Shop& s, int customers = kCustomers) {
  // A fixed seed, so the draws repeat from run to run and two runs time the same shop.
  std::mt19937 rng(23);
  // The transaction stays open across both loops and is closed by the COMMIT at the end of the
  // balances batch. Without it each insert would commit on its own.
  if (!tv::exec_batch(s.conn, "BEGIN")) bench::fail("begin");
  auto cust = tv::Stmt::prepare(s.conn, "INSERT INTO customers (name, phone, created_at, last_visit) VALUES (?1, ?2, ?3, ?4)");
  for (int i = 0; i < customers; ++i) {
    // SQLite refuses new bindings on a statement that has run and not been reset, so each turn
    // resets before it binds.
    if (!cust->reset()) bench::fail("reset");
    const int64_t made = kNow - int64_t(rng() % 400) * kDay;
    cust->bind(1, kFirst[rng() % kFirst.size()] + " " + kLast[rng() % kLast.size()] + " " + std::to_string(i));
    // The phones keep ten digits and never repeat: customer 0 has 9000000000 and customer 19,999
    // has 9000739963. All of them begin with 900, so the query "900" fits every phone, while
    // "9000001" begins only the 27 phones of i = 28 to 54.
    cust->bind(2, std::to_string(9'000'000'000LL + i * 37)).bind(3, made).bind(4, made + int64_t(rng() % 30) * kDay);
    if (!cust->exec()) bench::fail("customer");
  }
  auto entry = tv::Stmt::prepare(s.conn, "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, note) "
                                         "VALUES (?1, ?2, ?3, ?4, '')");
  for (int i = 0; i < kEntries; ++i) {
    if (!entry->reset()) bench::fail("reset");
    // About two entries in three are TAKE, which adds to the balance below, and the rest are GIVE,
    // which takes away, so balances lean above zero.
    const bool take = rng() % 3 != 0;
    // Customers are picked by id from 1 to customers, which relies on the inserts above having
    // been numbered from 1 without gaps.
    entry->bind(1, int64_t(1 + rng() % customers)).bind(2, int64_t(100 + rng() % 500'000));
    entry->bind(3, take ? "TAKE" : "GIVE").bind(4, kNow - int64_t(rng() % (365 * kDay)));
    if (!entry->exec()) bench::fail("entry");
  }
  // TAKE 50,000 and GIVE 20,000 leave 30,000 paise. COALESCE gives 0 to a customer whom no entry
  // fell on, where SUM alone would give NULL.
  if (!tv::exec_batch(s.conn, "UPDATE customers SET udhaar_paise = (SELECT COALESCE(SUM(CASE type WHEN 'TAKE' THEN "
                              "amount_paise ELSE -amount_paise END), 0) FROM udhaar_transactions WHERE customer_id = "
                              "customers.id); COMMIT"))
    bench::fail("balances");
}

using tvbench::Counter;
using tvbench::run_sql;

// What the customers screen types into its search, and its filters and sorts.
const std::vector<std::string> kQueries = {"", "a", "as", "asha", "ravi s", "900", "9000001", "khan", "x", ""};
// Ten queries, six filters and four sorts each turn at their own pace, so a mix comes round again
// after 60 calls, and 300 calls go through those 60 five times. Call 7, for one, asks for "khan",
// DUE, by recent.
const std::vector<std::string> kFilters = {"", "DUE", "OVERDUE", "", "SETTLED", "OLD"};
const std::vector<std::string> kSorts = {"amount", "name", "oldest", "recent"};

}  // namespace

BENCH_FIGURE(khata_book) {
  Shop s{"khata"};
  seed(s);
  Counter c(s.open());  // the first connection runs the floor
  const auto book = bench::time_calls("khata_book was refused", 300, [&](size_t i) {
    return c.call("khata_book", {{"filter", {{"query", kQueries[i % kQueries.size()]},
                                             {"filter", kFilters[i % kFilters.size()]},
                                             {"sort", kSorts[i % kSorts.size()]}}}});
  });
  // The floor is the same on every call, with no search, filter or sort. It prepares its statement
  // each time, so that cost is part of the figure.
  const auto floor = bench::time_calls("the book's query failed", 300, [&](size_t) {
    auto st = tv::Stmt::prepare(s.conn, "SELECT c.id, c.udhaar_paise, (SELECT MAX(t.timestamp) FROM udhaar_transactions t "
                                        "WHERE t.customer_id = c.id) FROM customers c WHERE c.is_deleted = 0");
    return st && run_sql(*st);
  });
  // The counts in the label are typed by hand and have to follow kCustomers and kEntries if those
  // change.
  bench::report("khata book, 20000 customers / 200000 entries", book, "one correlated read per customer", floor,
                "p99 < 100 ms");
}

// Shared by the two search figures. Only the customers grow: the entries stay at 200,000, so a
// customer has about 10 of them at 20,000 customers and about 2 at 100,000.
void search_figure(int customers) {
  Shop s{"khata"};
  seed(s, customers);
  Counter c(s.open());  // the first connection runs the floor
  const auto search = bench::time_calls("search_customers was refused", 2000, [&](size_t i) {
    return c.call("search_customers", {{"query", kQueries[i % kQueries.size()]}});
  });
  // The mix above can hide one slow query among quick ones, so each is timed again by itself. The
  // empty query is in the list twice and so prints two lines.
  for (const auto& q : kQueries) {
    const auto one = bench::time_calls("search_customers was refused", 100,
                                       [&](size_t) { return c.call("search_customers", {{"query", q}}); });
    std::printf("  %-10s p50 %.0f us, p99 %.0f us\n", ("\"" + q + "\"").c_str(), one.p50, one.p99);
  }
  const auto floor = bench::time_calls("the scan failed", 2000, [&](size_t i) {
    // The leading % rules out a search by index, so the cost depends on how soon eight names
    // match. An empty query stops after eight rows, while "x", which is in none of the names,
    // reads the whole table.
    auto st = tv::Stmt::prepare(s.conn, "SELECT id FROM customers WHERE name LIKE ?1 LIMIT 8");
    return st && run_sql(st->bind(1, "%" + kQueries[i % kQueries.size()] + "%"));
  });
  bench::report("customer search, " + std::to_string(customers) + " customers", search,
                "unordered name LIKE, 8 rows", floor, "p99 <= 2 ms");
}

BENCH_FIGURE(search_customers) { search_figure(kCustomers); }
BENCH_FIGURE(search_customers_100k) { search_figure(100'000); }

// One customer with 20,000 entries beside one with 20: a payment taken and
// the khata screen opened cost the same for both.
BENCH_FIGURE(khata_payment_20k) {
  Shop s{"khata"};
  std::mt19937 rng(29);
  if (!tv::exec_batch(s.conn, "BEGIN; INSERT INTO customers (id, name, phone) VALUES (1, 'Long', '9000000001'), "
                              "(2, 'Short', '9000000002')"))
    bench::fail("customers");
  // Both customers' entries go through this one statement: the first 20,000 turns write customer
  // 1's and the last 20 write customer 2's.
  auto entry = tv::Stmt::prepare(s.conn, "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, "
                                         "note) VALUES (?1, ?2, ?3, ?4, '')");
  for (int i = 0; i < 20'020; ++i) {
    if (!entry->reset()) bench::fail("reset");
    entry->bind(1, int64_t(i < 20'000 ? 1 : 2)).bind(2, int64_t(100 + rng() % 50'000));
    // kDay / 60 is 24 minutes, so customer 1 gets 60 entries a day over some 333 days, in rising
    // order, the last about 67 days before kNow. The remainder starts customer 2 at the same first
    // moment.
    entry->bind(3, rng() % 3 ? "TAKE" : "GIVE").bind(4, kNow - 400 * kDay + int64_t(i % 20'000) * (kDay / 60));
    if (!entry->exec()) bench::fail("entry");
  }
  if (!tv::exec_batch(s.conn, "UPDATE customers SET udhaar_paise = (SELECT COALESCE(SUM(CASE type WHEN 'TAKE' THEN "
                              "amount_paise ELSE -amount_paise END), 0) FROM udhaar_transactions WHERE customer_id = "
                              "customers.id); COMMIT"))
    bench::fail("balances");
  Counter c(s.open());
  // Each run sends 300 payments of 100 paise, so the 20 and 20,000 in the labels are the entries
  // seeded, before the payments.
  auto pay = [&](int64_t customer) {
    return bench::time_calls("add_ledger_entry was refused", 300, [&](size_t) {
      return c.call("add_ledger_entry", {{"entry", {{"customerId", customer}, {"kind", "GIVE"}, {"amountPaise", 100},
                                                    {"note", ""}}}});
    });
  };
  auto view = [&](int64_t customer) {
    return bench::time_calls("customer_ledger was refused", 300,
                             [&](size_t) { return c.call("customer_ledger", {{"id", customer}}); });
  };
  // The short history is timed first, then the long one, on the same connection. The screens are
  // read after both, so they are timed on khatas that have already taken the payments.
  const auto short_pay = pay(2), long_pay = pay(1);
  bench::report("khata payment, 20000 entries", long_pay, "the same payment, 20 entries", short_pay,
                "flat in the customer's history");
  const auto short_view = view(2), long_view = view(1);
  bench::report("khata screen, 20000 entries", long_view, "the same screen, 20 entries", short_view,
                "flat in the customer's history");
  // A payment dated 30 days before the newest entry works out again the
  // figures of the ~1,800 entries after it.
  const int64_t newest = kNow - 400 * kDay + 19'999 * (kDay / 60);
  // Thirty days at 60 entries a day is 1,800, so the date falls on the entry of i = 18,199 and
  // 1,800 seeded entries come after it. Every one of the 50 calls uses that same date.
  const auto back_dated = bench::time_calls("add_ledger_entry was refused", 50, [&](size_t) {
    return c.call("add_ledger_entry", {{"entry", {{"customerId", 1}, {"kind", "GIVE"}, {"amountPaise", 100},
                                                  {"note", ""}, {"timestamp", newest - 30 * kDay}}}});
  });
  // Set against the long customer's own payments, not the short one's, so the ratio shows the
  // price of the earlier date alone.
  bench::report("back-dated payment, 20000 entries", back_dated, "the payment dated now", long_pay,
                "costs what the entries after it cost");
}

}  // namespace tv_khata_bench
