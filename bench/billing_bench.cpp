// The cost of one sale: `save_bill` of a 10-line bill through the dispatcher
// (checks, lock, worker pool, answer) against a raw SQLCipher transaction
// writing the same rows with statements prepared once, on the same database
// settings; long enough to cross several WAL checkpoints. Then the same on
// GST-registered shops that already hold many bills of this PC's current
// invoice series: a save must cost no more in a full shop than in an empty one.
#include "bench.h"
#include "platform/clock.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "pc/vault.h"
#include "db/mod.h"
#include "shop/gst.h"
#include "shell/headless.h"
#include "users/users.h"
#include "dispatch_wait.h"
#include "support/bill_draft.h"

// Its own names: the figures' files compile together in batches.
namespace tv_billing_bench {

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 10;
constexpr int kSamples = 1500;

using bench::Clock;

sqlite3* open_shop(const fs::path& dir, bool gst = false) {
  tv::DbKey key{};
  key.fill(5);
  auto conn = tv::open_db(dir / "tavrelon.db", key);
  if (!conn) return nullptr;
  std::string items = "BEGIN;";
  for (int i = 1; i <= kLines; ++i)
    items += "INSERT INTO items (name, unit, price_paise, mrp_paise, track_stock, stock) VALUES ('Item " +
             std::to_string(i) + "', 'Pcs', 1000, 1200, 1, 1000000);";
  items += "INSERT INTO settings (key, value) VALUES ('device_code', 'B2'), ('install_id', '0011223344556677');";
  if (gst) items += "INSERT INTO owner (id, shop_name, gst_type, gstin) VALUES (1, 'S', 'REGULAR', '27AAPFU0939F1ZV');";
  items += "COMMIT;";
  if (!tv::exec_batch(*conn, items.c_str())) return nullptr;
  return *conn;
}

// `n` bills of this PC, each with two lines, their stock movements, audit
// and outbox rows and a number of the current GST series, written straight
// in one transaction; the last one is a moment before `now`.
void fill_bills(sqlite3* c, int64_t n, int64_t now) {
  const std::string prefix = "B2/" + tv::gst_year_label(now, tv::platform::standard_utc_offset_s(now)) + "/";
  const char* sql[] = {
      "INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, amount_paid_paise, payment_mode, "
      "cash_given_paise, gst_type, gst_invoice_no, shop_gstin, hash, prev_hash, updated_at, device_id) "
      "SELECT i, 'bill_B2_' || i, ?2 - ?1 + i, 4000, 4000, 4000, 'CASH', 4000, 'REGULAR', "
      "?3 || printf('%04d', i), '27AAPFU0939F1ZV', printf('%064d', i), printf('%064d', i - 1), ?2 - ?1 + i, "
      "'0011223344556677' FROM n WHERE i <= ?1",
      "INSERT INTO bill_items (id, bill_id, cloud_id, product_id, item_name, unit, price_paise, qty, total_paise, "
      "mrp_paise) SELECT i, (i + 1) / 2, 'bill_item_B2_' || i, 1 + i % 10, 'Item ' || (1 + i % 10), 'Pcs', 1000, 2, "
      "2000, 1200 FROM n WHERE i <= 2 * ?1",
      "INSERT INTO stock_movements (item_id, change, balance_after, reason, bill_id, timestamp) "
      "SELECT 1 + i % 10, -2, 0, 'SALE', (i + 1) / 2, ?2 - ?1 + (i + 1) / 2 FROM n WHERE i <= 2 * ?1",
      "INSERT INTO audit_log (timestamp, device_id, action, entity, entity_id, detail_json) "
      "SELECT ?2 - ?1 + i, '0011223344556677', 'bill.create', 'bill', i, '{\"mode\":\"CASH\",\"total\":4000}' "
      "FROM n",
      "INSERT INTO sync_outbox (entity, entity_id, created_at) SELECT 'bill', i, ?2 - ?1 + i FROM n WHERE i <= ?1"};
  if (!tv::exec_batch(c, "BEGIN")) bench::fail("could not begin the fill");
  for (const char* body : sql) {
    const std::string text = std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                         "2 * ?1) ") + body;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c, text.c_str(), -1, &st, nullptr) != SQLITE_OK) bench::fail(sqlite3_errmsg(c));
    sqlite3_bind_int64(st, 1, n);
    sqlite3_bind_int64(st, 2, now);
    sqlite3_bind_text(st, 3, prefix.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) bench::fail(std::string("the fill failed: ") + sqlite3_errmsg(c));
  }
  if (!tv::exec_batch(c, "COMMIT")) bench::fail("could not commit the fill");
}

nlohmann::json ten_line_draft() {
  nlohmann::json lines = nlohmann::json::array();
  for (int i = 1; i <= kLines; ++i) lines.push_back(tv::test::bill_line(i, "Item " + std::to_string(i), 1000, 2, 2000));
  return {{"draft", tv::test::bill_draft(std::move(lines))}};
}

// The same rows the save writes, by hand: bill, lines, stock and movements,
// hash, audit and outbox rows.
class RawSale {
 public:
  explicit RawSale(sqlite3* c) : c_(c) {
    const char* sql[] = {
        "INSERT INTO bills (timestamp, subtotal_paise, total_paise, amount_paid_paise, payment_mode, "
        "cash_given_paise, updated_at, device_id) VALUES (?1, 20000, 20000, 20000, 'CASH', 20000, ?1, 'x')",
        "UPDATE bills SET cloud_id = 'bill_B2_' || ?1, hash = ?2, prev_hash = ?2 WHERE id = ?1",
        "INSERT INTO bill_items (bill_id, product_id, item_name, unit, price_paise, qty, total_paise, cloud_id, "
        "mrp_paise) VALUES (?1, ?2, 'Item', 'Pcs', 1000, 2, 2000, 'bill_item_B2_' || ?3, 1200)",
        "UPDATE items SET stock = stock - 2, use_count = use_count + 1, last_used = ?2 WHERE id = ?1",
        "INSERT INTO stock_movements (item_id, change, balance_after, reason, bill_id, timestamp) "
        "VALUES (?1, -2, 0, 'SALE', ?2, ?3)",
        "INSERT INTO audit_log (timestamp, device_id, action, entity, entity_id, detail_json) "
        "VALUES (?1, 'x', 'bill.create', 'bill', ?2, '{\"mode\":\"CASH\",\"total\":20000}')",
        "INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES ('bill', ?1, ?2)"};
    for (auto* s : sql) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(c_, s, -1, &st, nullptr);
      st_.push_back(st);
    }
  }
  ~RawSale() {
    for (auto* s : st_) sqlite3_finalize(s);
  }
  bool run(int64_t now) {
    if (sqlite3_exec(c_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool ok = step(st_[0], {now});
    const int64_t bill = sqlite3_last_insert_rowid(c_);
    for (int i = 1; ok && i <= kLines; ++i) {
      ok = step(st_[2], {bill, i, bill * 100 + i}) && step(st_[3], {i, now}) && step(st_[4], {i, bill, now});
    }
    ok = ok && step_hash(bill) && step(st_[5], {now, bill}) && step(st_[6], {bill, now});
    sqlite3_exec(c_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
  }

 private:
  bool step(sqlite3_stmt* s, std::initializer_list<int64_t> args) {
    sqlite3_reset(s);
    int i = 1;
    for (int64_t a : args) sqlite3_bind_int64(s, i++, a);
    return sqlite3_step(s) == SQLITE_DONE;
  }
  bool step_hash(int64_t bill) {
    sqlite3_stmt* s = st_[1];
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, bill);
    sqlite3_bind_text(s, 2, std::string(64, 'a').c_str(), 64, SQLITE_TRANSIENT);
    return sqlite3_step(s) == SQLITE_DONE;
  }
  sqlite3* c_;
  std::vector<sqlite3_stmt*> st_;
};

struct Pair {
  bench::Spread save, raw;
};

// Saves through the command and raw transactions, interleaved so both see
// the same moments of the machine's load.
Pair save_beside_raw(sqlite3* save_conn, sqlite3* raw_conn, int samples) {
  tv::States states;
  states.put(std::make_shared<tv::Db>(save_conn));
  states.put(std::make_shared<tv::CounterSession>());
  tv::put_hand_ins(states);
  tv::HeadlessShell shell;
  tv::Dispatcher d(tv::build_command_table(), states, shell);
  const nlohmann::json payload = ten_line_draft();
  RawSale raw(raw_conn);
  std::vector<double> save_us, raw_us;
  for (int i = 0; i < samples; ++i) {
    const auto t0 = Clock::now();
    const bool ok = tvbench::dispatch_wait(d, tv::Call{.name = "save_bill", .payload = payload});
    save_us.push_back(bench::us_since(t0));
    if (!ok) bench::fail("save_bill was refused");
    const auto t1 = Clock::now();
    if (!raw.run(tv::platform::now_ms())) bench::fail("the raw transaction failed");
    raw_us.push_back(bench::us_since(t1));
  }
  return {bench::spread(save_us), bench::spread(raw_us)};
}

BENCH_FIGURE(bill_save) {
  bench::TempDir save_dir("save"), raw_dir("raw");
  sqlite3* save_conn = open_shop(save_dir.path);
  sqlite3* raw_conn = open_shop(raw_dir.path);
  if (!save_conn || !raw_conn) bench::fail("could not open the shop databases");
  const Pair p = save_beside_raw(save_conn, raw_conn, kSamples);
  bench::report("save_bill, 10 lines", p.save, "raw transaction, same rows", p.raw, "ratio <= 1.3 at p50");
  sqlite3_close_v2(raw_conn);
}

// A sale on udhaar to a customer who already owes on other bills: the khata
// entry spreads his balance over all of his open bills again, so its cost
// follows his open bills. Against the same bill paid in cash by the same
// customer, interleaved; a usual customer owes on a few bills.
void udhaar_save(int open_bills, const char* goal) {
  constexpr int kUdhaarSamples = 400;
  bench::TempDir dir("udhaar");
  sqlite3* conn = open_shop(dir.path);
  if (!conn) bench::fail("could not open the shop database");
  const std::string seed =
      "BEGIN; INSERT INTO customers (id, name, phone, udhaar_paise) VALUES (1, 'Asha', '9876500001', " +
      std::to_string(open_bills * 20000) +
      "); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(open_bills) +
      ") INSERT INTO bills (id, timestamp, customer_id, subtotal_paise, total_paise, balance_paise, payment_mode) "
      "SELECT i, 1700000000000 + i, 1, 20000, 20000, 20000, 'UDHAAR' FROM n; "
      "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, note, bill_id) "
      "SELECT 1, 20000, 'TAKE', timestamp, 'Bill', id FROM bills; COMMIT;";
  if (!tv::exec_batch(conn, seed.c_str())) bench::fail("seed");
  tv::States states;
  states.put(std::make_shared<tv::Db>(conn));
  states.put(std::make_shared<tv::CounterSession>());
  tv::put_hand_ins(states);
  tv::HeadlessShell shell;
  tv::Dispatcher d(tv::build_command_table(), states, shell);
  nlohmann::json udhaar = ten_line_draft(), cash = ten_line_draft();
  udhaar["draft"]["paymentMode"] = "UDHAAR";
  udhaar["draft"]["customerId"] = 1;
  cash["draft"]["customerId"] = 1;
  // Each udhaar sale is paid off in the khata before the next, so the
  // customer keeps owing on the same number of bills.
  const nlohmann::json pay = {{"entry", {{"customerId", 1}, {"kind", "GIVE"}, {"amountPaise", 20000}, {"note", ""},
                                         {"mode", "CASH"}}}};
  std::vector<double> udhaar_us, cash_us;
  auto call = [&](const char* name, const nlohmann::json& payload) {
    if (!tvbench::dispatch_wait(d, tv::Call{.name = name, .payload = payload})) bench::fail("a call was refused");
  };
  for (int i = 0; i < kUdhaarSamples; ++i) {
    auto t0 = Clock::now();
    call("save_bill", udhaar);
    udhaar_us.push_back(bench::us_since(t0));
    call("add_ledger_entry", pay);
    t0 = Clock::now();
    call("save_bill", cash);
    cash_us.push_back(bench::us_since(t0));
  }
  const std::string what = "save_bill on udhaar, " + std::to_string(open_bills) + " open bills";
  bench::report(what, bench::spread(udhaar_us), "the same bill in cash", bench::spread(cash_us), goal);
}

BENCH_FIGURE(udhaar_bill_save) {
  udhaar_save(5, "ratio <= 1.3 at p50");
  udhaar_save(200, "grows with the customer's open bills");
}

// The biggest shop is a flag: TAVRELON_BENCH_MAX_BILLS (default 1,000,000).
BENCH_FIGURE(save_as_bills_grow) {
  std::vector<int64_t> sizes = {0, 100'000, 1'000'000};
  if (const char* max = std::getenv("TAVRELON_BENCH_MAX_BILLS")) sizes.back() = std::max<int64_t>(std::atoll(max), 1);
  double empty_save = 0, empty_ratio = 0;
  for (int64_t n : sizes) {
    bench::TempDir save_dir("grow-save"), raw_dir("grow-raw");
    sqlite3* save_conn = open_shop(save_dir.path, true);
    sqlite3* raw_conn = open_shop(raw_dir.path, true);
    if (!save_conn || !raw_conn) bench::fail("could not open the shop databases");
    const auto t0 = Clock::now();
    const int64_t now = tv::platform::now_ms();
    if (n > 0) {
      fill_bills(save_conn, n, now);
      fill_bills(raw_conn, n, now);
    }
    std::printf("  shop of %lld bills (filled in %.1f s)\n", static_cast<long long>(n), bench::us_since(t0) / 1e6);
    const Pair p = save_beside_raw(save_conn, raw_conn, kSamples);
    const double ratio = p.save.p50 / p.raw.p50;
    if (n == 0) {
      empty_save = p.save.p50;
      empty_ratio = ratio;
    }
    bench::report("save_bill, 10 lines, GST", p.save, "raw transaction, same rows", p.raw, "as in an empty shop");
    std::printf("  %-34s save p50 %.2fx, save/raw %.2fx   goal: <= 1.2\n", "against the empty shop",
                p.save.p50 / empty_save, ratio / empty_ratio);
    std::fflush(stdout);
    sqlite3_close_v2(raw_conn);
  }
}

}  // namespace

}  // namespace tv_billing_bench
