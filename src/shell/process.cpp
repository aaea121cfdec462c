#include "shell/process.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/program.h"

namespace tv::shell {

void reexec_self(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Sockets of open connections must not outlive this run, or the pages
  // would wait on them instead of reconnecting.
  ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  ::execv(platform::restart_target().c_str(), argv.data());
}

}  // namespace tv::shell
