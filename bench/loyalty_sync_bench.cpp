// The loyalty share of every upload batch when nothing of it waits: a shop
// of 200,000 ledger rows, 5,000 members and 300 coupons, all in the cloud
// already. It runs inside each `push_prepare`, under the database lock.
#include "bench.h"

#include <string>

#include "counter.h"
#include "db/sqlite.h"
#include "loyalty/sync.h"

// Its own names: the figures' files compile together in batches.
namespace tv_loyalty_sync_bench {

namespace {

using tvbench::Shop;

constexpr int kRows = 200'000;
constexpr int kCustomers = 5'000;
constexpr int kCoupons = 300;

void seed(Shop& s) {
  // A WITH clause lasts for one statement only, so this text is put again before each insert that
  // counts, and each takes the first numbers it needs from the 200,000.
  const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(kRows) + ") ";
  // Each row that has a rev gets an equal synced_rev, and the tombstones are marked synced. The
  // ledger gives each member 40 rows. Coupons 101 to 300 name one of the first 100 as parent, two
  // to each: 101 and 201 both name 2. The last statements empty loyalty_points_dirty and level the
  // settings' two revisions, and have to follow the inserts so that nothing is left waiting.
  const std::string sql =
      "BEGIN;"
      "INSERT INTO settings (key, value) VALUES ('loyalty.json', '{\"enabled\":true}');" +
      n + "INSERT INTO customers (id, cloud_id, name) SELECT i, 'customer_B2_' || i, 'C' || i FROM n WHERE i <= " +
      std::to_string(kCustomers) + ";" + n +
      "INSERT INTO loyalty_members (customer_id, status, rev, synced_rev) SELECT i, 'in', 3, 3 FROM n WHERE i <= " +
      std::to_string(kCustomers) + ";" + n +
      "INSERT INTO loyalty_txns (customer_id, bill_id, points, at, note, spend_paise, cloud_id, rev, synced_rev) "
      "SELECT 1 + i % " + std::to_string(kCustomers) +
      ", i, 10, 1700000000000 + i, 'earned', 5000, 'lt_B2_' || i, 2, 2 FROM n;" + n +
      "INSERT INTO coupons (code, kind, cloud_id, rev, synced_rev, parent_id) SELECT 'C' || i, 'flat', 'cpn_B2_' || i, "
      "1, 1, CASE WHEN i > 100 THEN 1 + i % 100 ELSE 0 END FROM n WHERE i <= " + std::to_string(kCoupons) + ";" + n +
      "INSERT INTO coupon_uses (coupon_id, customer_id, bill_id, discount_paise, at, cloud_id, rev, synced_rev) "
      "SELECT 1 + i % " + std::to_string(kCoupons) + ", 1 + i % " + std::to_string(kCustomers) +
      ", i, 100, i, 'cu_B2_' || i, 1, 1 FROM n WHERE i <= 20000;" + n +
      "INSERT INTO loyalty_tombstones (collection, cloud_id, at, is_synced) SELECT 'loyalty_txns', 'lt_B1_' || i, i, 1 "
      "FROM n WHERE i <= 2000;"
      "DELETE FROM loyalty_points_dirty;"
      "UPDATE settings SET value = (SELECT value FROM settings WHERE key = 'loyalty.cfg_rev') "
      "WHERE key = 'loyalty.cfg_synced';"
      "COMMIT; ANALYZE;";
  if (!tv::exec_batch(s.conn, sql.c_str())) bench::fail("seed");
}

}  // namespace

BENCH_FIGURE(loyalty_sync_push_idle_200k) {
  Shop s{"loyalty-sync"};
  seed(s);
  // The call counts as good only if it succeeds and returns no documents. A seed that left
  // something waiting is therefore reported as a failure instead of being timed as idle.
  const auto idle = bench::time_calls("loyalty_sync_push failed or built documents", 2000, [&](size_t) {
    auto docs = tv::loyalty_sync_push(s.conn, "B2", "0011223344556677", 50);
    return docs && docs->empty();
  });
  // Prepared once and reset for each run, so the floor is the count alone. SQLite keeps no row
  // count and has to walk all 200,000 entries, which makes this a measure of what one pass over
  // the ledger costs.
  auto scan = tv::Stmt::prepare(s.conn, "SELECT count(*) FROM loyalty_txns");
  if (!scan) bench::fail("prepare");
  const auto floor = bench::time_calls("the count failed", 2000, [&](size_t) {
    return scan->reset() && tvbench::run_sql(*scan);
  });
  bench::report("loyalty_sync_push, nothing waiting, 200000 ledger rows", idle, "count(*) of the ledger", floor,
                "p99 < 20 ms");
}

}  // namespace tv_loyalty_sync_bench
