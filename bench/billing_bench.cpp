// The cost of one sale: `save_bill` of a 10-line bill through the dispatcher
// (checks, lock, worker pool, answer) against a raw SQLCipher transaction
// writing the same rows with statements prepared once, on the same database
// settings; long enough to cross several WAL checkpoints.
#include "bench.h"
#include "platform/clock.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "pc/vault.h"
#include "db/mod.h"
#include "shell/headless.h"
#include "users/users.h"
#include "dispatch_wait.h"
#include "support/bill_draft.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 10;
constexpr int kSamples = 1500;

using bench::Clock;

sqlite3* open_shop(const fs::path& dir) {
  tv::DbKey key{};
  key.fill(5);
  auto conn = tv::open_db(dir / "tavrelon.db", key);
  if (!conn) return nullptr;
  std::string items = "BEGIN;";
  for (int i = 1; i <= kLines; ++i)
    items += "INSERT INTO items (name, unit, price_paise, mrp_paise, track_stock, stock) VALUES ('Item " +
             std::to_string(i) + "', 'Pcs', 1000, 1200, 1, 1000000);";
  items += "INSERT INTO settings (key, value) VALUES ('device_code', 'B2'), ('install_id', '0011223344556677');COMMIT;";
  if (!tv::exec_batch(*conn, items.c_str())) return nullptr;
  return *conn;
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

BENCH_FIGURE(bill_save) {
  bench::TempDir save_dir("save"), raw_dir("raw");
  sqlite3* save_conn = open_shop(save_dir.path);
  sqlite3* raw_conn = open_shop(raw_dir.path);
  if (!save_conn || !raw_conn) bench::fail("could not open the shop databases");
  {
    tv::States states;
    states.put(std::make_shared<tv::Db>(save_conn));
    states.put(std::make_shared<tv::CounterSession>());
    tv::put_hand_ins(states);
    tv::HeadlessShell shell;
    tv::Dispatcher d(tv::build_command_table(), states, shell);
    const nlohmann::json payload = ten_line_draft();
    RawSale raw(raw_conn);
    std::vector<double> save_us, raw_us;
    // Interleaved, so both see the same moments of the machine's load.
    for (int i = 0; i < kSamples; ++i) {
      const auto t0 = Clock::now();
      const bool ok = tvbench::dispatch_wait(d, tv::Call{.name = "save_bill", .payload = payload});
      save_us.push_back(bench::us_since(t0));
      if (!ok) bench::fail("save_bill was refused");
      const auto t1 = Clock::now();
      if (!raw.run(tv::platform::now_ms())) bench::fail("the raw transaction failed");
      raw_us.push_back(bench::us_since(t1));
    }
    bench::report("save_bill, 10 lines", bench::spread(save_us), "raw transaction, same rows",
                  bench::spread(raw_us), "ratio <= 2 at p50 and p99");
  }
  sqlite3_close_v2(raw_conn);
}

}  // namespace
