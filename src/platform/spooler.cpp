/*
 * Chooses the process's spooler and makes and recognises its error texts. A test spooler goes
 * first; otherwise the CUPS one is built at first need and kept. Callers share ownership, so
 * replacing the test spooler does not destroy one still in use.
 */
#include "platform/spooler.h"

#include <mutex>

namespace tv::platform {
namespace {
std::mutex g_spooler_mu;
std::shared_ptr<Spooler> g_test_spooler;
}  // namespace

std::shared_ptr<Spooler> spooler() {
  {
    std::lock_guard lk(g_spooler_mu);
    if (g_test_spooler) return g_test_spooler;
  }
  static const std::shared_ptr<Spooler> cups = make_cups_spooler();
  return cups;
}

void set_test_spooler(std::shared_ptr<Spooler> s) {
  std::lock_guard lk(g_spooler_mu);
  g_test_spooler = std::move(s);
}

AppError spool_error(std::string_view fixed, std::string_view detail, int code) {
  return AppError::invalid(std::string(fixed) + ": " + std::string(detail) + " (os error " + std::to_string(code) +
                           ")");
}

bool no_printing_service(const AppError& e) {
  const std::string text = e.message();
  // Relies on the ": " that spool_error() puts before the detail; change both together.
  for (std::string_view detail : {kNoServiceInstalled, kNoServiceRunning})
    if (text.find(std::string(": ") + std::string(detail)) != std::string::npos) return true;
  return false;
}

}  // namespace tv::platform
