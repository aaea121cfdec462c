// Figures for start-up work and the command path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "app/commands.h"
#include "app/vault.h"
#include "db/mod.h"
#include "users/users.h"
#include "shell/headless.h"

namespace fs = std::filesystem;

static fs::path fresh_dir(const char* tag) {
  auto d = fs::temp_directory_path() / (std::string("tvbench-") + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Open and migrate a brand-new encrypted database.
static void BM_OpenMigrateNew(benchmark::State& st) {
  auto dir = fresh_dir("open");
  tv::DbKey key{};
  key.fill(7);
  int n = 0;
  for (auto _ : st) {
    auto path = dir / ("db" + std::to_string(n++) + ".db");
    auto conn = tv::open_db(path, key);
    if (!conn) st.SkipWithError(conn.error().message().c_str());
    else sqlite3_close_v2(*conn);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenMigrateNew)->Unit(benchmark::kMillisecond);

// One app_info call through the dispatcher and worker pool, answer included.
static void BM_CommandRoundTrip(benchmark::State& st) {
  auto dir = fresh_dir("rt");
  tv::DbKey key{};
  key.fill(9);
  auto conn = tv::open_db(dir / "tavrelon.db", key);
  if (!conn) {
    st.SkipWithError(conn.error().message().c_str());
    return;
  }
  tv::States states;
  states.put(std::make_shared<tv::Db>(*conn));
  tv::HeadlessShell shell;
  tv::Dispatcher d(tv::build_command_table(), states, shell);
  std::mutex mu;
  std::condition_variable cv;
  for (auto _ : st) {
    bool done = false;
    d.dispatch(tv::Call{.name = "app_info"}, [&](tv::Reply) {
      std::lock_guard lk(mu);
      done = true;
      cv.notify_one();
    });
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return done; });
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
