/*
 * Holds the path the next restart executes, guarded by a mutex; readers get a copy, which a later
 * change can't touch.
 */
#include "platform/program.h"

#include <mutex>

namespace tv::platform {

namespace {
std::mutex g_program_mu;
std::filesystem::path g_target = kRunningImage;
}  // namespace

std::filesystem::path restart_target() {
  std::lock_guard lk(g_program_mu);
  return g_target;
}

void set_restart_target(std::filesystem::path program) {
  std::lock_guard lk(g_program_mu);
  g_target = std::move(program);
}

}  // namespace tv::platform
