/*
 * Runs an HTTP/1.1 server on loopback from a single epoll loop that moves each socket through a
 * set of states. readable() feeds process(), which parses the head, asks the head handler, gathers
 * the body and hands the request on through start(). Answers, from whichever thread, are queued
 * under done_mu and the loop is woken through an eventfd, so handlers never touch a connection.
 * finish_done() then writes the answer or turns the connection into a chunked stream fed by
 * pump(). bind() has to come before run(), since the listener is registered only as the loop
 * starts.
 */
#include "shell/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace tv::shell {

namespace {

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_char(x) == lower_char(y);
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The head's text without its final blank line; false when it is not HTTP.
bool parse_head(std::string_view text, HttpRequest& req, int& minor) {
  size_t eol = text.find("\r\n");
  // Without a line end eol is npos and the whole text is the request line, so a head with no
  // headers parses too. GET /a?b=1 HTTP/1.1 gives method GET, target /a?b=1, path /a and the
  // parameter b with value 1.
  std::string_view line = text.substr(0, eol);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0) return false;
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string_view version = line.substr(sp2 + 1);
  if (version == "HTTP/1.1") minor = 1;
  else if (version == "HTTP/1.0") minor = 0;
  else return false;
  if (req.target.empty() || req.target[0] != '/') return false;
  size_t q = req.target.find('?');
  // The query is cut off before decoding, so an escaped question mark stays in the path: /a%3Fb
  // becomes path /a?b with no parameters. The parameters are likewise split at & and = first and
  // decoded after.
  req.path = percent_decode(std::string_view(req.target).substr(0, q), false);
  if (q != std::string::npos) {
    std::string_view query = std::string_view(req.target).substr(q + 1);
    while (!query.empty()) {
      size_t amp = query.find('&');
      std::string_view part = query.substr(0, amp);
      size_t eq = part.find('=');
      if (!part.empty())
        req.params.emplace(percent_decode(part.substr(0, eq), true),
                           eq == std::string_view::npos ? std::string() : percent_decode(part.substr(eq + 1), true));
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  while (eol != std::string_view::npos) {
    size_t start = eol + 2;
    eol = text.find("\r\n", start);
    std::string_view h = text.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
    if (h.empty()) continue;
    size_t colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view name = h.substr(0, colon);
    // Refuses a blank before the colon, and with it a folded continuation line that holds a colon,
    // since such a line starts with a blank.
    if (name.find_first_of(" \t") != std::string_view::npos) return false;
    req.headers.emplace_back(std::string(name), std::string(trim_ows(h.substr(colon + 1))));
  }
  return true;
}

// With head_only the Content-Length still gives the size of the body that is left out, as the
// answer to a HEAD request should.
std::string response_bytes(const HttpResponse& r, bool close, bool head_only) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + status_text(r.status) + "\r\n";
  if (!r.content_type.empty()) out += "Content-Type: " + r.content_type + "\r\n";
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += close ? "Connection: close\r\n\r\n" : "\r\n";
  if (!head_only) out += r.body;
  return out;
}

size_t count_of(const HttpRequest& req, std::string_view name) {
  return static_cast<size_t>(
      std::count_if(req.headers.begin(), req.headers.end(), [&](const auto& h) { return iequals(h.first, name); }));
}

// False when the header is given more than once with differing values.
bool one_value(const HttpRequest& req, std::string_view name) {
  // The values are compared as text: 5 and 5 agree, 5 and 05 do not. A header that is absent
  // passes.
  const std::string first = req.header(name);
  return std::all_of(req.headers.begin(), req.headers.end(),
                     [&](const auto& h) { return !iequals(h.first, name) || h.second == first; });
}

// One piece of a chunked body: its length in hex, the bytes, a line end. A piece of 26 bytes is
// led by 1a. The longest 64-bit length is 16 digits, which with the line end and the terminator
// takes 19 of the 20 bytes.
std::string chunk(std::string_view piece) {
  char len[20];
  std::snprintf(len, sizeof len, "%zx\r\n", piece.size());
  std::string out = len;
  out += piece;
  out += "\r\n";
  return out;
}

}  // namespace

// An escape that is cut short or not hex is kept as it stands, so 100% and %zz come through
// unchanged, while a%2Fb becomes a/b. The output is not decoded again: %2541 gives %41.
std::string percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

// Tells a header sent with an empty value from one not sent, which header() cannot.
bool HttpRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

std::string HttpRequest::param(std::string_view name) const {
  auto it = params.find(std::string(name));
  return it == params.end() ? std::string() : it->second;
}

std::string status_text(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// ---- the loop ----------------------------------------------------------

struct HttpServer::Loop : std::enable_shared_from_this<HttpServer::Loop> {
  // The usual path is Idle, Head, Body, Waiting while the handler has the request, then back to
  // Idle or on to Stream. Linger is for a connection refused with a body still due: the answer
  // goes out and the input is thrown away.
  enum class State { Idle, Head, Body, Waiting, Stream, Linger };

  struct Conn {
    uint64_t id = 0;
    int fd = -1;
    State state = State::Idle;
    std::string in;
    std::string out;
    size_t out_off = 0;
    bool want_out = false;
    HttpRequest req;
    size_t body_len = 0;
    int minor = 1;
    // In Stream it has another meaning: the final chunk is queued and the socket closes once that
    // is sent.
    bool close_after = false;
    bool head_only = false;
    bool shut = false;  // our side is shut after a refusal; reading only drains
    size_t served = 0;
    size_t drained = 0;
    int64_t since = 0;  // when the current state's clock started
    int64_t last_byte = 0;
    int64_t last_write = 0;
    std::shared_ptr<StreamSource> source;
  };

  struct Done {
    uint64_t conn;
    HttpResponse response;
    std::shared_ptr<StreamSource> stream;  // set: start a stream with this head
  };

  HeadFn head_fn;
  RequestFn request_fn;
  HttpLimits limits;
  int listen_fd = -1;
  int ep = -1;
  int wake_fd = -1;
  std::atomic<bool> stopping = false;
  std::atomic<bool> running = false;
  // An unordered_map keeps references to its entries valid when others are added or erased, so a
  // Conn& stays good until that connection itself is closed.
  std::unordered_map<uint64_t, Conn> conns;  // loop thread only
  // Ids start at 1 because 0 marks the eventfd in epoll's data, while UINT64_MAX marks the
  // listener. They are not reused, so a late event or answer cannot reach a newer connection that
  // got the same descriptor.
  uint64_t next_id = 1;

  std::mutex done_mu;
  std::vector<Done> done;
  std::atomic<bool> streams_due = false;

  Loop(HeadFn h, RequestFn r, HttpLimits l) : head_fn(std::move(h)), request_fn(std::move(r)), limits(l) {
    ep = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, wake_fd, &ev);
  }

  ~Loop() {
    for (auto& [id, c] : conns) {
      if (c.source) c.source->closed();
      ::close(c.fd);
    }
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(wake_fd);
    ::close(ep);
  }

  void wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd, &one, sizeof one);
  }

  void post(Done d) {
    {
      std::lock_guard lk(done_mu);
      done.push_back(std::move(d));
    }
    wake();
  }

  // ---- connections ----

  void watch(Conn& c, bool out) {
    // EPOLLOUT is asked for only while output is stuck: epoll is level-triggered here, and a
    // socket with room in its buffer would wake the loop without pause.
    if (c.want_out == out) return;
    c.want_out = out;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (out ? uint32_t{EPOLLOUT} : 0u);
    ev.data.u64 = c.id;
    ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
  }

  // Takes the id by value, since callers pass c.id and that c is destroyed here. The entry is
  // erased before closed() runs, so the source is told once and a second call for the same id does
  // nothing.
  void close_conn(uint64_t id) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    ::epoll_ctl(ep, EPOLL_CTL_DEL, it->second.fd, nullptr);
    ::close(it->second.fd);
    auto source = std::move(it->second.source);
    conns.erase(it);
    if (source) source->closed();
  }

  void accept_all() {
    for (;;) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;  // EAGAIN, or out of descriptors: the backlog holds the rest
      }
      // Over the limit a client is accepted and dropped at once; left in the backlog, it would
      // keep the listener readable and the loop spinning.
      if (conns.size() >= limits.max_connections) {
        ::close(fd);
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Conn c;
      c.id = next_id++;
      c.fd = fd;
      c.since = c.last_byte = now_ms();
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.u64 = c.id;
      if (::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        continue;
      }
      conns.emplace(c.id, std::move(c));
    }
  }

  // Sends what is queued; false when the connection was closed.
  bool flush(Conn& c) {
    while (c.out_off < c.out.size()) {
      ssize_t n = ::send(c.fd, c.out.data() + c.out_off, c.out.size() - c.out_off, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          watch(c, true);
          return true;
        }
        close_conn(c.id);
        return false;
      }
      c.out_off += static_cast<size_t>(n);
      c.last_write = now_ms();
    }
    c.out.clear();
    c.out_off = 0;
    watch(c, false);
    // sent() may start on the next request or close the connection, so after a false return c must
    // not be used.
    return sent(c);
  }

  // Everything queued has gone out.
  bool sent(Conn& c) {
    if (c.state == State::Stream) {
      if (c.close_after) {
        close_conn(c.id);
        return false;
      }
      return true;
    }
    if (c.state == State::Linger) {
      // Shutting only the write side lets the client see the end of the answer while its body is
      // still being drained; the two-second limit in sweep() runs from here.
      if (!c.shut) {
        ::shutdown(c.fd, SHUT_WR);
        c.shut = true;
        c.since = now_ms();
      }
      return true;
    }
    // When process() flushes the 100 Continue line the state is still Head, so that line is not
    // mistaken for the finished answer.
    if (c.state != State::Waiting || !c.out.empty()) return true;
    if (c.close_after) {
      close_conn(c.id);
      return false;
    }
    c.state = State::Idle;
    c.since = now_ms();
    c.req = HttpRequest{};
    // Bytes of a further request may already be in c.in, and the socket need not become readable
    // again for them.
    return process(c);
  }

  bool answer(Conn& c, const HttpResponse& r) {
    ++c.served;
    if (c.served >= limits.max_requests || c.minor == 0) c.close_after = true;
    c.out += response_bytes(r, c.close_after, c.head_only);
    return flush(c);
  }

  // A refusal before the body: the body is never read, only drained.
  bool refuse_now(Conn& c, HttpResponse r) {
    c.close_after = true;
    // With a body still due, closing at once could make the kernel send a reset for the unread
    // bytes, and the client might lose the answer. Linger avoids that; without a body, Waiting
    // with close_after closes as soon as the answer is out.
    c.state = c.body_len > 0 ? State::Linger : State::Waiting;
    c.in.clear();
    c.out += response_bytes(r, true, c.head_only);
    ++c.served;
    return flush(c);
  }

  static HttpResponse plain(int status) {
    HttpResponse r;
    r.status = status;
    return r;
  }

  // Moves the connection on with the bytes it has; false when it closed.
  bool process(Conn& c) {
    for (;;) {
      if (c.state == State::Idle) {
        if (c.in.empty()) return true;
        c.state = State::Head;
        c.since = now_ms();
      }
      if (c.state == State::Head) {
        size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) {
          if (c.in.size() > limits.max_head) return refuse_now(c, plain(431));
          return true;
        }
        if (end > limits.max_head) return refuse_now(c, plain(431));
        c.req = HttpRequest{};
        if (!parse_head(std::string_view(c.in).substr(0, end), c.req, c.minor)) return refuse_now(c, plain(400));
        c.in.erase(0, end + 4);
        c.head_only = c.req.method == "HEAD";
        if (iequals(c.req.header("Connection"), "close")) c.close_after = true;
        if (c.req.has_header("Transfer-Encoding")) return refuse_now(c, plain(411));
        c.body_len = 0;
        // Two lengths that differ, or two hosts, leave the request's frame or
        // its target in doubt; a later header must not smuggle a second one.
        if (!one_value(c.req, "Content-Length") || count_of(c.req, "Host") > 1) return refuse_now(c, plain(400));
        if (c.req.has_header("Content-Length")) {
          std::string len = c.req.header("Content-Length");
          // At most 18 digits keeps the value below 10^18, well inside 64 bits, so stoull cannot
          // throw.
          if (len.empty() || len.size() > 18 || len.find_first_not_of("0123456789") != std::string::npos)
            return refuse_now(c, plain(400));
          c.body_len = std::stoull(len);
        }
        // Comes before the size check, so the head handler's own refusal wins over 413. body_len
        // is set by now, which tells refuse_now() whether there is a body to drain.
        if (auto refusal = head_fn(c.req)) return refuse_now(c, std::move(*refusal));
        if (c.body_len > limits.max_body) return refuse_now(c, plain(413));
        if (c.body_len > c.in.size() && iequals(c.req.header("Expect"), "100-continue")) {
          c.out += "HTTP/1.1 100 Continue\r\n\r\n";
          if (!flush(c)) return false;
        }
        c.req.body.reserve(c.body_len);
        c.state = State::Body;
        c.since = c.last_byte = now_ms();
      }
      if (c.state == State::Body) {
        // Takes no more than the body still lacks, so bytes of a following request stay in c.in.
        // With body_len 10, 4 bytes held and 9 in c.in, 6 are taken and 3 stay. A request without
        // a body passes straight through.
        size_t take = std::min(c.body_len - c.req.body.size(), c.in.size());
        c.req.body.append(c.in, 0, take);
        c.in.erase(0, take);
        if (c.req.body.size() < c.body_len) return true;
        c.state = State::Waiting;
        start(c);
        return true;
      }
      return true;
    }
  }

  void start(Conn& c) {
    // One per request, held by the handler. The weak pointer means an unanswered request does not
    // keep the loop alive, and an answer that comes after its end is dropped.
    struct Answer : Responder {
      std::weak_ptr<Loop> loop;
      uint64_t conn;
      std::atomic<bool> given = false;
      void respond(HttpResponse r) override {
        if (given.exchange(true)) return;
        if (auto l = loop.lock()) l->post({conn, std::move(r), nullptr});
      }
      void stream(HttpResponse head, std::shared_ptr<StreamSource> source) override {
        if (given.exchange(true)) return;
        if (auto l = loop.lock()) l->post({conn, std::move(head), std::move(source)});
        else source->closed();
      }
      // A handler that lets go of the responder without answering still gets the client a 500;
      // otherwise the connection would sit in Waiting, for which sweep() has no time limit.
      ~Answer() override {
        if (!given) respond(plain(500));
      }
    };
    auto a = std::make_shared<Answer>();
    a->loop = weak_from_this();
    a->conn = c.id;
    HttpRequest req = std::move(c.req);
    c.req = HttpRequest{};
    // An answer given inside this call is only posted, so c is not changed or closed under the
    // caller.
    request_fn(std::move(req), std::move(a));
  }

  void readable(Conn& c) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        close_conn(c.id);
        return;
      }
      if (n == 0) {
        close_conn(c.id);
        return;
      }
      c.last_byte = now_ms();
      // Linux turns quick ACKs off again once a connection looks
      // interactive; a client that sends a head and its body in two writes
      // would then wait for the delayed ACK of the head before the body left.
      int one = 1;
      ::setsockopt(c.fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
      if (c.state == State::Linger) {
        c.drained += static_cast<size_t>(n);
        if (c.drained > (1u << 20)) {
          close_conn(c.id);
          return;
        }
        continue;
      }
      if (c.state == State::Stream) continue;  // a stream's client has nothing to say
      c.in.append(buf, static_cast<size_t>(n));
      // A head is looked at as soon as it is in, not when the client pauses:
      // a body that its head refuses is never kept.
      if (c.state == State::Idle || c.state == State::Head) {
        if (!process(c)) return;
        continue;
      }
      // A request in hand: later bytes wait, but not without bound.
      if (c.state == State::Waiting && c.in.size() > limits.max_head) {
        close_conn(c.id);
        return;
      }
      // Enough for the body, so stop and hand it over. Bytes left in the socket are reported again
      // by the next epoll_wait.
      if (c.state == State::Body && c.in.size() >= c.body_len - c.req.body.size()) break;
    }
    process(c);
  }

  void finish_done() {
    std::vector<Done> list;
    {
      std::lock_guard lk(done_mu);
      list.swap(done);
    }
    for (auto& d : list) {
      auto it = conns.find(d.conn);
      // The connection closed while the handler worked. The answer is dropped, but a source must
      // still hear that nobody reads it.
      if (it == conns.end() || it->second.state != State::Waiting) {
        if (d.stream) d.stream->closed();
        continue;
      }
      Conn& c = it->second;
      if (!d.stream) {
        answer(c, d.response);
        continue;
      }
      c.state = State::Stream;
      // pump() sets this flag again with the final chunk; left over from a Connection: close
      // header, it would make sent() close the stream after its first write.
      c.close_after = false;  // a stream ends when its source does, whatever the client asked
      c.source = std::move(d.stream);
      std::string head = "HTTP/1.1 " + std::to_string(d.response.status) + " " + status_text(d.response.status) + "\r\n";
      if (!d.response.content_type.empty()) head += "Content-Type: " + d.response.content_type + "\r\n";
      for (const auto& [k, v] : d.response.headers) head += k + ": " + v + "\r\n";
      head += "Transfer-Encoding: chunked\r\n\r\n";
      c.out += head;
      c.last_write = now_ms();
      pump(c);
    }
  }

  // Takes the stream's pieces; false when the connection closed.
  bool pump(Conn& c) {
    // An empty piece is left out, as a zero-length chunk is what ends a chunked body.
    for (auto& piece : c.source->take())
      if (!piece.empty()) c.out += chunk(piece);
    if (c.source->ended() && !c.close_after) {
      c.out += "0\r\n\r\n";
      c.close_after = true;
    }
    if (c.out.empty()) return true;
    return flush(c);
  }

  void sweep() {
    const int64_t now = now_ms();
    // The ids are copied first, since close_conn() and flush() can erase entries, which would
    // break a loop over the map.
    std::vector<uint64_t> ids;
    ids.reserve(conns.size());
    for (auto& [id, c] : conns) ids.push_back(id);
    for (uint64_t id : ids) {
      auto it = conns.find(id);
      if (it == conns.end()) continue;
      Conn& c = it->second;
      switch (c.state) {
        case State::Idle:
          if (now - c.since > limits.idle_ms) close_conn(id);
          break;
        case State::Head:
          if (now - c.since > limits.head_ms) close_conn(id);
          break;
        case State::Body:
          if (now - c.last_byte > limits.body_idle_ms) close_conn(id);
          break;
        case State::Linger:
          if (now - c.since > 2000) close_conn(id);
          break;
        case State::Stream:
          // A heartbeat is due only when nothing is queued and no bytes went out for heartbeat_ms,
          // so a busy stream sends none.
          if (c.out.empty() && now - c.last_write >= limits.heartbeat_ms) {
            c.out += chunk(c.source->heartbeat());
            flush(c);
          } else if (!c.out.empty() && now - c.last_write > limits.body_idle_ms) {
            close_conn(id);  // a page that stopped reading
          }
          break;
        case State::Waiting:
          break;
      }
    }
  }

  void run() {
    running = true;
    if (listen_fd >= 0) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = UINT64_MAX;
      ::epoll_ctl(ep, EPOLL_CTL_ADD, listen_fd, &ev);
    }
    epoll_event evs[256];
    int64_t last_sweep = now_ms();
    while (!stopping) {
      int n = ::epoll_wait(ep, evs, 256, 250);
      for (int i = 0; i < n && !stopping; ++i) {
        uint64_t id = evs[i].data.u64;
        if (id == UINT64_MAX) {
          accept_all();
          continue;
        }
        if (id == 0) {
          uint64_t v;
          // The counter is emptied before the work is collected. A post that comes later makes the
          // eventfd readable again, so its answer is picked up in another round.
          while (::read(wake_fd, &v, sizeof v) > 0) {
          }
          finish_done();
          // Cleared before the sources are read, so a wake during pumping is kept for the next
          // round.
          if (streams_due.exchange(false)) {
            std::vector<uint64_t> ids;
            for (auto& [cid, c] : conns)
              if (c.state == State::Stream) ids.push_back(cid);
            for (uint64_t cid : ids)
              if (auto it = conns.find(cid); it != conns.end()) pump(it->second);
          }
          continue;
        }
        auto it = conns.find(id);
        if (it == conns.end()) continue;
        if (evs[i].events & EPOLLOUT) {
          if (!flush(it->second)) continue;
          it = conns.find(id);
          if (it == conns.end()) continue;
        }
        if (evs[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readable(it->second);
      }
      int64_t now = now_ms();
      if (now - last_sweep >= 250) {
        last_sweep = now;
        sweep();
      }
    }
    running = false;
    // Closes what is left on the loop's own thread, so the sources of open streams get their
    // closed() call before run() returns.
    std::vector<uint64_t> ids;
    for (auto& [id, c] : conns) ids.push_back(id);
    for (uint64_t id : ids) close_conn(id);
  }
};

HttpServer::HttpServer(HeadFn head, RequestFn request, HttpLimits limits)
    : loop_(std::make_shared<Loop>(std::move(head), std::move(request), limits)) {}

HttpServer::~HttpServer() { stop(); }

Result<uint16_t> HttpServer::bind(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return io_error(errno);
  // No SO_REUSEPORT: a port another program serves is refused, not shared.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The kernel cuts a larger backlog to the system's maximum (somaxconn).
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, INT_MAX) != 0) {
    int e = errno;
    ::close(fd);
    return AppError::io("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(e));
  }
  // With port 0 the kernel picks the port, so the real one is read back.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (loop_->listen_fd >= 0) ::close(loop_->listen_fd);
  loop_->listen_fd = fd;
  return ntohs(a.sin_port);
}

void HttpServer::run() {
  if (loop_->stopping) return;
  loop_->run();
}

// Only raises the flag and wakes the loop; it does not wait for run() to return. The flag is never
// lowered, so a later run() returns at once.
void HttpServer::stop() {
  loop_->stopping = true;
  loop_->wake();
}

void HttpServer::wake() {
  // Set before the wake, so that the loop finds it when it has read the eventfd.
  loop_->streams_due = true;
  loop_->wake();
}

}  // namespace tv::shell
