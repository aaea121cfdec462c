// The cloud download's pages: `pull_apply` holds the database lock for a
// whole page, so a `save_bill` at the counter waits as long as a page takes.
// Pages of 300 bill documents of 5 lines of tracked items, and of 300 khata
// entries, each through the command table into a shop of 50,000 bills,
// beside the bare SQL that inserts the same rows in one transaction.
#include "bench.h"

#include <random>
#include <string>

#include "cloud_pages.h"
#include "counter.h"
#include "db/sqlite.h"

// Its own names: the figures' files compile together in batches.
namespace tv_pull_bench {

namespace {

using nlohmann::json;
using tvbench::Counter;
using tvbench::Shop;

// Seeded ids run from 1 to these counts, and the pages draw their items and customers within the
// same bounds, so each document can refer to a row that is already there.
constexpr int kItems = 5'000;
constexpr int kCustomers = 5'000;
constexpr int kOldBills = 50'000;
// Sizes the khata pages and their bare inserts only; `cloud_bill_page` isn't given it.
constexpr int kPage = 300;
constexpr int kPages = 15;

// Fills the shop in one transaction. A WITH clause lasts for a single statement, so each INSERT
// gets its own from `n`. Bill i has one line, on item 1 + i % 5000: bill 4,999 sells item 5,000
// and bill 5,000 sells item 1.
void seed(Shop& s) {
  auto n = [](int upto) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(upto) + ") ";
  };
  const std::string sql =
      "BEGIN;" + n(kItems) +
      "INSERT INTO items (id, cloud_id, name, unit, price_paise, stock, track_stock, is_synced) SELECT i, "
      "'item_P1_' || i, 'Item ' || i, CASE WHEN i % 5 = 0 THEN 'kg' ELSE 'Pcs' END, 1000 + i, 100000, 1, 1 FROM n;" +
      n(kCustomers) +
      "INSERT INTO customers (id, cloud_id, name, phone, is_synced) SELECT i, 'customer_P1_' || i, 'Customer ' || i, "
      "'98' || printf('%08d', i), 1 FROM n;" +
      n(kOldBills) +
      "INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode, is_synced, hash) "
      "SELECT i, 'bill_P1_' || i, 1700000000000 + i, 2000, 2000, 'CASH', 1, printf('%064d', i) FROM n;" +
      n(kOldBills) +
      "INSERT INTO bill_items (bill_id, cloud_id, product_id, item_name, price_paise, qty, total_paise) "
      "SELECT i, 'bill_P1_' || i || '_l0', 1 + i % " + std::to_string(kItems) + ", 'Item', 1000, 2, 2000 FROM n;"
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('account_uid', 'uid'), ('restore_state', 'done'), "
      "('restore_uid', 'uid'), ('device_code', 'C2'), ('install_id', '0011223344556677');"
      "COMMIT;";
  if (!tv::exec_batch(s.conn, sql.c_str())) bench::fail("seed");
}

// Ids go on from page to page, so no entry comes twice: page 0 holds txn_M9_1 to txn_M9_300 and
// page 1 starts at txn_M9_301. `syncedAt` rises the same way, while `timestamp` starts over on
// each page. One entry in three is a GIVE, and amounts run from 10 to 509.
json khata_page(int page, std::mt19937& rng) {
  json docs = json::array();
  for (int k = 0; k < kPage; ++k) {
    docs.push_back({{"id", "txn_M9_" + std::to_string(page * kPage + k + 1)},
                    {"data", {{"customerCloudId", "customer_P1_" + std::to_string(1 + rng() % kCustomers)},
                              {"amount", 10 + int(rng() % 500)}, {"type", k % 3 == 0 ? "GIVE" : "TAKE"},
                              {"timestamp", 1710000000000 + k}, {"syncedAt", 1710000000000 + page * kPage + k}}}});
  }
  return docs;
}

}  // namespace

BENCH_FIGURE(pull_bills_page_300) {
  Shop s{"pull-bills"};
  seed(s);
  Counter c(s.open());
  std::mt19937 rng(71);
  std::vector<json> pages;
  // The pages are made before the clock starts, so making up random documents isn't part of the
  // figure.
  for (int p = 0; p < kPages; ++p) pages.push_back(tvbench::cloud_bill_page(p, rng, kItems, kCustomers));
  const auto pulled = bench::time_calls("pull_apply failed", pages.size(), [&](size_t i) {
    return c.call("pull_apply", {{"kind", "bills"}, {"docs", pages[i]}});
  });
  // Runs after the pulls, so the bare inserts go into tables that already hold the pulled pages.
  const auto floor = tvbench::bare_bill_pages(s.conn, kPages);
  bench::report("pull_apply, a page of 300 bills of 5 tracked lines", pulled,
                "the same rows by bare SQL in one transaction", floor, "p99 < 1 s a page (a save_bill waits)");
}

BENCH_FIGURE(pull_khata_page_300) {
  Shop s{"pull-khata"};
  seed(s);
  Counter c(s.open());
  std::mt19937 rng(73);
  std::vector<json> pages;
  for (int p = 0; p < kPages * 2; ++p) pages.push_back(khata_page(p, rng));
  const auto pulled = bench::time_calls("pull_apply failed", pages.size(), [&](size_t i) {
    return c.call("pull_apply", {{"kind", "transactions"}, {"docs", pages[i]}});
  });
  auto entry = tv::Stmt::prepare(s.conn, "INSERT INTO udhaar_transactions (cloud_id, customer_id, amount_paise, type, "
                                         "timestamp, is_synced) VALUES (?1, ?2, 1000, 'TAKE', 1, 1)");
  // The floor writes twice for an entry, the ledger row and the customer's balance. It adds 1000
  // each time, to match the fixed TAKE of 1000 above.
  auto balance = tv::Stmt::prepare(s.conn, "UPDATE customers SET udhaar_paise = udhaar_paise + 1000 WHERE id = ?1");
  if (!entry || !balance) bench::fail("prepare");
  // Each call is one page in one transaction, commit included. The statements are prepared once
  // outside it, so their parsing isn't counted.
  const auto floor = bench::time_calls("the bare inserts failed", kPages * 2, [&](size_t i) {
    if (!tv::exec_batch(s.conn, "BEGIN")) return false;
    for (int k = 0; k < kPage; ++k) {
      const int64_t who = 1 + int64_t(rng() % kCustomers);
      // SQLite refuses to bind to a statement that has run and not been reset, so the reset comes
      // first. The page and entry numbers keep the cloud ids apart, as in bare_3_17.
      if (!entry->reset() || !entry->bind(1, "bare_" + std::to_string(i) + "_" + std::to_string(k)).bind(2, who).exec())
        return false;
      if (!balance->reset() || !balance->bind(1, who).exec()) return false;
    }
    // The cast gives this return the same type as the `return false` above, which a lambda without
    // a stated return type needs.
    return bool(tv::exec_batch(s.conn, "COMMIT"));
  });
  bench::report("pull_apply, a page of 300 khata entries", pulled, "the same rows by bare SQL in one transaction",
                floor, "p99 < 300 ms a page (a save_bill waits)");
}

}  // namespace tv_pull_bench
