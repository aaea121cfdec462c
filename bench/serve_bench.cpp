// Serve mode as a browser meets it: app_info over one kept-alive connection
// beside a new connection per call, against the program started on a fresh
// data folder. Prints p50 and p99 of each.
#include "bench.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Served {
  pid_t pid = -1;
  uint16_t port = 0;
  std::string token;
  fs::path dir;
  ~Served() {
    bench::stop_child(pid);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The program beside this benchmark, in serve mode on a free port.
bool start(Served& s, std::string& why) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "tavrelon";
  s.dir = fs::temp_directory_path() / ("tvbench-serve-" + std::to_string(::getpid()));
  fs::remove_all(s.dir);
  fs::create_directories(s.dir);
  int out[2];
  if (::pipe(out) != 0) return why = "pipe failed", false;
  s.pid = ::fork();
  if (s.pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("TAVRELON_DATA_DIR", s.dir.c_str(), 1);
    ::execl(program.c_str(), "tavrelon", "--serve", "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  // http://127.0.0.1:PORT/?token=TOKEN
  const auto colon = line.rfind(':'), slash = line.find('/', colon), eq = line.find("token=");
  if (colon == std::string::npos || slash == std::string::npos || eq == std::string::npos)
    return why = "no address from " + program.string() + ": " + line, false;
  s.port = static_cast<uint16_t>(std::stoi(line.substr(colon + 1, slash - colon - 1)));
  s.token = line.substr(eq + 6);
  return true;
}

int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // A browser's client sends without delay; the server's answer is measured.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One call and its whole answer; false on any failure.
bool call(int fd, const Served& s) {
  const std::string req = "POST /ipc/app_info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) +
                          "\r\nAuthorization: Bearer " + s.token +
                          "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return false;
  std::string got;
  char buf[4096];
  size_t want = std::string::npos;
  while (want == std::string::npos || got.size() < want) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    const auto end = got.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos) {
      const auto at = got.find("Content-Length: ");
      if (at == std::string::npos || at > end) return false;
      want = end + 4 + std::stoul(got.substr(at + 16));
    }
  }
  return got.starts_with("HTTP/1.1 200");
}

}  // namespace

BENCH_FIGURE(serve_app_info) {
  Served s;
  std::string why;
  if (!start(s, why)) {
    bench::fail(why.c_str());
  }
  constexpr int kKept = 2000, kFresh = 500;
  {
    std::vector<double> kept, fresh;
    const int fd = connect_to(s.port);
    if (fd < 0 || !call(fd, s)) {  // the first call warms the path
      bench::fail("no answer from serve mode");
    }
    for (int i = 0; i < kKept; ++i) {
      const auto t = Clock::now();
      if (!call(fd, s)) {
        bench::fail("a kept-alive call failed");
      }
      kept.push_back(bench::us_since(t));
    }
    ::close(fd);
    for (int i = 0; i < kFresh; ++i) {
      const auto t = Clock::now();
      const int one = connect_to(s.port);
      const bool ok = one >= 0 && call(one, s);
      if (one >= 0) ::close(one);
      if (!ok) {
        bench::fail("a call on a new connection failed");
      }
      fresh.push_back(bench::us_since(t));
    }
    const auto k = bench::spread(kept), f = bench::spread(fresh);
    bench::report("app_info in serve mode, one kept-alive connection", k, "a new connection per call", f,
                  "p50 under 1 ms");
  }
}
