#include "platform/env.h"

#include <cstdlib>
#include <mutex>

namespace tv::platform {

namespace {
std::mutex g_mu;
std::function<std::optional<std::string>(std::string_view)> g_test;
}  // namespace

std::optional<std::string> env(std::string_view name) {
  {
    std::lock_guard lk(g_mu);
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

void set_test_env(std::function<std::optional<std::string>(std::string_view)> lookup) {
  std::lock_guard lk(g_mu);
  g_test = std::move(lookup);
}

}  // namespace tv::platform
