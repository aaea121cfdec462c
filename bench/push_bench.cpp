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

namespace {

using tvbench::run_sql;
using tvbench::Shop;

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
  const tv::UploadIdentity who{.device_code = "B2", .install_id = "0011223344556677", .uid = "uid"};
  std::mt19937 rng(53);
  std::vector<int64_t> ids(4000);
  for (auto& id : ids) id = 1 + int64_t(rng() % kBills);

  const auto docs = bench::time_calls("bill_doc failed", ids.size(), [&](size_t i) {
    auto d = tv::bill_doc(s.conn, ids[i], who);
    return d && *d;
  });
  auto bill = tv::Stmt::prepare(s.conn, "SELECT * FROM bills WHERE id = ?1");
  auto lines = tv::Stmt::prepare(s.conn, "SELECT * FROM bill_items WHERE bill_id = ?1 ORDER BY id");
  if (!bill || !lines) bench::fail("prepare");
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
      auto d = tv::bill_doc(s.conn, ids[(i * 50 + k) % ids.size()], who);
      if (!d || !*d) return false;
    }
    return true;
  });
  bench::report("50 bill documents, as one batch holds the lock", batches, "no goal of its own (50 x 2 ms)");
}
