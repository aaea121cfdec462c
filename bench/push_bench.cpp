// The upload's costliest document: `bill_doc` of a stored sale bill of 8
// lines in a shop of 10,000 such bills, beside the bare SQL that reads the
// same rows. The batch builder holds the database lock while it builds 50 of
// them, so that figure is timed too.
#include "bench.h"

#include <random>
#include <string>

#include "cloud/push_docs.h"
#include "counter.h"
#include "db/sqlite.h"

// Its own names: the figures' files compile together in batches.
namespace tv_push_bench {

namespace {

using tvbench::run_sql;
using tvbench::Shop;

// The seed's SQL also has some of these numbers written into it: each count stops at 80000, which
// must be at least kBills * kLines, and a line finds its bill by dividing by 8. Change them
// together.
constexpr int kBills = 10'000;
constexpr int kLines = 8;
constexpr int kItems = 500;
constexpr int kCustomers = 2'000;

void seed(Shop& s) {
  const std::string sql =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
      "INSERT INTO items (id, cloud_id, name, unit, price_paise, mrp_paise, stock, track_stock) "
      "SELECT i, 'item_B2_' || i, 'Item ' || i, CASE WHEN i % 5 = 0 THEN 'kg' ELSE 'Pcs' END, 1000 + i, 1200 + i, "
      "100, 1 FROM n WHERE i <= " + std::to_string(kItems) + ";"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
      "INSERT INTO customers (id, cloud_id, name, phone) SELECT i, 'customer_B2_' || i, 'Customer ' || i, "
      "'98' || printf('%08d', i) FROM n WHERE i <= " + std::to_string(kCustomers) + ";"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
      "INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, amount_paid_paise, "
      "payment_mode, payments_json, device_id) SELECT i, 'bill_B2_' || i, 1700000000000 + i, 1 + i % " +
      std::to_string(kCustomers) + ", 9000, 9000, 9000, CASE WHEN i % 3 = 0 THEN 'SPLIT' ELSE 'CASH' END, "
      "'[{\"mode\":\"CASH\",\"amountPaise\":4000},{\"mode\":\"UPI\",\"amountPaise\":5000}]', '' FROM n WHERE i <= " +
      std::to_string(kBills) + ";"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
      "INSERT INTO bill_items (id, bill_id, cloud_id, product_id, item_name, unit, price_paise, qty, total_paise, "
      "gst_rate, taxable_paise, tax_paise, mrp_paise) SELECT i, (i + 7) / 8, 'bill_item_B2_' || i, "
      "1 + i % " + std::to_string(kItems) + ", 'Item ' || (1 + i % " + std::to_string(kItems) + "), "
      "CASE WHEN i % 5 = 0 THEN 'kg' ELSE 'Pcs' END, 1000, CASE WHEN i % 5 = 0 THEN 1.25 ELSE 2 END, "
      "CASE WHEN i % 5 = 0 THEN 1250 ELSE 2000 END, 5, 1000, 50, 1200 FROM n WHERE i <= " +
      std::to_string(kBills * kLines) + ";"
      "COMMIT;";
  if (!tv::exec_batch(s.conn, sql.c_str())) bench::fail("seed");
}

}  // namespace

BENCH_FIGURE(push_bill_doc_10k) {
  Shop s{"push"};
  seed(s);
  // Handed straight to `bill_doc`, so this shop needs no account or device settings. The device
  // code is the one in the seeded cloud ids.
  const tv::UploadIdentity who{.device_code = "B2", .install_id = "0011223344556677", .uid = "uid"};
  std::mt19937 rng(53);
  std::vector<int64_t> ids(4000);
  // The remainder is 0 to 9,999, so adding 1 always lands on a seeded bill. A bill may be drawn
  // more than once.
  for (auto& id : ids) id = 1 + int64_t(rng() % kBills);

  const auto docs = bench::time_calls("bill_doc failed", ids.size(), [&](size_t i) {
    auto d = tv::bill_doc(s.conn, ids[i], who);
    // The first test is that the call worked, the second that it gave a document. Having none
    // counts as a failure, or an empty answer would pass for a fast one.
    return d && *d;
  });
  auto bill = tv::Stmt::prepare(s.conn, "SELECT * FROM bills WHERE id = ?1");
  auto lines = tv::Stmt::prepare(s.conn, "SELECT * FROM bill_items WHERE bill_id = ?1 ORDER BY id");
  if (!bill || !lines) bench::fail("prepare");
  // Reads the same bills in the same order on the same connection, after `bill_doc` has been
  // through them. Both statements are reset before new ids are bound, as SQLite requires.
  const auto floor = bench::time_calls("the rows' read failed", ids.size(), [&](size_t i) {
    if (!bill->reset() || !lines->reset()) return false;
    bill->bind(1, ids[i]);
    lines->bind(1, ids[i]);
    return run_sql(*bill) && run_sql(*lines);
  });
  bench::report("bill_doc, 8 lines, of 10,000 bills", docs, "the bill and its lines by bare SQL", floor,
                "p99 < 2 ms a document");

  const auto batches = bench::time_calls("bill_doc failed", 200, [&](size_t i) {
    for (size_t k = 0; k < 50; ++k) {
      // 200 batches of 50 need 10,000 ids and there are 4,000, so the index wraps: batch 80 starts
      // again at the first id.
      auto d = tv::bill_doc(s.conn, ids[(i * 50 + k) % ids.size()], who);
      if (!d || !*d) return false;
    }
    return true;
  });
  bench::report("50 bill documents, as one batch holds the lock", batches, "no goal of its own (50 x 2 ms)");
}

// --- the upload commands, which hold the database lock for their whole run ---

namespace {

// Line i and ledger entry i both name bill i, so neither count may exceed the number of bills.
// Here all three are 200,000.
constexpr int kShopBills = 200'000;
constexpr int kShopCustomers = 20'000;
constexpr int kShopItems = 10'000;
constexpr int kShopLedger = 200'000;

// A shop that may upload, everything in it synced, its outbox empty.
void seed_synced_shop(Shop& s) {
  auto n = [](int upto) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(upto) + ") ";
  };
  // Rows count as synced by `is_synced` = 1, or in the ledger by `synced_rev` equal to `rev`.
  // `loyalty_points_dirty` is emptied after the ledger is filled, so nothing put there by the
  // inserts is left. Every fourth bill has no customer: bill 4 has none, bill 5 belongs to
  // customer 6.
  const std::string sql =
      "BEGIN;" + n(kShopItems) +
      "INSERT INTO items (id, cloud_id, name, price_paise, stock, track_stock, is_synced) "
      "SELECT i, 'item_B2_' || i, 'Item ' || i, 1000 + i, 100, 1, 1 FROM n;" +
      n(kShopCustomers) +
      "INSERT INTO customers (id, cloud_id, name, phone, is_synced) "
      "SELECT i, 'customer_B2_' || i, 'Customer ' || i, '98' || printf('%08d', i), 1 FROM n;" +
      n(kShopBills) +
      "INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, amount_paid_paise, "
      "payment_mode, is_synced) SELECT i, 'bill_B2_' || i, 1700000000000 + i, CASE WHEN i % 4 = 0 THEN NULL ELSE "
      "1 + i % " + std::to_string(kShopCustomers) + " END, 2000, 2000, 2000, 'CASH', 1 FROM n;" +
      n(kShopBills) +
      "INSERT INTO bill_items (bill_id, cloud_id, product_id, item_name, price_paise, qty, total_paise) "
      "SELECT i, 'bill_item_B2_' || i, 1 + i % " + std::to_string(kShopItems) + ", 'Item', 1000, 2, 2000 FROM n;" +
      n(kShopLedger) +
      "INSERT INTO loyalty_txns (customer_id, bill_id, points, at, cloud_id, rev, synced_rev) "
      "SELECT 1 + i % " + std::to_string(kShopCustomers) + ", i, 10, 1700000000000 + i, 'lt_B2_' || i, 1, 1 FROM n;"
      "DELETE FROM loyalty_points_dirty;"
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('account_uid', 'uid'), ('restore_state', 'done'), "
      "('restore_uid', 'uid'), ('device_code', 'B2'), ('install_id', '0011223344556677'), "
      "('lone_customers_queued', '1'), ('push_stock_after', '0');"
      "INSERT OR REPLACE INTO owner (id, is_synced) VALUES (1, 1);"
      "COMMIT;";
  if (!tv::exec_batch(s.conn, sql.c_str())) bench::fail("seed the shop");
}

// The uid has to be the `account_uid` that `seed_synced_shop` stores. The nested braces become a
// JSON object because each pair starts with a string.
nlohmann::json prepare_args(int limit) { return {{"uid", "uid"}, {"limit", limit}}; }

}  // namespace

BENCH_FIGURE(push_prepare_idle_200k) {
  Shop s{"push-idle"};
  seed_synced_shop(s);
  tvbench::Counter c(s.conn);
  // Nothing is queued or acknowledged between calls, so this is what a call costs when there is
  // nothing to send.
  const auto idle = bench::time_calls("push_prepare failed", 300, [&](size_t) {
    return c.call("push_prepare", prepare_args(50));
  });
  // The group's highest id stands for the newest change to one entity, however many rows it has
  // queued. On an empty outbox the query gives no rows.
  auto outbox = tv::Stmt::prepare(s.conn, "SELECT entity_id, MAX(id) FROM sync_outbox GROUP BY entity, entity_id");
  if (!outbox) bench::fail("prepare");
  const auto floor = bench::time_calls("the outbox read failed", 300, [&](size_t) {
    return outbox->reset() && run_sql(*outbox);
  });
  bench::report("push_prepare, 200,000 bills synced, empty outbox", idle, "one read of the empty outbox", floor,
                "p99 < 50 ms");
}

BENCH_FIGURE(push_prepare_backlog_50k) {
  Shop s{"push-backlog"};
  seed_synced_shop(s);
  // Bills 1 to 50,000 are both queued and marked unsynced, so the outbox and the bills' own flags
  // tell the same story.
  const std::string queue =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
      "INSERT INTO sync_outbox (entity, entity_id, created_at) SELECT 'bill', i, 1700000000000 + i FROM n;"
      "UPDATE bills SET is_synced = 0 WHERE id <= 50000;";
  if (!tv::exec_batch(s.conn, queue.c_str())) bench::fail("queue the backlog");
  tvbench::Counter c(s.conn);
  if (!c.call("push_prepare", prepare_args(50))) bench::fail("first push_prepare");  // queues the bills' customers

  // Acknowledging each batch (untimed) moves on to the next 50 of the
  // backlog: the customers queued first, then the bills.
  auto keys = tv::Stmt::prepare(s.conn, "SELECT entity, entity_id, MAX(id) FROM sync_outbox GROUP BY entity, entity_id "
                                        "ORDER BY CASE entity WHEN 'customer' THEN 0 ELSE 1 END, MIN(id) LIMIT 50");
  if (!keys) bench::fail("prepare");
  std::vector<double> prepares, dones;
  // 120 rounds of at most 50 keys acknowledge no more than 6,000, a small part of the backlog, so
  // the last rounds still meet a long outbox.
  for (int round = 0; round < 120; ++round) {
    auto t0 = bench::Clock::now();
    if (!c.call("push_prepare", prepare_args(50))) bench::fail("push_prepare failed");
    prepares.push_back(bench::us_since(t0));
    // The keys are copied out and the query read to its end before any `push_done`, so the outbox
    // doesn't change under a read that is still open.
    std::vector<std::string> batch;
    if (!keys->reset()) bench::fail("keys");
    for (;;) {
      auto row = keys->step();
      if (!row) bench::fail("keys");
      // A failed step and the end of the rows are different answers: the line above catches the
      // failure, this one the end.
      if (!*row) break;
      // Builds entity:id:newest outbox id, such as customer:17:50123.
      batch.push_back(keys->col_text(0) + ":" + std::to_string(keys->col_int(1)) + ":" + std::to_string(keys->col_int(2)));
    }
    for (const auto& key : batch) {
      // The clock restarts for each key, so `dones` holds single calls and not whole batches.
      t0 = bench::Clock::now();
      if (!c.call("push_done", {{"key", key}})) bench::fail("push_done failed");
      dones.push_back(bench::us_since(t0));
    }
  }
  bench::report("push_prepare, a batch of 50 from a backlog of 50,000 bills", bench::spread(prepares), "p99 < 200 ms");
  const auto done = bench::spread(dones);
  bench::report("push_done, with some 70,000 outbox rows", done, "p99 < 5 ms");
}

}  // namespace tv_push_bench
