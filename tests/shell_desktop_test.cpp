// The program with its desktop window, on an X server of its own (Xvfb): the
// page is served from the embedded table and its app_ready shows the window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support.h"

namespace tv {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of the pipe the child writes to
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status;
      for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(100'000);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    if (out >= 0) ::close(out);
  }
};

// Starts `argv` with `fd` of the child on a fresh pipe, stdout silenced.
void spawn(Child& c, std::vector<std::string> argv, int fd, const std::vector<std::string>& env) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  c.pid = ::fork();
  if (c.pid == 0) {
    ::close(p[0]);
    if (p[1] != fd) {
      ::dup2(p[1], fd);
      ::close(p[1]);
    }
    if (fd != 1) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
    }
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(p[1]);
  c.out = p[0];
}

// Reads lines until one contains `want`, for up to `secs` seconds.
bool read_until(int fd, std::string& seen, const std::string& want, int secs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
  while (seen.find(want) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, n);
  }
  return true;
}

TEST(ShellDesktop, TheWindowOpensAndAppReadyShowsIt) {
  if (::access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  Child x;
  spawn(x, {kXvfb, "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, 3, {});
  std::string number;
  ASSERT_TRUE(read_until(x.out, number, "\n", 30)) << "Xvfb did not start";
  number.pop_back();

  test::TempDir data;
  Child app;
  spawn(app, {TAVRELON_BINARY}, 2,
        {"DISPLAY=:" + number, "TAVRELON_DATA_DIR=" + data.path().string(), "TAVRELON_TRACE_CALLS=1",
         "WAYLAND_DISPLAY="});
  std::string trace;
  EXPECT_TRUE(read_until(app.out, trace, "tavrelon: call main app_ready\n", 90)) << trace;
  EXPECT_TRUE(read_until(app.out, trace, "tavrelon: window main shown\n", 30)) << trace;
  EXPECT_EQ(trace.find("not allowed"), std::string::npos) << trace;
}

}  // namespace
}  // namespace tv
