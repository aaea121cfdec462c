// The whole program from outside, as the browser sees it: spawn of serve
// mode to its printed address and its first answered command, memory idle
// and after many calls, and one kept-alive command call against a bare
// loopback echo.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench.h"
#include "support/serve_process.h"
#include "pc/vault.h"
#include "db/mod.h"

extern char** environ;

// Its own names: the figures' files compile together in batches.
namespace tv_core_bench {

namespace {

using bench::Clock;

void no_delay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A connection to the loopback port, or -1.
int try_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  no_delay(fd);
  return fd;
}

int connect_loopback(int port) {
  int fd = try_connect(port);
  if (fd < 0) bench::fail("connect: " + std::string(strerror(errno)));
  return fd;
}

// Reads one HTTP message (head and Content-Length body) from `fd`; `buf`
// keeps what came after it. Answers the status code (requests: 0).
int read_message(int fd, std::string& buf, std::string* body = nullptr) {
  size_t head_end;
  char chunk[16384];
  while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return -1;
    buf.append(chunk, static_cast<size_t>(n));
  }
  size_t len = 0;
  for (const char* key : {"Content-Length:", "content-length:"}) {
    size_t at = buf.find(key);
    if (at != std::string::npos && at < head_end) len = std::strtoul(buf.c_str() + at + std::strlen(key), nullptr, 10);
  }
  while (buf.size() < head_end + 4 + len) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return -1;
    buf.append(chunk, static_cast<size_t>(n));
  }
  const int status = buf.rfind("HTTP/", 0) == 0 ? std::atoi(buf.c_str() + 9) : 0;
  if (body) *body = buf.substr(head_end + 4, len);
  buf.erase(0, head_end + 4 + len);
  return status;
}

bool write_all(int fd, std::string_view s) {
  for (size_t off = 0; off < s.size();) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// The head of a command call. The core answers only its own address as the
// host, port included, as a browser sends it.
std::string ipc_head(const std::string& command, int port, const std::string& token, size_t length) {
  std::string head = "POST /ipc/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
  return head + "Content-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A kept-alive connection to a running core.
struct Client {
  int fd = -1, port = 0;
  std::string buf, token;
  Client(int p, std::string t) : fd(connect_loopback(p)), port(p), token(std::move(t)) {}
  ~Client() { ::close(fd); }
  bool call(const std::string& command, const std::string& args = "{}") {
    return write_all(fd, ipc_head(command, port, token, args.size()) + args) && read_message(fd, buf) == 200;
  }
};

// The floor of a loopback round trip: a thread that answers every request
// with a small JSON body, blocking sockets, no delay.
struct Echo {
  int listener = -1, port = 0;
  std::thread t;
  Echo() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 4) != 0)
      bench::fail("echo: cannot listen");
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    t = std::thread([this] {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      no_delay(fd);
      std::string buf;
      const std::string body = R"({"version":"0.1.5","name":"Tavrelon POS"})";
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
      while (read_message(fd, buf) == 0 && write_all(fd, answer)) {
      }
      ::close(fd);
    });
  }
  ~Echo() {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    t.join();
  }
};

// Serve mode as a child process on a data folder of its own; a figure that
// fails on the way leaves no core running. Its account service is a closed
// loopback port.
tv::test::ServeProcess serve(const std::filesystem::path& data, const std::filesystem::path& config) {
  auto core = tv::test::ServeProcess::start({data, config, {{"TAVRELON_ACCOUNT_URL", "http://127.0.0.1:9"}}});
  if (!core.serving()) bench::fail("serve mode printed no address: " + core.first_line + core.err);
  return core;
}

// Posts a body of `length` bytes without the token, a chunk at a time, and
// stops sending as soon as an answer comes; answers its status, or -1 when
// the connection ended without one. For a thread of its own: never fails
// the figure.
int post_without_token(int port, size_t length, std::string_view chunk) {
  const int fd = try_connect(port);
  if (fd < 0) return -1;
  const timeval wait{30, 0};  // a core that never answers ends the read, not the figure
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  int status = -1;
  std::string buf;
  if (write_all(fd, ipc_head("import_products", port, "", length))) {
    for (size_t sent = 0; sent < length;) {
      pollfd pf{fd, POLLIN | POLLOUT, 0};
      if (::poll(&pf, 1, 30'000) <= 0 || (pf.revents & (POLLIN | POLLERR | POLLHUP))) break;
      const ssize_t n = ::send(fd, chunk.data(), std::min(chunk.size(), length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) break;
      if (n > 0) sent += static_cast<size_t>(n);
    }
    status = read_message(fd, buf);
  }
  ::close(fd);
  return status;
}

double spawn_floor_us() {
  pid_t pid;
  char t[] = "/bin/true";
  char* argv[] = {t, nullptr};
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, t, nullptr, nullptr, argv, environ) != 0) bench::fail("cannot spawn /bin/true");
  int st;
  ::waitpid(pid, &st, 0);
  return bench::us_since(t0);
}

}  // namespace

BENCH_FIGURE(start) {
  constexpr int kRuns = 12;
  bench::TempDir dir("start");
  std::vector<double> fresh_addr, fresh_first, again_addr, again_first, floor;
  for (int i = 0; i < kRuns; ++i) {
    const auto data = dir / ("shop" + std::to_string(i)), config = dir / "config";
    for (auto* which : {&fresh_addr, &again_addr}) {
      const auto t0 = Clock::now();
      auto core = serve(data, config);
      which->push_back(core.address_us);
      Client c(core.port, core.token);
      if (!c.call("app_info")) bench::fail("app_info was refused");
      (which == &fresh_addr ? fresh_first : again_first).push_back(bench::us_since(t0));
    }
    floor.push_back(spawn_floor_us());
  }
  const auto base = bench::spread(floor);
  bench::report("existing shop: spawn -> address", bench::spread(again_addr), "spawn of /bin/true", base,
                "< 50 ms");
  bench::report("existing shop: -> first answer", bench::spread(again_first), "spawn of /bin/true", base,
                "first paint < 0.5 s on a restart");
  bench::report("fresh shop: spawn -> address", bench::spread(fresh_addr), "spawn of /bin/true", base, "-");
  bench::report("fresh shop: -> first answer", bench::spread(fresh_first), "spawn of /bin/true", base, "-");
}

BENCH_FIGURE(command_path) {
  constexpr size_t kCalls = 3000;
  bench::TempDir dir("cmd");
  auto core = serve(dir / "shop", dir / "config");
  const double idle_mb = bench::rss_mb(core.pid);
  Echo echo;
  Client to_echo(echo.port, "x"), to_core(core.port, core.token);
  // Warm both, then interleave them so both see the same load.
  for (int i = 0; i < 50; ++i)
    if (!to_core.call("app_info") || !to_core.call("shop_info") || !to_echo.call("app_info")) bench::fail("warm-up");
  std::vector<double> app, shop, floor;
  for (size_t i = 0; i < kCalls; ++i) {
    auto t0 = Clock::now();
    if (!to_core.call("app_info")) bench::fail("app_info was refused");
    app.push_back(bench::us_since(t0));
    t0 = Clock::now();
    if (!to_core.call("shop_info")) bench::fail("shop_info was refused");
    shop.push_back(bench::us_since(t0));
    t0 = Clock::now();
    if (!to_echo.call("app_info")) bench::fail("the echo failed");
    floor.push_back(bench::us_since(t0));
  }
  const auto base = bench::spread(floor);
  bench::report("app_info, kept-alive connection", bench::spread(app), "loopback echo, TCP_NODELAY", base,
                "p50 < 1 ms");
  bench::report("shop_info, kept-alive connection", bench::spread(shop), "loopback echo, TCP_NODELAY", base,
                "p50 < 1 ms");
  // Mixed calls to 10k, then memory again.
  const char* mix[] = {"app_info", "shop_info", "find_by_barcode", "search_products"};
  for (size_t i = 0; i < 10'000 - 2 * kCalls - 100; ++i) {
    const char* c = mix[i % 4];
    to_core.call(c, i % 4 == 3 ? R"({"query":"ri"})" : i % 4 == 2 ? R"({"code":"1"})" : "{}");
  }
  std::printf("  %-34s idle %.1f MB, after 10k mixed calls %.1f MB   goal: < 64 MB idle\n", "serve mode RSS", idle_mb,
              bench::rss_mb(core.pid));
}

// Many large bodies without the token at once: each is refused from its
// head and never read, so the core's memory stays near its idle size.
BENCH_FIGURE(serve_untokened_posts) {
  constexpr int kPosts = 64;
  constexpr size_t kBody = size_t{60} << 20;
  bench::TempDir dir("posts");
  auto core = serve(dir / "shop", dir / "config");
  if (!Client(core.port, core.token).call("app_info")) bench::fail("app_info was refused");
  const double idle_mb = bench::rss_mb(core.pid), start_peak_mb = bench::peak_rss_mb(core.pid);

  const std::string chunk(size_t{1} << 20, 'x');
  std::vector<int> status(kPosts, -1);
  std::vector<double> took(kPosts);
  std::vector<std::thread> posts;
  for (int i = 0; i < kPosts; ++i)
    posts.emplace_back([&, i] {
      const auto t0 = Clock::now();
      status[i] = post_without_token(core.port, kBody, chunk);
      took[i] = bench::us_since(t0);
    });
  for (auto& t : posts) t.join();
  const double peak_mb = bench::peak_rss_mb(core.pid);
  if (!Client(core.port, core.token).call("app_info")) bench::fail("app_info was refused after the posts");

  const auto refused = std::count(status.begin(), status.end(), 401);
  const auto unanswered = std::count(status.begin(), status.end(), -1);
  if (refused + unanswered != kPosts) bench::fail("a post without the token was answered other than 401");
  bench::report("60 MB post, no token -> refused", bench::spread(took), "401 from the head, body unread");
  std::printf("  %-34s %lld of %d answered 401, %lld cut off before the answer was read\n", "posts at once",
              static_cast<long long>(refused), kPosts, static_cast<long long>(unanswered));
  std::printf("  %-34s idle %.1f MB (peak of the start %.1f MB), peak with the posts %.1f MB   goal: < 200 MB\n",
              "serve mode RSS", idle_mb, start_peak_mb, peak_mb);
  std::fflush(stdout);
}

BENCH_FIGURE(open_migrate_new) {
  bench::TempDir dir("open");
  tv::DbKey key{};
  key.fill(7);
  auto s = bench::time_calls("open_db", 20, [&](size_t i) {
    auto conn = tv::open_db(dir / ("db" + std::to_string(i) + ".db"), key);
    if (conn) sqlite3_close_v2(*conn);
    return conn.ok();
  });
  bench::report("open and migrate a new database", s, "-");
}

}  // namespace tv_core_bench
