// A small harness for the speed goals: each figure times its calls by hand
// and prints p50 / p99 / max beside a baseline run in the same process, and
// their ratio (the machines are shared and noisy; a ratio holds where an
// absolute time does not).
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Spread {
  double p50 = 0, p99 = 0, max = 0;
  size_t n = 0;
};

Spread spread(std::vector<double> us);

// Stops the figure: thrown, so what it started (a core, a folder) is ended
// on the way out; the figures after it still run. Call it on the figure's
// own thread only.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& why);

inline double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Times `n` calls of `call(i)`, which answers false on a failure (then the
// figure stops with `what`).
template <class F>
Spread time_calls(const char* what, size_t n, F&& call) {
  std::vector<double> us;
  us.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    const bool ok = call(i);
    us.push_back(us_since(t0));
    if (!ok) fail(what);
  }
  return spread(std::move(us));
}

// Prints one measured spread against its baseline, and the goal it serves.
void report(const std::string& what, const Spread& s, const std::string& baseline, const Spread& base,
            const std::string& goal);
void report(const std::string& what, const Spread& s, const std::string& goal);

// A fresh folder under the temp folder, removed at exit of the figure.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& tag);
  ~TempDir();
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// The resident memory of a process now (VmRSS), and its peak since it
// started (VmHWM).
double rss_mb(int pid);
double peak_rss_mb(int pid);
// Waits until the process has used no processor time for a few samples in a
// row: the work it started on its own is done.
void wait_quiet(int pid);

struct Registrar {
  Registrar(const char* name, void (*fn)());
};

}  // namespace bench

// Defines a figure; `tavrelon_bench [name-part…]` runs those whose name
// holds one of the parts (all without arguments).
#define BENCH_FIGURE(name)                                          \
  static void name();                                               \
  [[maybe_unused]] static ::bench::Registrar name##_registrar(#name, name); \
  static void name()
