#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

namespace tv::platform {
namespace {
std::mutex g_clock_mu;
std::function<int64_t()> g_clock;
}  // namespace

int64_t clock_ms() {
  {
    std::lock_guard lk(g_clock_mu);
    if (g_clock) return g_clock();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t now_ms() {
  int64_t ms = clock_ms();
  return ms < 0 ? 0 : ms;
}

void set_test_clock(std::function<int64_t()> clock) {
  std::lock_guard lk(g_clock_mu);
  g_clock = std::move(clock);
}

int64_t monotonic_ms() {
  {
    std::lock_guard lk(g_clock_mu);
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

// Daylight saving left out: summer time only ever adds, so the smaller of
// two offsets half a year apart is the standard one.
int64_t standard_utc_offset_s(int64_t now) {
  return std::min(local_offset_s(now), local_offset_s(now + 182 * 86'400'000LL));
}

}  // namespace tv::platform
