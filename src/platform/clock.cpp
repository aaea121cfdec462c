#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace tv::platform {
namespace {
std::mutex g_mu;
std::function<int64_t()> g_clock;
}  // namespace

int64_t clock_ms() {
  {
    std::lock_guard lk(g_mu);
    if (g_clock) return g_clock();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void set_test_clock(std::function<int64_t()> clock) {
  std::lock_guard lk(g_mu);
  g_clock = std::move(clock);
}

int64_t monotonic_ms() {
  {
    std::lock_guard lk(g_mu);
    if (g_clock) return g_clock();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t local_offset_s(int64_t unix_ms) {
  std::time_t t = static_cast<std::time_t>(unix_ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

}  // namespace tv::platform
