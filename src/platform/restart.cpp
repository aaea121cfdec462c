/*
 * Rebuilds the argument list from /proc and executes the running image in the same process.
 * Arguments are read first, so a failure there returns with nothing changed; then output is
 * flushed and descriptors are marked, just before the exec.
 */
#include "platform/restart.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tv::platform {
namespace {

void close_on_exec_above_stderr() {
  // The flag marks descriptors instead of closing them, so they stay usable if the exec fails.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: mark each descriptor still open.
  const long max = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

Status restart_program() {
  auto cmdline = read_file("/proc/self/cmdline");
  if (!cmdline) return cmdline.error();
  // NUL-separated arguments, each ending in NUL.
  std::vector<std::string> args;
  std::string cur;
  for (uint8_t b : *cmdline) {
    // An empty argument is kept: a, NUL, NUL, b, NUL gives three arguments.
    if (b == 0) {
      args.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += static_cast<char>(b);
    }
  }
  if (!cur.empty()) args.push_back(std::move(cur));
  if (args.empty()) return io_error(ENOEXEC);
  std::vector<char*> argv;
  // Taken only once `args` is complete, as growing it could move the strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);  // buffered output would be lost across the exec
  close_on_exec_above_stderr();
  ::execv("/proc/self/exe", argv.data());
  return io_error(errno);
}

}  // namespace tv::platform
