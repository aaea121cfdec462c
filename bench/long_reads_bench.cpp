// The counter beside the long reads, on a shop of a million chained bills
// (bench/report_shop.h's bills, a third of them on 20,000 customers): one
// client's save_bill and search_products alone, then while verify_bills,
// report_summary over all time, profit_and_loss of 90 days and
// crm_dashboard each run in a loop on threads of their own; and the bills a
// second that eight savers write, alone and beside the same loops, each
// counted with the time of a checkpoint of what they left in the log (made
// once they stopped), so that savers whose checkpoints a held log put off
// are not counted faster for it. The
// Db lock's wait, taken between the counter's calls, shows what of the
// difference is waiting for the lock rather than for the processor.
#include "bench.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "billing/chain.h"
#include "boot/boot.h"
#include "db/snapshot.h"
#include "dispatch_wait.h"
#include "pc/vault.h"
#include "platform/clock.h"
#include "report_shop.h"
#include "shell/headless.h"
#include "support/bill_draft.h"
#include "users/users.h"

// Its own names: the figures' files compile together in batches.
namespace tv_long_reads_bench {

namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr int kSamples = 1000;
constexpr double kSaverSeconds = 6;

using bench::Clock;

nlohmann::json three_lines(int64_t seed) {
  nlohmann::json lines = nlohmann::json::array();
  for (int64_t j = 0; j < 3; ++j) {
    const int64_t item = (seed * 7 + j * 1009) % 5000 + 1;
    lines.push_back(tv::test::bill_line(item, "Item " + std::to_string(item), 1000, 1, 1000));
  }
  return {{"draft", tv::test::bill_draft(std::move(lines))}};
}

class Shop {
 public:
  Shop() : dir_("beside-long-reads") {
    int64_t n = 1'000'000;
    if (const char* v = std::getenv("TAVRELON_BENCH_COUNTER_BILLS")) n = std::max<int64_t>(std::atoll(v), 100);
    tv::DbKey key{};
    key.fill(9);
    key_ = key;
    const auto path = dir_ / "tavrelon.db";
    auto conn = tv::open_db(path, key);
    if (!conn) bench::fail("could not open the shop");
    now_ = tv::platform::now_ms();
    const auto t0 = Clock::now();
    tvbench::fill_report_shop(*conn, n, now_);
    if (!tv::exec_batch(*conn,
                        "BEGIN;"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                        "INSERT INTO customers (id, name, phone, created_at) "
                        "SELECT i, 'Customer ' || i, '9' || (800000000 + i), 0 FROM n;"
                        "UPDATE bills SET customer_id = 1 + id % 20000 WHERE id % 3 = 0;"
                        "INSERT INTO settings (key, value) VALUES ('device_code', 'B2'), "
                        "('install_id', '0011223344556677');"
                        "COMMIT;"))
      bench::fail("could not add the customers");
    const double filled = bench::us_since(t0) / 1e6;
    const auto t1 = Clock::now();
    if (!tv::rechain_all_bills(*conn)) bench::fail("could not chain the bills");
    std::printf("  shop of %lld bills: filled in %.1f s, chained in %.1f s\n", static_cast<long long>(n), filled,
                bench::us_since(t1) / 1e6);
    std::fflush(stdout);
    auto db = std::make_shared<tv::Db>(*conn);
    if (!tv::open_readers(*db, path, key)) bench::fail("could not open the readers");
    states_.put(db);
    states_.put(std::make_shared<tv::CounterSession>());
    tv::put_hand_ins(states_);
    d_ = std::make_unique<tv::Dispatcher>(tv::build_command_table(), states_, shell_);
    db_ = db.get();
  }
  // How long taking the Db lock waits now.
  double lock_wait_us() {
    const auto t0 = Clock::now();
    auto lk = tv::lock_db(*db_);
    if (!lk) bench::fail("the Db lock is busy");
    return bench::us_since(t0);
  }
  int64_t now() const { return now_; }
  double fold_log_s() const { return tvbench::timed_log_fold_s(dir_ / "tavrelon.db", key_); }
  bool call(const std::string& name, nlohmann::json args) {
    return tvbench::dispatch_wait(*d_, tv::Call{.name = name, .payload = std::move(args)});
  }

 private:
  bench::TempDir dir_;
  tv::DbKey key_{};
  int64_t now_ = 0;
  tv::States states_;
  tv::HeadlessShell shell_;
  std::unique_ptr<tv::Dispatcher> d_;
  tv::Db* db_ = nullptr;
};

struct Counter {
  bench::Spread save, search, lock;
};

// One client at the counter: a sale, then a search, in turns.
Counter counter(Shop& shop) {
  std::vector<double> save, search, lock;
  const char* words[] = {"item 12", "item 4", "item 377", "item 2"};
  for (int i = 0; i < kSamples; ++i) {
    auto t0 = Clock::now();
    if (!shop.call("save_bill", three_lines(i))) bench::fail("save_bill was refused");
    save.push_back(bench::us_since(t0));
    t0 = Clock::now();
    if (!shop.call("search_products", {{"query", words[i % 4]}, {"limit", 8}})) bench::fail("search was refused");
    search.push_back(bench::us_since(t0));
    lock.push_back(shop.lock_wait_us());
  }
  return {bench::spread(save), bench::spread(search), bench::spread(lock)};
}

// Eight clients saving as fast as they are answered: the bills and the seconds.
struct Saved {
  int64_t bills = 0;
  double seconds = 0;
  // Bills a second, with the checkpoint of what they left in the log.
  double rate(Shop& shop) const { return static_cast<double>(bills) / (seconds + shop.fold_log_s()); }
};

Saved savers(Shop& shop) {
  std::atomic<bool> stop{false}, failed{false};
  std::atomic<int64_t> saved{0};
  std::vector<std::thread> ts;
  const auto t0 = Clock::now();
  for (int k = 0; k < 8; ++k)
    ts.emplace_back([&, k] {
      for (int64_t i = k; !stop; i += 8) {
        if (!shop.call("save_bill", three_lines(i))) failed = true;
        ++saved;
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(kSaverSeconds));
  stop = true;
  for (auto& t : ts) t.join();
  if (failed) bench::fail("a saver's bill was refused");
  return {saved.load(), bench::us_since(t0) / 1e6};
}

// The long reads, each in a loop of its own until stopped.
class LongReads {
 public:
  explicit LongReads(Shop& shop) {
    const int64_t from90 = shop.now() - 89 * kDayMs;
    const std::vector<std::pair<std::string, nlohmann::json>> reads = {
        {"verify_bills", nlohmann::json::object()},
        {"report_summary", {{"fromMs", 0}, {"toMs", 0}}},
        {"profit_and_loss", {{"fromMs", from90}, {"toMs", 0}}},
        {"crm_dashboard", nlohmann::json::object()}};
    runs_ = std::vector<std::atomic<int>>(reads.size());
    for (size_t k = 0; k < reads.size(); ++k)
      ts_.emplace_back([&, k, read = reads[k]] {
        while (!stop_) {
          if (!shop.call(read.first, read.second)) failed_ = true;
          ++runs_[k];
        }
      });
    names_.reserve(reads.size());
    for (const auto& r : reads) names_.push_back(r.first);
  }
  void stop() {
    stop_ = true;
    for (auto& t : ts_) t.join();
    if (failed_) bench::fail("a long read failed");
    std::string line;
    for (size_t k = 0; k < names_.size(); ++k)
      line += (k ? ", " : "") + names_[k] + " " + std::to_string(runs_[k].load());
    std::printf("  long reads run meanwhile: %s\n", line.c_str());
  }

 private:
  std::atomic<bool> stop_{false}, failed_{false};
  std::vector<std::atomic<int>> runs_;
  std::vector<std::string> names_;
  std::vector<std::thread> ts_;
};

}  // namespace

BENCH_FIGURE(counter_beside_long_reads) {
  Shop shop;
  const Counter alone = counter(shop);
  const double alone_rate = savers(shop).rate(shop);
  LongReads reads(shop);
  const Counter beside = counter(shop);
  const Saved beside_saved = savers(shop);
  reads.stop();  // the checkpoint then folds in all a held log put off
  const double beside_rate = beside_saved.rate(shop);
  bench::report("save_bill beside the long reads", beside.save, "save_bill alone", alone.save, "p99 <= 2x alone");
  bench::report("search_products beside them", beside.search, "search_products alone", alone.search,
                "p99 <= 2x alone");
  bench::report("the Db lock's wait beside them", beside.lock, "its wait alone", alone.lock,
                "a few ms at most beside");
  std::printf("  %-34s %.0f bills/s beside, %.0f alone: %.2fx   goal: >= 0.8x\n", "8 savers, checkpoints included", beside_rate,
              alone_rate, beside_rate / alone_rate);
  std::fflush(stdout);
}

}  // namespace tv_long_reads_bench
