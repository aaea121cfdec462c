/*
 * Builds the report figures' database and offers helpers for benches that work on a shop's files
 * on disk. `report_shop` calls `build` on first use, which opens a database in a temp folder and
 * has `fill_report_shop` write items, then bill lines, then bills. That order matters, because a
 * bill's totals are summed from its lines. `make_shop_folder` and `timed_log_fold_s` stand apart
 * from that shared shop: each opens a connection of its own and closes it before returning.
 */
#include "report_shop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "platform/clock.h"
#include "pc/vault.h"

namespace tvbench {

namespace {

// Only the printed line uses this. The fill's SQL and TV_ITEM have 5000 written in, so change them
// together.
constexpr int64_t kItems = 5'000;
constexpr int64_t kYearsMs = 3 * 365 * 86'400'000LL;

// The item on line j of bill b, and an item's price and buying price.
#define TV_ITEM(b, j) "(((" b ") * 7 + (" j ") * 1009) % 5000 + 1)"
// Prices run from 1000 to 9900 in steps of 100, so four fifths and a half of one are whole
// numbers. Item 1 costs 4700 and is bought at 3760.
#define TV_PRICE(i) "(1000 + ((" i ") * 37 % 90) * 100)"

// All three values are bound whether or not the statement uses them; SQLite turns down a number it
// doesn't have, and that result is ignored. An INSERT does all its work in one step, so anything
// but SQLITE_DONE is a failure.
void run(sqlite3* c, const std::string& sql, int64_t n, int64_t now) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) bench::fail(sqlite3_errmsg(c));
  sqlite3_bind_int64(st, 1, n);
  sqlite3_bind_int64(st, 2, now);
  sqlite3_bind_int64(st, 3, kYearsMs);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) bench::fail(std::string("the report shop's fill failed: ") + sqlite3_errmsg(c));
}

ReportShop build() {
  // Static because the open database lives in it after `build` returns.
  static bench::TempDir dir("report-shop");
  int64_t n = 1'000'000;
  // Text that isn't a number reads as 0 and is raised to 100, which still leaves two returns,
  // bills 50 and 100.
  if (const char* v = std::getenv("TAVRELON_BENCH_REPORT_BILLS")) n = std::max<int64_t>(std::atoll(v), 100);
  tv::DbKey key{};
  key.fill(7);
  auto conn = tv::open_db(dir / "tavrelon.db", key);
  if (!conn) bench::fail("could not open the report shop");
  sqlite3* c = *conn;
  const int64_t now = tv::platform::now_ms();
  const auto t0 = bench::Clock::now();
  fill_report_shop(c, n, now);
  std::printf("  report shop: %lld bills, %lld items (built in %.1f s)\n", static_cast<long long>(n),
              static_cast<long long>(kItems), bench::us_since(t0) / 1e6);
  std::fflush(stdout);
  return ReportShop{.db = std::make_shared<tv::Db>(c), .now = now, .bills = n};
}

}  // namespace

void fill_report_shop(sqlite3* c, int64_t n, int64_t now) {
  const std::string count = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
  if (!tv::exec_batch(c, "BEGIN")) bench::fail("could not begin the fill");
  run(c,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO items (id, name, category, unit, loose, price_paise, purchase_price_paise, track_stock, stock) "
      "SELECT i, 'Item ' || i, 'Cat ' || (i % 40), CASE WHEN i % 5 = 0 THEN 'kg' ELSE 'Pcs' END, i % 5 = 0, "
      TV_PRICE("i") ", CASE WHEN i % 10 = 0 THEN 0 ELSE " TV_PRICE("i") " * 4 / 5 END, 1, 100 FROM n",
      n, now);
  // Three lines a bill (one on a return), weighed items sold by the half kilo.
  run(c,
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3 * ?1 - 1), "
      "l(b, j) AS (SELECT i / 3 + 1, i % 3 FROM n), "
      "p(b, j, item, ret) AS (SELECT b, j, CASE WHEN b % 50 = 0 THEN " TV_ITEM("b - 25", "0") " ELSE "
      TV_ITEM("b", "j") " END, b % 50 = 0 FROM l WHERE b % 50 <> 0 OR j = 0) "
      "INSERT INTO bill_items (bill_id, product_id, item_name, unit, price_paise, qty, total_paise) "
      "SELECT b, item, 'Item ' || item, '', " TV_PRICE("item") ", "
      "(CASE WHEN ret THEN -1 ELSE 1 END) * (CASE WHEN item % 5 = 0 THEN 0.5 ELSE 1 END), "
      "(CASE WHEN ret THEN -1 ELSE 1 END) * " TV_PRICE("item") " / (CASE WHEN item % 5 = 0 THEN 2 ELSE 1 END) FROM p",
      n, now);
  // Bills are evenly spaced: for 1,000,000 the step is 94,608 ms and the last falls exactly on
  // `now`. Bill 50 returns item 176 from bill 25, so its total is -4200.
  run(c,
      count +
          "INSERT INTO bills (id, timestamp, kind, return_of, subtotal_paise, total_paise, discount_paise, "
          "payment_mode, amount_paid_paise, balance_paise) "
          "SELECT i, ?2 - ?3 + i * (?3 / ?1), CASE WHEN i % 50 = 0 THEN 'return' ELSE 'sale' END, "
          "CASE WHEN i % 50 = 0 THEN i - 25 END, t, t - CASE WHEN i % 7 = 0 THEN 100 ELSE 0 END, "
          "CASE WHEN i % 7 = 0 THEN 100 ELSE 0 END, "
          "CASE i % 4 WHEN 0 THEN 'CASH' WHEN 1 THEN 'UPI' WHEN 2 THEN 'CARD' ELSE 'UDHAAR' END, 0, "
          "CASE WHEN i % 4 = 3 THEN t / 2 ELSE 0 END "
          "FROM (SELECT i, (SELECT SUM(total_paise) FROM bill_items WHERE bill_id = i) AS t FROM n)",
      n, now);
  if (!tv::exec_batch(c, "COMMIT")) bench::fail("could not commit the report shop");
}

void make_shop_folder(const std::filesystem::path& dir, const std::function<void(sqlite3*)>& fill) {
  std::filesystem::create_directories(dir);
  auto key = tv::load_vault_key(dir);
  if (!key) bench::fail("vault: " + key.error().message());
  auto conn = tv::open_db(dir / "tavrelon.db", *key);
  if (!conn) bench::fail("open: " + conn.error().message());
  fill(*conn);
  // TRUNCATE moves the whole log into the database file and empties it, so the next program to
  // open the folder has none to work through.
  if (!tv::exec_batch(*conn, "PRAGMA wal_checkpoint(TRUNCATE)")) bench::fail("could not fold the log in");
  sqlite3_close_v2(*conn);
}

double timed_log_fold_s(const std::filesystem::path& db, const tv::DbKey& key) {
  auto conn = tv::open_db(db, key);
  if (!conn) bench::fail("open: " + conn.error().message());
  // Started after the open, so only the checkpoint is timed.
  const auto t0 = bench::Clock::now();
  if (!tv::exec_batch(*conn, "PRAGMA wal_checkpoint(PASSIVE)")) bench::fail("the bench's checkpoint failed");
  const double s = bench::us_since(t0) / 1e6;
  // Without this, closing the last connection would run a checkpoint of its own.
  sqlite3_db_config(*conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(*conn);
  return s;
}

const ReportShop& report_shop() {
  // The temp folder is finished before `shop` is, so at exit it is destroyed after it.
  static const ReportShop shop = build();
  return shop;
}

}  // namespace tvbench
