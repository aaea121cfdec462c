/*
 * Runs the registered benchmark figures and holds the helpers they share. Registrar objects fill
 * one list during static initialisation; main then walks it, runs the figures whose names match
 * the arguments and turns the outcome into an exit status. A figure hands its timings in
 * microseconds to spread and the result to report, while fail leaves it by exception, so its
 * destructors run before main goes on to the next.
 */
#include "bench.h"
#include "platform/priority.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

namespace bench {

namespace {
// Built on first call, so a Registrar in another source file can add to it whatever order the
// static objects are initialised in.
std::vector<std::pair<const char*, void (*)()>>& figures() {
  static std::vector<std::pair<const char*, void (*)()>> v;
  return v;
}

std::string show(const Spread& s) {
  char buf[160];
  auto f = [](double us) {
    char b[32];
    // 12,345 us prints as "12.3 ms", 1,234 us as "1.23 ms" and 999 us as "999 us".
    if (us >= 10'000) std::snprintf(b, sizeof b, "%.1f ms", us / 1000);
    else if (us >= 1000) std::snprintf(b, sizeof b, "%.2f ms", us / 1000);
    else std::snprintf(b, sizeof b, "%.0f us", us);
    return std::string(b);
  };
  std::snprintf(buf, sizeof buf, "p50 %s, p99 %s, max %s (n=%zu)", f(s.p50).c_str(), f(s.p99).c_str(),
                f(s.max).c_str(), s.n);
  return buf;
}
}  // namespace

Spread spread(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  // With 1500 samples p50 is index 750 and p99 index 1485; with 100 or fewer, p99 is the last
  // index and so equals max.
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back(), us.size()};
}

void report(const std::string& what, const Spread& s, const std::string& baseline, const Spread& base,
            const std::string& goal) {
  std::printf("  %-34s %s\n  %-34s %s\n  %-34s p50 %.2fx, p99 %.2fx   goal: %s\n", what.c_str(), show(s).c_str(),
              baseline.c_str(), show(base).c_str(), "ratio", s.p50 / base.p50, s.p99 / base.p99, goal.c_str());
  std::fflush(stdout);
}

void report(const std::string& what, const Spread& s, const std::string& goal) {
  std::printf("  %-34s %s   goal: %s\n", what.c_str(), show(s).c_str(), goal.c_str());
  std::fflush(stdout);
}

void fail(const std::string& why) { throw Failure(why); }

TempDir::TempDir(const std::string& tag)
    : path(std::filesystem::temp_directory_path() / ("tvbench-" + tag + "-" + std::to_string(::getpid()))) {
  // Two folders alive at once in this process need different tags: with the same one, the second
  // would empty the first.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  // The error code overload doesn't throw, which matters while a Failure is unwinding the figure.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

namespace {
double status_mb(int pid, const std::string& field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size()) / 1024.0;
  return 0;
}
}  // namespace

double rss_mb(int pid) { return status_mb(pid, "VmRSS:"); }
double peak_rss_mb(int pid) { return status_mb(pid, "VmHWM:"); }

namespace {
// User and system time of every thread, in clock ticks; -1 once it is gone.
long long cpu_ticks(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  // The process name stands in parentheses and may itself hold spaces or ')', so fields are
  // counted from the last one.
  const auto end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  // Skips ") ", so the first word read is field 3.
  std::istringstream rest(text.substr(end_of_name + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {  // fields 14 and 15
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}
}  // namespace

void wait_quiet(int pid) {
  const auto until = Clock::now() + std::chrono::minutes(10);
  long long last = cpu_ticks(pid);
  for (int still = 0; still < 5;) {
    if (last < 0) fail("the process ended while its start was awaited");
    if (Clock::now() > until) fail("the process did not go quiet in ten minutes");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long long now = cpu_ticks(pid);
    // Five equal samples in a row, about 250 ms, end the wait. A process that ends changes the
    // count to -1, which resets this and lets the check above fail.
    still = now == last ? still + 1 : 0;
    last = now;
  }
}

Registrar::Registrar(const char* name, void (*fn)()) { figures().emplace_back(name, fn); }

}  // namespace bench

int main(int argc, char** argv) {
  tv::platform::hold_freed_memory();  // as the program does
  int ran = 0, failed = 0;
  for (auto& [name, fn] : bench::figures()) {
    bool wanted = argc < 2;
    // Matches any part of a name: "bill_save" also picks udhaar_bill_save.
    for (int i = 1; i < argc; ++i) wanted = wanted || std::string(name).find(argv[i]) != std::string::npos;
    if (!wanted) continue;
    std::printf("%s\n", name);
    std::fflush(stdout);
    try {
      fn();
    } catch (const std::exception& f) {  // a library's error too: what the figure started is ended
      std::fprintf(stderr, "tavrelon_bench: %s: %s\n", name, f.what());
      ++failed;
    }
    // A failed figure counts as run too, so it exits with 1; 2 is kept for no match.
    ++ran;
  }
  if (ran == 0) {
    std::fprintf(stderr, "no figure matches; figures:");
    for (auto& f : bench::figures()) std::fprintf(stderr, " %s", f.first);
    std::fprintf(stderr, "\n");
    return 2;
  }
  return failed ? 1 : 0;
}
