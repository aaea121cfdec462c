// A busy day from outside: the program in serve mode on a shop of 30,000
// chained bills, 20,000 customers and 5,000 items, called over HTTP by 16
// clients: 7 saving bills, 4 searching products, 2 taking khata payments,
// and 3 looping the long reads (report_summary and profit_and_loss over all
// time, crm_dashboard, business_tips). The same 13 counter clients run first
// alone, then (after 30 s of nothing) beside the long reads, for the same
// time; then the readers stop, the counter goes on for 10 s, and everything
// stops for 30 s.
//
// Printed: each counter command's p50 / p99 beside the reads against alone;
// saves a second counted with the checkpoint work included (the time of a
// checkpoint of what the phase left in the log, made once its clients
// paused, is added to the phase's time); the log's peak and its size 10 s
// after the readers stopped; the program's memory idle, at its peak and 30 s
// after the load stopped.
//
// TAVRELON_BENCH_BUSY_BILLS sets the shop's bills, TAVRELON_BENCH_BUSY_SECONDS
// each phase's length (40 s).
#include "bench.h"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "billing/chain.h"
#include "db/mod.h"
#include "pc/vault.h"
#include "platform/clock.h"
#include "report_shop.h"
#include "support/bill_draft.h"
#include "support/serve_process.h"

// Its own names: the figures' files compile together in batches.
namespace tv_busy_day_bench {

namespace {

using bench::Clock;
using nlohmann::json;

constexpr int64_t kCustomers = 20'000;

int64_t env_or(const char* name, int64_t fallback, int64_t least) {
  const char* v = std::getenv(name);
  return v ? std::max<int64_t>(std::atoll(v), least) : fallback;
}

double mib(uintmax_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

uintmax_t file_size_or_0(const std::filesystem::path& p) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

void make_shop(const std::filesystem::path& dir, int64_t bills) {
  const auto t0 = Clock::now();
  tvbench::make_shop_folder(dir, [&](sqlite3* c) {
    tvbench::fill_report_shop(c, bills, tv::platform::now_ms());
    if (!tv::exec_batch(c, ("BEGIN;"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(kCustomers) +
                            ") INSERT INTO customers (id, name, phone, created_at) "
                            "SELECT i, 'Customer ' || i, '9' || (800000000 + i), 0 FROM n;"
                            "UPDATE bills SET customer_id = 1 + id % " +
                            std::to_string(kCustomers) +
                            " WHERE id % 3 = 0;"
                            "COMMIT;")
                               .c_str()))
      bench::fail("could not add the customers");
    if (!tv::rechain_all_bills(c)) bench::fail("could not chain the bills");
  });
  std::printf("  shop of %lld bills, %lld customers: made in %.1f s\n", static_cast<long long>(bills),
              static_cast<long long>(kCustomers), bench::us_since(t0) / 1e6);
  std::fflush(stdout);
}

json three_lines(int64_t seed) {
  json lines = json::array();
  for (int64_t j = 0; j < 3; ++j) {
    const int64_t item = (seed * 7 + j * 1009) % 5000 + 1;
    lines.push_back(tv::test::bill_line(item, "Item " + std::to_string(item), 1000, 1, 1000));
  }
  return {{"draft", tv::test::bill_draft(std::move(lines))}};
}

enum Kind { kSave, kSearch, kPay, kKinds };
const char* const kKindName[kKinds] = {"save_bill", "search_products", "add_ledger_entry (payment)"};

// What one phase's counter clients did.
struct Tally {
  std::vector<double> us[kKinds];
};

// The clients of the run, each on a kept-alive connection of its own, in
// phases: run() lets the chosen clients call until pause().
class Clients {
 public:
  Clients(const tv::test::ServeProcess& p) : p_(p) {}
  ~Clients() { finish(); }

  void start_counter(int savers = 7, int searchers = 4, int payers = 2) {
    for (int k = 0; k < savers; ++k) spawn([k](int64_t i) { return std::pair{kSave, call_of("save_bill", three_lines(i * 7 + k))}; });
    const char* words[] = {"item 12", "item 4", "item 377", "item 2", "item 49"};
    for (int k = 0; k < searchers; ++k)
      spawn([=](int64_t i) {
        return std::pair{kSearch, call_of("search_products", {{"query", words[(i + k) % 5]}, {"limit", 8}})};
      });
    for (int k = 0; k < payers; ++k)
      spawn([k](int64_t i) {
        json pay{{"customerId", 1 + (i * 2 + k) * 7919 % kCustomers}, {"kind", "GIVE"}, {"amountPaise", 100},
                 {"note", ""}, {"mode", "CASH"}};
        return std::pair{kPay, call_of("add_ledger_entry", {{"entry", pay}})};
      });
  }
  // The long reads, each client passing through them in turn.
  void start_readers(int readers = 3, bool with_chain = false) {
    readers_stop_ = false;
    for (int k = 0; k < readers; ++k)
      readers_.emplace_back([this, k, with_chain] {
        httplib::Client c = client();
        const std::pair<const char*, json> reads[] = {{"report_summary", {{"fromMs", 0}, {"toMs", 0}}},
                                                      {"profit_and_loss", {{"fromMs", 0}, {"toMs", 0}}},
                                                      {"crm_dashboard", json::object()},
                                                      {"business_tips", json::object()},
                                                      {"verify_bills", json::object()}};
        const int kinds = with_chain ? 5 : 4;
        for (int i = k; !readers_stop_; ++i) {
          const auto& [name, args] = reads[i % kinds];
          if (!post(c, name, args)) {
            std::lock_guard lk(mu_);
            failed_ = std::string(name) + " failed";
          }
          ++long_reads_;
        }
      });
  }
  void stop_readers() {
    readers_stop_ = true;
    for (auto& t : readers_) t.join();
    readers_.clear();
  }
  // Lets the counter clients call, and takes what they did since the last take.
  void resume() { paused_ = false; }
  void pause() {
    paused_ = true;
    // A call under way finishes before the client looks again.
    while (busy_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Tally take() {
    std::lock_guard lk(mu_);
    return std::exchange(tally_, {});
  }
  int long_reads() const { return long_reads_; }
  void check() {
    std::lock_guard lk(mu_);
    if (!failed_.empty()) bench::fail(failed_);
  }

 private:
  struct Step {
    const char* name;
    json args;
  };
  static Step call_of(const char* name, json args) { return {name, std::move(args)}; }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", p_.port);
    c.set_read_timeout(600);
    c.set_keep_alive(true);
    return c;
  }
  bool post(httplib::Client& c, const char* name, const json& args) const {
    const httplib::Headers auth = {{"Authorization", "Bearer " + p_.token}};
    auto r = c.Post(std::string("/ipc/") + name, auth, args.dump(), "application/json");
    return r && r->status == 200;
  }
  template <class F>
  void spawn(F next) {
    counter_.emplace_back([this, next] {
      httplib::Client c = client();
      for (int64_t i = 0; !stop_; ++i) {
        if (paused_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          --i;
          continue;
        }
        ++busy_;
        if (paused_) {  // paused between the look and the count
          --busy_;
          --i;
          continue;
        }
        auto [kind, step] = next(i);
        const auto t0 = Clock::now();
        const bool ok = post(c, step.name, step.args);
        const double us = bench::us_since(t0);
        {
          std::lock_guard lk(mu_);
          tally_.us[kind].push_back(us);
          if (!ok) failed_ = std::string(step.name) + " was refused";
        }
        --busy_;
      }
    });
  }
  void finish() {
    stop_readers();
    stop_ = true;
    paused_ = false;
    for (auto& t : counter_) t.join();
    counter_.clear();
  }

  const tv::test::ServeProcess& p_;
  std::atomic<bool> stop_{false}, paused_{true}, readers_stop_{false};
  std::atomic<int> busy_{0}, long_reads_{0};
  std::mutex mu_;
  Tally tally_;        // guarded by mu_
  std::string failed_;  // guarded by mu_
  std::vector<std::thread> counter_, readers_;
};

// Samples the log's size and the program's memory every 50 ms; peaks since
// the last take.
class Sampler {
 public:
  Sampler(std::filesystem::path wal, int pid) : wal_(std::move(wal)), pid_(pid), t_([this] { loop(); }) {}
  ~Sampler() {
    stop_ = true;
    t_.join();
  }
  std::pair<double, double> take_peaks() {  // log MiB, memory MB
    std::lock_guard lk(mu_);
    return {std::exchange(wal_peak_, 0), std::exchange(rss_peak_, 0)};
  }

 private:
  void loop() {
    while (!stop_) {
      const double w = mib(file_size_or_0(wal_)), r = bench::rss_mb(pid_);
      {
        std::lock_guard lk(mu_);
        wal_peak_ = std::max(wal_peak_, w);
        rss_peak_ = std::max(rss_peak_, r);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::filesystem::path wal_;
  int pid_;
  std::mutex mu_;
  double wal_peak_ = 0, rss_peak_ = 0;  // guarded by mu_
  std::atomic<bool> stop_{false};
  std::thread t_;
};


void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// A shop of `bills` made in a temp folder and the program serving it, once
// the start's walk over the chain has ended.
struct Served {
  bench::TempDir dir;
  std::filesystem::path db_path, wal;
  tv::DbKey key{};
  tv::test::ServeProcess p;
  double idle_mb = 0;

  Served(const char* tag, int64_t bills) : dir(tag) {
    ::setenv("TAVRELON_CONFIG_DIR", (dir / "config").c_str(), 1);
    const auto shop = dir / "shop";
    make_shop(shop, bills);
    auto k = tv::load_vault_key(shop);
    if (!k) bench::fail("vault: " + k.error().message());
    key = *k;
    db_path = shop / "tavrelon.db";
    wal = shop / "tavrelon.db-wal";
    p = tv::test::ServeProcess::start({.data = shop, .config = dir / "config"});
    if (!p.serving()) bench::fail("serve mode printed no address: " + p.first_line + p.err);
    bench::wait_quiet(p.pid);
    idle_mb = bench::rss_mb(p.pid);
  }
  void stop() {
    if (p.stop() != 0) bench::fail("the program did not end cleanly: " + p.err);
  }
};

double phase_seconds() { return static_cast<double>(env_or("TAVRELON_BENCH_BUSY_SECONDS", 40, 5)); }

}  // namespace

BENCH_FIGURE(busy_day_30k) {
  const int64_t bills = env_or("TAVRELON_BENCH_BUSY_BILLS", 30'000, 1'000);
  const double phase_s = phase_seconds();
  Served served("busy-day", bills);
  auto& p = served.p;
  const auto& db_path = served.db_path;
  const auto& wal = served.wal;
  const auto& key = served.key;
  const double idle_mb = served.idle_mb;
  Sampler sampler(wal, p.pid);
  Clients clients(p);
  clients.start_counter();

  // The counter alone.
  auto t0 = Clock::now();
  clients.resume();
  sleep_s(phase_s);
  clients.pause();
  const double alone_s = bench::us_since(t0) / 1e6;
  const auto [alone_wal, alone_rss] = sampler.take_peaks();
  const double alone_fold = tvbench::timed_log_fold_s(db_path, key);
  const Tally alone = clients.take();
  clients.check();
  // Nothing for 30 s after the counter's own load.
  sleep_s(30);
  const double alone_rss_30 = bench::rss_mb(p.pid);

  // The same beside the long reads.
  clients.start_readers();
  t0 = Clock::now();
  clients.resume();
  sleep_s(phase_s);
  // The counter first: its next save past the readers would fold in
  // what they held back, and the phase's checkpoint with it.
  clients.pause();
  const double beside_s = bench::us_since(t0) / 1e6;
  clients.stop_readers();
  const auto [beside_wal, beside_rss] = sampler.take_peaks();
  const double wal_at_stop = mib(file_size_or_0(wal));
  const double beside_fold = tvbench::timed_log_fold_s(db_path, key);
  const Tally beside = clients.take();
  clients.check();

  // The counter on its own again for 10 s, then nothing for 30 s.
  clients.resume();
  sleep_s(10);
  const double wal_after_10 = mib(file_size_or_0(wal));
  clients.pause();
  const auto [after_wal, after_rss] = sampler.take_peaks();
  clients.check();
  (void)clients.take();
  sleep_s(30);
  const double wal_idle = mib(file_size_or_0(wal));
  const double rss_30 = bench::rss_mb(p.pid);
  const double peak_mb = bench::peak_rss_mb(p.pid);

  std::printf("  %d long reads in %.0f s beside the counter\n", clients.long_reads(), beside_s);
  for (int k = 0; k < kKinds; ++k)
    bench::report(std::string(kKindName[k]) + " beside the reads", bench::spread(beside.us[k]), "alone",
                  bench::spread(alone.us[k]), "p99 <= 2x alone");
  const double rate_alone = alone.us[kSave].size() / (alone_s + alone_fold);
  const double rate_beside = beside.us[kSave].size() / (beside_s + beside_fold);
  std::printf("  %-34s %.0f bills/s beside, %.0f alone: %.2fx (checkpoints left: %.2f s beside, %.2f s alone)"
              "   goal: >= 0.8x\n",
              "7 savers, checkpoints included", rate_beside, rate_alone, rate_beside / rate_alone, beside_fold,
              alone_fold);
  std::printf("  %-34s peak %.1f MiB beside the reads (%.1f alone, %.1f after them); %.1f MiB as they stopped, "
              "%.1f MiB 10 s later, %.1f MiB idle   goal: <= 32 MiB 10 s later\n",
              "the write-ahead log", beside_wal, alone_wal, after_wal, wal_at_stop, wal_after_10, wal_idle);
  std::printf("  %-34s %.0f MB idle, peak %.0f MB (%.0f beside the reads, %.0f alone), %.0f MB 30 s after the load"
              " (%.0f MB 30 s after the counter alone)   goal: peak <= 256 MB, 30 s after <= idle + 64 MB\n",
              "the program's memory", idle_mb, peak_mb, beside_rss, alone_rss, rss_30, alone_rss_30);
  std::fflush(stdout);
  (void)after_rss;
  served.stop();
}

// The log beside the long reads under a flood of saves: 8 clients saving
// as fast as they are answered beside 2 looping the long reads, the bill
// chain's walk among them, on a shop of TAVRELON_BENCH_LOG_BILLS bills
// (300,000) for one phase.
BENCH_FIGURE(log_beside_long_reads) {
  Served served("log-beside-reads", env_or("TAVRELON_BENCH_LOG_BILLS", 300'000, 1'000));
  Sampler sampler(served.wal, served.p.pid);
  Clients clients(served.p);
  clients.start_counter(8, 0, 0);
  clients.start_readers(2, true);
  const auto t0 = Clock::now();
  clients.resume();
  sleep_s(phase_seconds());
  clients.pause();
  const double s = bench::us_since(t0) / 1e6;
  clients.stop_readers();
  const auto [wal_peak, rss_peak] = sampler.take_peaks();
  clients.check();
  const Tally saved = clients.take();
  std::printf("  %d long reads and %zu bills in %.0f s\n", clients.long_reads(), saved.us[kSave].size(), s);
  bench::report("save_bill beside the reads", bench::spread(saved.us[kSave]), "the savers' own times");
  std::printf("  %-34s peak %.1f MiB   goal: <= 128 MiB\n", "the write-ahead log", wal_peak);
  std::printf("  %-34s peak %.0f MB\n", "the program's memory", rss_peak);
  std::fflush(stdout);
  served.stop();
}

// Memory given back after the load: the 13 counter clients alone, then 30 s
// idle; the same beside 3 clients looping the long reads, then 30 s idle.
BENCH_FIGURE(memory_after_load) {
  const double phase_s = phase_seconds();
  Served served("memory-after-load", env_or("TAVRELON_BENCH_BUSY_BILLS", 30'000, 1'000));
  Sampler sampler(served.wal, served.p.pid);
  Clients clients(served.p);
  clients.start_counter();
  clients.resume();
  sleep_s(phase_s);
  clients.pause();
  const double counter_peak = sampler.take_peaks().second;
  sleep_s(30);
  const double after_counter = bench::rss_mb(served.p.pid);
  clients.start_readers();
  clients.resume();
  sleep_s(phase_s);
  clients.pause();
  clients.stop_readers();
  const double mix_peak = sampler.take_peaks().second;
  sleep_s(30);
  const double after_mix = bench::rss_mb(served.p.pid);
  clients.check();
  std::printf("  %-34s %.0f MB idle; the counter alone: peak %.0f, %.0f MB 30 s after; the mix: peak %.0f, "
              "%.0f MB 30 s after   goal: 30 s after <= idle + 64 MB\n",
              "the program's memory", served.idle_mb, counter_peak, after_counter, mix_peak, after_mix);
  std::fflush(stdout);
  served.stop();
}

}  // namespace tv_busy_day_bench
