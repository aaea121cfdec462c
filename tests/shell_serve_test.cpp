// Serve mode through real HTTP on a loopback port: the token, the origin and
// host checks, window labels decided by the served page, the pages and their
// policy, call bodies, and events by Server-Sent Events.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <regex>
#include <thread>

#include "db/migrations.h"
#include "users/users.h"
#include "shell/http_server.h"
#include "shell/serve.h"
#include "support.h"

namespace tv::shell {
const EmbeddedTable& fixture_files();

namespace {

using ipc::json;

const std::string kToken(64, 'a');

// On a busy machine an answer can take seconds; every wait ends as soon as
// its answer is there, so a generous bound costs a passing run nothing.
constexpr int kWaitSeconds = 60;

httplib::Client patient_client(uint16_t port) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(kWaitSeconds);
  c.set_write_timeout(kWaitSeconds);
  return c;
}

// A request that got no answer says why before a caller reads it.
httplib::Result checked(httplib::Result r, const std::string& target) {
  EXPECT_TRUE(r) << target << ": " << httplib::to_string(r.error());
  return r;
}

// An open event stream, read on a thread of its own until the server stops.
struct Stream {
  Stream(uint16_t port, httplib::Headers headers) {
    th = std::thread([this, port, headers] {
      auto c = patient_client(port);
      c.Get(
          "/events", headers,
          [this](const httplib::Response& r) {
            std::lock_guard lk(mu);
            status = r.status;
            cv.notify_all();
            return true;
          },
          [this](const char* d, size_t n) {
            std::lock_guard lk(mu);
            text.append(d, n);
            cv.notify_all();
            return true;
          });
      std::lock_guard lk(mu);
      ended = true;
      cv.notify_all();
    });
  }
  ~Stream() { th.join(); }
  bool has(const std::string& needle) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(kWaitSeconds), [&] { return text.find(needle) != std::string::npos; });
  }
  int final_status() {
    std::unique_lock lk(mu);
    cv.wait_for(lk, std::chrono::seconds(kWaitSeconds), [&] { return ended; });
    return status;
  }
  std::string seen() {
    std::lock_guard lk(mu);
    return text;
  }
  std::thread th;
  std::mutex mu;
  std::condition_variable cv;
  std::string text;
  int status = 0;
  bool ended = false;
};


// A raw loopback connection, for requests no client library sends: heads
// left half-sent, bodies announced and never sent.
class RawConn {
 public:
  explicit RawConn(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConn() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;
  bool send(const std::string& bytes) {
    return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // What arrives until `needle` shows or the wait ends.
  std::string read_until(const std::string& needle) {
    std::string got;
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    while (got.find(needle) == std::string::npos && ::poll(&p, 1, kWaitSeconds * 1000) == 1) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  int fd() const { return fd_; }
  // Still connected: the server has not closed it.
  bool open() {
    char c;
    ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The server's end, in this process, of the connection whose client end is
// `client`; -1 when there is none.
int server_end(int client) {
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  if (::getsockname(client, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return -1;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(e.path().filename().string());
    sockaddr_in peer{};
    socklen_t n = sizeof peer;
    if (fd != client && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) == 0 && n == sizeof peer &&
        peer.sin_family == AF_INET && peer.sin_port == mine.sin_port && peer.sin_addr.s_addr == mine.sin_addr.s_addr)
      return fd;
  }
  return -1;
}

// Linux delays the ACK of what arrives on a connection that has had a quick
// answer; a client with Nagle's delay on then holds a body sent apart from its
// head until that ACK. The head handler runs right after the head was read.
TEST(ServeSockets, WhatArrivesIsAcknowledgedAtOnce) {
  std::atomic<int> client{-1};
  std::vector<int> quick;
  HttpServer server(
      [&](const HttpRequest&) -> std::optional<HttpResponse> {
        int v = -1;
        socklen_t len = sizeof v;
        ::getsockopt(server_end(client), IPPROTO_TCP, TCP_QUICKACK, &v, &len);
        quick.push_back(v);
        return std::nullopt;
      },
      [](HttpRequest req, std::shared_ptr<Responder> r) {
        HttpResponse a;
        a.body = "answer:" + req.body;
        r->respond(a);
      });
  auto port = server.bind(0);
  ASSERT_TRUE(port);
  std::thread loop([&] { server.run(); });
  {
    RawConn c(*port);
    client = c.fd();
    const std::string head = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n";
    EXPECT_TRUE(c.send(head + "p1"));
    EXPECT_NE(c.read_until("answer:p1").find("answer:p1"), std::string::npos);
    EXPECT_TRUE(c.send(head));
    EXPECT_TRUE(c.send("p2"));
    EXPECT_NE(c.read_until("answer:p2").find("answer:p2"), std::string::npos);
  }
  server.stop();
  loop.join();
  EXPECT_EQ(quick, (std::vector<int>{1, 1}));
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    states.put(t.db);
    states.put(std::make_shared<CounterSession>());
    states.put(std::make_shared<RootDir>());
    auto table = std::make_shared<CommandTable>(*build_command_table());
    // A stand-in raw-body command that shows what reached it.
    table->define("read_sheet", [](Invocation& in) {
      const Call& c = in.call();
      ipc::ojson j;
      j["window"] = c.window;
      j["headers"] = c.headers;
      j["bytes"] = std::holds_alternative<Bytes>(c.payload) ? static_cast<int64_t>(std::get<Bytes>(c.payload).size())
                                                            : int64_t{-1};
      return reply_value(j);
    });
    dispatcher = std::make_unique<Dispatcher>(table, states, shell);
    shell.attach(dispatcher.get());
    auto bound = shell.bind(0);
    ASSERT_TRUE(bound);
    port = *bound;
    origin = "http://127.0.0.1:" + std::to_string(port);
    server = std::thread([this] { shell.run(); });
  }
  void TearDown() override {
    shell.stop();
    server.join();
  }

  httplib::Result get(const std::string& target, httplib::Headers h = {}) {
    return checked(patient_client(port).Get(target, h), target);
  }
  httplib::Result post(const std::string& path, const std::string& body, httplib::Headers h,
                       const std::string& type = "application/json") {
    return checked(patient_client(port).Post(path, h, body, type), path);
  }
  static httplib::Headers bearer(const std::string& token = kToken) {
    return {{"Authorization", "Bearer " + token}};
  }
  // The id of the page served for `target`, as a browser would load it.
  std::string page_id(const std::string& target, const std::string& dest = "document") {
    auto r = get(target, {{"Sec-Fetch-Dest", dest}, {"Sec-Fetch-Site", "none"}});
    std::smatch m;
    std::regex re("data-page=\"([^\"]*)\"");
    if (!r || !std::regex_search(r->body, m, re)) return "<none>";
    return m[1];
  }
  httplib::Headers browser(const std::string& page) {
    return {{"Authorization", "Bearer " + kToken},
            {"X-Tavrelon-Page", page},
            {"Origin", origin},
            {"Sec-Fetch-Site", "same-origin"}};
  }
  Stream& stream(const httplib::Headers& h) {
    streams.push_back(std::make_unique<Stream>(port, h));
    return *streams.back();
  }
  std::optional<std::string> setting(std::string_view key) { return *setting_get(t.conn(), key); }

  test::TestDb t;
  States states;
  ServeShell shell{fixture_files(), app_acl(), kToken};
  std::unique_ptr<Dispatcher> dispatcher;
  uint16_t port = 0;
  std::string origin;
  std::thread server;
  std::vector<std::unique_ptr<Stream>> streams;
};

TEST(ShellPageIds, OnlyMintedIdsNameALabel) {
  PageIds ids(kToken);
  auto main = ids.mint("main");
  auto display = ids.mint("display");
  EXPECT_NE(ids.mint("main"), main);
  EXPECT_EQ(ids.label_of(main), "main");
  EXPECT_EQ(ids.label_of(display), "display");
  std::string forged = "main" + display.substr(display.find('.'));
  EXPECT_EQ(ids.label_of(forged), std::nullopt);
  EXPECT_EQ(ids.label_of(""), std::nullopt);
  EXPECT_EQ(ids.label_of("main"), std::nullopt);
  EXPECT_EQ(PageIds(std::string(64, 'b')).label_of(main), std::nullopt);
  EXPECT_EQ(PageIds(kToken).label_of(main), "main");  // a restart with the same token keeps the pages
}

TEST_F(ServeTest, CallsWithoutTheTokenRunNothing) {
  const std::string body = R"({"on":true})";
  for (const auto& h : {httplib::Headers{}, bearer("wrong"), bearer(kToken + "a"), bearer(kToken.substr(1)),
                        httplib::Headers{{"Authorization", "Basic " + kToken}}, httplib::Headers{{"Authorization", kToken}}}) {
    auto r = post("/ipc/set_display_on_start", body, h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(json::parse(r->body), "missing or wrong token");
  }
  auto listen = post("/listen", R"({"event":"display-update"})", {});
  EXPECT_EQ(listen->status, 401);
  auto events = get("/events");
  EXPECT_EQ(events->status, 401);
  EXPECT_EQ(setting(setting_key::kDisplayOnStart), std::nullopt);

  auto ok = post("/ipc/set_display_on_start", body, bearer());
  EXPECT_EQ(ok->status, 200) << ok->body;
  EXPECT_EQ(ok->body, "null");
  EXPECT_EQ(setting(setting_key::kDisplayOnStart), "1");
}

TEST_F(ServeTest, OtherOriginsAndHostsAreRefused) {
  const std::string body = R"({"on":false})";
  for (const auto& extra : {httplib::Headers{{"Origin", "http://example.com"}},
                            httplib::Headers{{"Origin", "http://127.0.0.1:1"}},
                            httplib::Headers{{"Origin", "null"}},
                            httplib::Headers{{"Sec-Fetch-Site", "cross-site"}},
                            httplib::Headers{{"Sec-Fetch-Site", "same-site"}}}) {
    auto h = bearer();
    h.insert(extra.begin(), extra.end());
    auto r = post("/ipc/set_display_on_start", body, h);
    EXPECT_EQ(r->status, 403) << extra.begin()->second;
    EXPECT_EQ(json::parse(r->body), "requests from another origin are refused");
  }
  for (const std::string& host : std::vector<std::string>{"example.com", "example.com:" + std::to_string(port), "127.0.0.1:1", ""}) {
    auto r = get("/", {{"Host", host}});
    EXPECT_EQ(r->status, 403) << host;
    auto h = bearer();
    h.emplace("Host", host);
    EXPECT_EQ(post("/ipc/set_display_on_start", body, h)->status, 403) << host;
  }
  EXPECT_EQ(setting(setting_key::kDisplayOnStart), std::nullopt);
  EXPECT_EQ(get("/", {{"Host", "localhost:" + std::to_string(port)}})->status, 200);
}

TEST_F(ServeTest, TheServedPageDecidesTheWindow) {
  const std::string main = page_id("/?token=" + kToken);
  const std::string display = page_id("/index.html?display=1&token=" + kToken);
  ASSERT_TRUE(main.starts_with("main.")) << main;
  ASSERT_TRUE(display.starts_with("display.")) << display;

  auto info = post("/ipc/app_info", "{}", browser(main));
  EXPECT_EQ(info->status, 200);
  EXPECT_EQ(info->body, R"({"version":"0.1.5","schema":)" + std::to_string(kSchemaVersion) + R"(,"encrypted":true,"shopsRebuilt":false})");

  for (const char* cmd : {"app_info", "app_ready", "display_update"}) {
    auto r = post(std::string("/ipc/") + cmd, "{}", browser(display));
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(json::parse(r->body), "command `" + std::string(cmd) + "` not allowed on window `display`");
  }
  EXPECT_EQ(post("/listen", R"({"event":"display-update"})", browser(display))->status, 200);
  EXPECT_EQ(post("/unlisten", R"({"event":"display-update"})", browser(display))->status, 200);
  EXPECT_EQ(post("/open", R"({"url":"https://wa.me/919876543210"})", browser(display))->status, 400);
  EXPECT_EQ(post("/open", R"({"url":"https://wa.me/919876543210"})", browser(main))->status, 200);
  auto other = post("/open", R"({"url":"https://example.com/"})", browser(main));
  EXPECT_EQ(other->status, 400);
  EXPECT_EQ(json::parse(other->body), "not allowed to open the URL `https://example.com/`");

  // A page cannot name itself main: an altered id, none, or one of a fetch.
  std::string forged = "main" + display.substr(display.find('.'));
  const std::string not_ours = "command `app_info` not allowed: the calling page is not one of this program's";
  for (const std::string& id : {forged, std::string(), page_id("/", "empty"), page_id("/", "iframe")}) {
    auto r = post("/ipc/app_info", "{}", browser(id));
    EXPECT_EQ(r->status, 400) << id;
    EXPECT_EQ(json::parse(r->body), not_ours) << id;
  }
  EXPECT_EQ(page_id("/", "empty"), "");

  // A script sends no browser headers and calls as the main window.
  auto script = post("/ipc/app_info", "{}", bearer());
  EXPECT_EQ(script->status, 200);
  auto refused = post("/ipc/App_info", "{}", bearer());
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(json::parse(refused->body), "command `App_info` not allowed on window `main`");
  auto spaced = post("/ipc/app_info%20", "{}", bearer());
  EXPECT_EQ(json::parse(spaced->body), "command `app_info ` not allowed on window `main`");
}

TEST_F(ServeTest, PagesComeFromTheTableWithTheirPolicy) {
  std::set<std::string> nonces;
  for (const std::string& target : std::vector<std::string>{"/", "/billing", "/index.html?display=1", "/?token=" + kToken}) {
    auto r = get(target);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << target;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << target;
    // The page interface comes first, before any script of the page.
    EXPECT_LT(r->body.find("<script src=\"/__tavrelon/shell.js\""), r->body.find("<script type=\"module\""));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r->body, m, std::regex("<style nonce=\"([0-9]+)\">")));
    nonces.insert(m[1]);
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("'nonce-" + std::string(m[1]) + "'"),
              std::string::npos);
  }
  EXPECT_EQ(nonces.size(), 4u);

  auto font = get("/assets/inter-latin-wght-normal-fixture.woff2");
  EXPECT_EQ(font->get_header_value("Content-Type"), "application/font-woff");
  EXPECT_TRUE(font->get_header_value("Content-Security-Policy").empty());
  // A file named by its content may be kept; the page and the interface never.
  EXPECT_EQ(font->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  auto script = get("/__tavrelon/shell.js");
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
  EXPECT_NE(script->body.find("__TAVRELON_SHELL__"), std::string::npos);
}

TEST_F(ServeTest, CallBodies) {
  auto h = bearer();
  h.emplace("file-name", "%E0%A4%95%20list.csv");
  h.emplace("Cookie", "a=b");
  auto r = post("/ipc/read_sheet", std::string("PK\x03\x04\0\1", 6), h, "application/octet-stream");
  ASSERT_EQ(r->status, 200) << r->body;
  auto got = json::parse(r->body);
  EXPECT_EQ(got["window"], "main");
  EXPECT_EQ(got["bytes"], 6);
  EXPECT_EQ(got["headers"]["file-name"], "%E0%A4%95%20list.csv");  // as sent, not decoded
  EXPECT_FALSE(got["headers"].contains("authorization"));
  EXPECT_FALSE(got["headers"].contains("cookie"));

  // A page's headers arrive exactly as it gave them.
  auto page = browser(page_id("/"));
  page.emplace("X-Tavrelon-Headers", "%7B%22File-Name%22%3A%22100%2525%20cotton.xlsx%22%2C%22drawer%22%3A%221%22%7D");
  auto from_page = post("/ipc/read_sheet", "PK", page, "application/octet-stream");
  ASSERT_EQ(from_page->status, 200) << from_page->body;
  auto headers = json::parse(from_page->body)["headers"];
  EXPECT_EQ(headers, (json{{"file-name", "100%25 cotton.xlsx"}, {"drawer", "1"}}));
  page.erase("X-Tavrelon-Headers");
  page.emplace("X-Tavrelon-Headers", "%5B1%5D");
  EXPECT_EQ(json::parse(post("/ipc/read_sheet", "PK", page, "application/octet-stream")->body),
            "the headers of the call are not valid");

  auto as_json = post("/ipc/read_sheet", R"({"x":1})", bearer());
  EXPECT_EQ(json::parse(as_json->body)["bytes"], -1);

  auto bytes = post("/ipc/set_display_on_start", "\x01\x02", bearer(), "application/octet-stream");
  EXPECT_EQ(bytes->status, 400);
  EXPECT_EQ(json::parse(bytes->body), "invalid args `on` for command `set_display_on_start`: command "
                                      "set_display_on_start expected a value for key on but the IPC call used a "
                                      "bytes payload");
  auto broken = post("/ipc/set_display_on_start", R"({"on":)", bearer());
  EXPECT_EQ(broken->status, 400);
  EXPECT_EQ(json::parse(broken->body),
            "invalid args for command `set_display_on_start`: EOF while parsing a value at line 1 column 6");
  auto empty = post("/ipc/set_display_on_start", "", bearer());
  EXPECT_EQ(json::parse(empty->body),
            "invalid args `on` for command `set_display_on_start`: command set_display_on_start missing required key on");
}

// Open event streams and heads left half-sent hold no thread of the server:
// with 64 streams and 128 such heads a call still answers, and the streams
// stay open. (The heads are cut after a few seconds, so only the streams
// are checked afterwards.)
TEST_F(ServeTest, OpenStreamsAndHalfSentHeadsStopNoCall) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::vector<std::unique_ptr<RawConn>> streams, halves;
  for (int i = 0; i < 64; ++i) {
    auto& c = streams.emplace_back(std::make_unique<RawConn>(port));
    ASSERT_TRUE(c->send("GET /events HTTP/1.1\r\n" + host + "Authorization: Bearer " + kToken +
                        "\r\nX-Tavrelon-Page: " + page_id("/") + "\r\nOrigin: " + origin + "\r\n\r\n"));
    ASSERT_NE(c->read_until(": connected").find("200 OK"), std::string::npos) << i;
  }
  for (int i = 0; i < 128; ++i) {
    auto& c = halves.emplace_back(std::make_unique<RawConn>(port));
    ASSERT_TRUE(c->send("POST /ipc/app_info HTTP/1.1\r\n" + host));
  }
  auto info = post("/ipc/app_info", "{}", bearer());
  ASSERT_EQ(info->status, 200) << info->body;
  EXPECT_EQ(json::parse(info->body)["encrypted"], true);
  for (auto& c : streams) EXPECT_TRUE(c->open());
}

// A body is refused from its head: without the token, or larger than the
// largest a command takes, the answer comes before a byte of it was sent.
TEST_F(ServeTest, BodiesAreRefusedUnreadFromTheirHead) {
  const std::string head = "POST /ipc/read_sheet HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nContent-Type: application/octet-stream\r\n";
  RawConn no_token(port);
  ASSERT_TRUE(no_token.send(head + "Content-Length: 62914560\r\n\r\n"));
  EXPECT_TRUE(no_token.read_until("missing or wrong token").starts_with("HTTP/1.1 401"));

  RawConn too_big(port);
  ASSERT_TRUE(too_big.send(head + "Authorization: Bearer " + kToken + "\r\nContent-Length: " +
                           std::to_string((64u << 20) + 1) + "\r\n\r\n"));
  EXPECT_TRUE(too_big.read_until("\r\n\r\n").starts_with("HTTP/1.1 413"));
}

// Bodies sent flat out behind a head without the token, many at once: each
// is answered 401 and cut off long before all of it went in, so no body is
// kept whole, however fast its client sends.
TEST_F(ServeTest, BodiesSentFlatOutBehindARefusedHeadAreCutOff) {
  constexpr size_t kBody = size_t{60} << 20;
  const std::string head = "POST /ipc/read_sheet HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(kBody) + "\r\n\r\n";
  const std::string chunk(size_t{1} << 20, 'x');
  struct Post {
    size_t sent = 0;
    std::string answer;
  };
  std::vector<Post> posts(16);
  std::vector<std::thread> clients;
  for (auto& p : posts)
    clients.emplace_back([&, &p = p] {
      RawConn c(port);
      if (!c.send(head)) return;
      while (p.sent < kBody && c.send(chunk)) p.sent += chunk.size();
      p.answer = c.read_until("missing or wrong token");
    });
  for (auto& t : clients) t.join();
  for (const auto& p : posts) {
    EXPECT_TRUE(p.answer.starts_with("HTTP/1.1 401")) << p.answer;
    EXPECT_LT(p.sent, kBody);
  }
  EXPECT_EQ(post("/ipc/app_info", "{}", bearer())->status, 200);
}

// A request whose frame or target is in doubt is answered 400 and its
// connection closed, so nothing sent behind it runs as a request of its own.
TEST_F(ServeTest, DoubtfulFramingIsRefusedAndEndsTheConnection) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string auth = "Authorization: Bearer " + kToken + "\r\nContent-Type: application/json\r\n";
  const std::string hidden = "POST /ipc/set_display_on_start HTTP/1.1\r\n" + host + auth +
                             "Content-Length: 11\r\n\r\n{\"on\":true}";
  const std::string body = "{}" + hidden;
  const std::string len = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const std::string& head : {host + auth + "Content-Length: 2\r\n" + len,
                                  host + auth + len + "Content-Length: 2\r\n",
                                  host + "Host: evil.example\r\n" + auth + "Content-Length: 2\r\n",
                                  host + "host: 127.0.0.1:" + std::to_string(port) + "\r\n" + auth + "Content-Length: 2\r\n"}) {
    RawConn c(port);
    ASSERT_TRUE(c.send("POST /ipc/app_info HTTP/1.1\r\n" + head + "\r\n" + body));
    const std::string got = c.read_until("\r\n\r\n");
    EXPECT_TRUE(got.starts_with("HTTP/1.1 400")) << head << got;
    EXPECT_EQ(c.read_until("HTTP/1.1 200").find("HTTP/1.1"), std::string::npos) << head;
    EXPECT_FALSE(c.open()) << head;
  }
  EXPECT_EQ(setting(setting_key::kDisplayOnStart), std::nullopt);

  RawConn same(port);  // a length repeated alike frames the request as one would
  ASSERT_TRUE(same.send("POST /ipc/app_info HTTP/1.1\r\n" + host + auth + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"));
  EXPECT_TRUE(same.read_until("\r\n\r\n").starts_with("HTTP/1.1 200"));
}

// A call's body is read by the argument reader, not a general JSON parser:
// -0 stays a float, the last of a repeated key wins, and nesting is bounded.
TEST_F(ServeTest, CallBodiesGoThroughTheArgumentReader) {
  auto minus_zero = post("/ipc/set_daily_target", R"({"paise":-0})", bearer());
  EXPECT_EQ(minus_zero->status, 400);
  EXPECT_EQ(json::parse(minus_zero->body), "invalid args `paise` for command `set_daily_target`: invalid type: "
                                           "floating point `-0.0`, expected i64");
  EXPECT_EQ(setting(setting_key::kDailyTarget), std::nullopt);

  auto repeated = post("/ipc/set_daily_target", R"({"paise":-0,"paise":500})", bearer());
  EXPECT_EQ(repeated->status, 200) << repeated->body;
  EXPECT_EQ(setting(setting_key::kDailyTarget), "500");

  auto nested = [](size_t depth) {
    return R"({"payload":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  auto deep = post("/ipc/set_daily_target", nested(5000), bearer());
  EXPECT_EQ(deep->status, 400);
  EXPECT_EQ(json::parse(deep->body),
            "invalid args for command `set_daily_target`: recursion limit exceeded at line 1 column 139");
  // Far deeper than any stack would take: still one refusal, and the server goes on.
  auto deeper = post("/ipc/display_update", nested(90000), bearer());
  EXPECT_EQ(deeper->status, 400);
  EXPECT_NE(json::parse(deeper->body).get<std::string>().find("recursion limit exceeded"), std::string::npos);
  auto at_limit = post("/ipc/display_update", nested(127), bearer());
  EXPECT_EQ(at_limit->status, 200) << at_limit->body;
}

TEST_F(ServeTest, EventsReachTheirWindows) {
  Stream& main = stream(browser(page_id("/")));
  Stream& display = stream(browser(page_id("/index.html?display=1")));
  ASSERT_TRUE(main.has("event: __tavrelon:run\ndata: \""));
  ASSERT_TRUE(display.has("event: __tavrelon:run\ndata: \""));
  EXPECT_EQ(main.status, 200);
  EXPECT_TRUE(shell.has_window("display"));
  EXPECT_TRUE(shell.has_window("main"));

  const std::string payload = R"({"shop":"Sharma Store","lines":[],"totalPaise":1050,"extra":{"x":[1,2.5,"z"]}})";
  auto r = post("/ipc/display_update", R"({"payload":)" + payload + "}", bearer());
  EXPECT_EQ(r->body, "null");
  const std::string head = "event: display-update\ndata: ";
  ASSERT_TRUE(display.has(head));
  std::string seen = display.seen();
  size_t at = seen.find(head) + head.size();
  EXPECT_EQ(json::parse(seen.substr(at, seen.find('\n', at) - at)), json::parse(payload));

  ASSERT_TRUE(shell.emit("", "wa-queue", R"({"n":1})"));
  EXPECT_TRUE(main.has("event: wa-queue\ndata: {\"n\":1}\n\n"));
  EXPECT_TRUE(display.has("event: wa-queue"));
  EXPECT_EQ(main.seen().find("display-update"), std::string::npos);

  // A page without a valid id gets no stream at all.
  EXPECT_EQ(stream(browser("")).final_status(), 400);
}

TEST_F(ServeTest, TheDisplayTabIsOpenedFocusedAndClosedThroughThePages) {
  auto none = post("/ipc/open_customer_display", "{}", bearer());
  EXPECT_EQ(none->status, 400);
  EXPECT_EQ(json::parse(none->body)["message"],
            "couldn't open the customer display: no page of the program is open in a browser");

  Stream& main = stream(browser(page_id("/")));
  ASSERT_TRUE(main.has("__tavrelon:run"));
  EXPECT_EQ(post("/ipc/display_update", R"({"payload":{"shop":"x"}})", bearer())->body, "null");
  EXPECT_EQ(post("/ipc/open_customer_display", "{}", bearer())->body, "null");
  EXPECT_TRUE(main.has("event: __tavrelon:open-display"));

  Stream& display = stream(browser(page_id("/index.html?display=1")));
  ASSERT_TRUE(display.has("__tavrelon:run"));
  EXPECT_EQ(post("/ipc/open_customer_display", "{}", bearer())->body, "null");
  EXPECT_TRUE(display.has("event: __tavrelon:focus"));
  EXPECT_EQ(post("/ipc/close_customer_display", "{}", bearer())->body, "null");
  EXPECT_TRUE(display.has("event: __tavrelon:close"));
  EXPECT_EQ(main.seen().find("display-update"), std::string::npos);
}

}  // namespace
}  // namespace tv::shell

namespace tv::shell {
namespace {

TEST(ShellServePort, APortAlreadyServedIsRefusedNotShared) {
  ServeShell first{fixture_files(), app_acl(), kToken};
  auto port = first.bind(0);
  ASSERT_TRUE(port);
  ServeShell second{fixture_files(), app_acl(), kToken};
  EXPECT_FALSE(second.bind(*port));
  EXPECT_TRUE(second.bind(0));
}

}  // namespace
}  // namespace tv::shell
