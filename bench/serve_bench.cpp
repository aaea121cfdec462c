// Serve mode as a browser meets it: app_info over one kept-alive connection
// beside a new connection per call, against the program started on a fresh
// data folder. Prints p50 and p99 of each. Then as a script's client meets
// it: the head and the body in two writes, with Nagle's delay on.
#include "bench.h"
#include "support/serve_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Its own names: the figures' files compile together in batches.
namespace tv_serve_bench {

namespace {

using Clock = std::chrono::steady_clock;

int connect_to(uint16_t port, bool nodelay = true) {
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
  if (nodelay) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// One call and its whole answer, the head and body sent together or in two
// writes; false on any failure.
bool call(int fd, const tv::test::ServeProcess& s, bool split = false) {
  const std::string head = "POST /ipc/app_info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) +
                           "\r\nAuthorization: Bearer " + s.token +
                           "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n";
  if (split ? !send_all(fd, head) || !send_all(fd, "{}") : !send_all(fd, head + "{}")) return false;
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
  bench::TempDir dir("serve");
  auto s = tv::test::ServeProcess::start({dir / "shop", dir / "config"});
  if (!s.serving()) bench::fail("serve mode printed no address: " + s.first_line + s.err);
  constexpr int kKept = 2000, kFresh = 500;
  {
    std::vector<double> kept, fresh;
    const int fd = connect_to(static_cast<uint16_t>(s.port));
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
      const int one = connect_to(static_cast<uint16_t>(s.port));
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

BENCH_FIGURE(serve_split_request) {
  bench::TempDir dir("serve-split");
  auto s = tv::test::ServeProcess::start({dir / "shop", dir / "config"});
  if (!s.serving()) bench::fail("serve mode printed no address: " + s.first_line + s.err);
  constexpr int kCalls = 200;
  const int together = connect_to(static_cast<uint16_t>(s.port), false);
  const int split = connect_to(static_cast<uint16_t>(s.port), false);
  if (together < 0 || split < 0 || !call(together, s) || !call(split, s, true)) bench::fail("no answer from serve mode");
  const auto one = bench::time_calls("a call in one write failed", kCalls, [&](size_t) { return call(together, s); });
  const auto two = bench::time_calls("a call in two writes failed", kCalls, [&](size_t) { return call(split, s, true); });
  ::close(together);
  ::close(split);
  bench::report("app_info, head and body in two writes", two, "the same in one write", one,
                "no delayed-ACK wait (p50 under 1 ms)");
}

}  // namespace tv_serve_bench
