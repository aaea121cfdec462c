/*
 * Answers environment lookups from a replaceable function when one is set, otherwise from the real
 * environment. A mutex guards that function.
 */
#include "platform/env.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace tv::platform {

namespace {
std::mutex g_env_mu;
std::function<std::optional<std::string>(std::string_view)> g_test;
}  // namespace

std::optional<std::string> env(std::string_view name) {
  {
    std::lock_guard lk(g_env_mu);
    // Called with the lock held, so the function must not call env() or set_test_env() itself. Its
    // "none" is final.
    if (g_test) return g_test(name);
  }
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> env_nonempty(std::string_view name) {
  auto v = env(name);
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::optional<std::string> host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back, so even a cut-off name stays terminated.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name);
}

void set_test_env(std::function<std::optional<std::string>(std::string_view)> lookup) {
  std::lock_guard lk(g_env_mu);
  g_test = std::move(lookup);
}

}  // namespace tv::platform
