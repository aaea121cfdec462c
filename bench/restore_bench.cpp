// The first download: `restore_apply` holds the database lock for a whole
// page of 300 bill documents of 5 lines, into a shop of 50,000 bills,
// beside the bare SQL of the same rows in one transaction; and
// `restore_finish`, which re-chains every bill and works out the stock of
// 5,000 items from them, after 50,000 bills of 5 lines, beside reading and
// checking that chain.
#include "bench.h"

#include <random>
#include <string>

#include "billing/chain.h"
#include "cloud_pages.h"
#include "counter.h"
#include "db/sqlite.h"

// Its own names: the figures' files compile together in batches.
namespace tv_restore_bench {

namespace {

using nlohmann::json;
using tvbench::Counter;
using tvbench::Shop;

constexpr int kItems = 5'000;
constexpr int kCustomers = 5'000;
constexpr int kBills = 50'000;
constexpr int kPages = 15;

std::string numbers(int upto) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(upto) + ") ";
}

// Items, customers and 50,000 restored bills of 5 lines; a restore running
// for the linked account.
void seed(Shop& s) {
  const std::string sql =
      "BEGIN;" + numbers(kItems) +
      "INSERT INTO items (id, cloud_id, name, unit, price_paise, stock, track_stock, is_synced) SELECT i, "
      "'item_P1_' || i, 'Item ' || i, 'Pcs', 1000 + i, 100000, 1, 1 FROM n;" +
      numbers(kCustomers) +
      "INSERT INTO customers (id, cloud_id, name, phone, is_synced) SELECT i, 'customer_P1_' || i, 'Customer ' || i, "
      "'98' || printf('%08d', i), 1 FROM n;" +
      numbers(kBills) +
      "INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, payment_mode, is_synced) "
      "SELECT i, 'bill_P1_' || i, 1700000000000 + i, 1 + i % 5000, 10000, 10000, 'UPI', 1 FROM n;" +
      numbers(kBills * 5) +
      "INSERT INTO bill_items (bill_id, cloud_id, product_id, item_name, price_paise, qty, total_paise) "
      "SELECT 1 + (i - 1) / 5, 'bill_P1_' || (1 + (i - 1) / 5) || '_l' || ((i - 1) % 5), 1 + i % " +
      std::to_string(kItems) + ", 'Item', 1000, 2, 2000 FROM n;"
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('account_uid', 'uid'), ('restore_state', 'running'), "
      "('device_code', 'C2'), ('install_id', '0011223344556677');"
      "COMMIT;";
  if (!tv::exec_batch(s.conn, sql.c_str())) bench::fail("seed");
}

}  // namespace

BENCH_FIGURE(restore_bills_page_300) {
  Shop s{"restore-bills"};
  seed(s);
  Counter c(s.open());
  std::mt19937 rng(79);
  std::vector<json> pages;
  for (int p = 0; p < kPages; ++p) pages.push_back(tvbench::cloud_bill_page(p, rng, kItems, kCustomers));
  const auto applied = bench::time_calls("restore_apply failed", pages.size(), [&](size_t i) {
    return c.call("restore_apply", {{"kind", "bills"}, {"docs", pages[i]}});
  });
  const auto floor = tvbench::bare_bill_pages(s.conn, kPages);
  bench::report("restore_apply, a page of 300 bills of 5 lines", applied,
                "the same rows by bare SQL in one transaction", floor, "p99 < 500 ms a page");
}

BENCH_FIGURE(restore_finish_50k) {
  Shop s{"restore-finish"};
  seed(s);
  Counter c(s.open());
  const json cursors = json::array({json::array({"bills", 1700000050000}), json::array({"items", 1700000000000})});
  const auto finished = bench::time_calls("restore_finish failed", 3, [&](size_t) {
    // Each restored item carries its opening, its stock worked out from the bills.
    if (!tv::exec_batch(s.conn, "UPDATE items SET restore_stock_opening = 100000")) return false;
    return c.call("restore_finish", {{"uid", "uid"}, {"cursors", cursors}});
  });
  const auto checked = bench::time_calls("the chain check failed", 3, [&](size_t) {
    auto broken = tv::verify_bill_chain(s.conn);
    return broken && !*broken;
  });
  bench::report("restore_finish after 50,000 bills of 5 lines", finished, "verify_bill_chain of the same bills",
                checked, "< 20 s");
}

}  // namespace tv_restore_bench
