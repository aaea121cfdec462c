// A small HTTP/1.1 server for serve mode, on one event-loop thread.
//
// No connection holds a thread: heads and bodies are read by the loop, an
// open event stream is only a socket the loop writes to when its source has
// something, and the request handler runs on the loop too: it must hand a
// command on (serve mode gives it to the dispatcher's pool) and may answer
// later from any thread. Heads must arrive within a short time; the head handler
// sees every head before its body is read, and a refusal it gives goes out
// with the body never read. Answers go out head and body in one write, on
// sockets with Nagle's delay off; what arrives is acknowledged at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tv::shell {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent, query included
  std::string path;    // percent-decoded, without the query
  std::multimap<std::string, std::string> params;            // the query, decoded
  std::vector<std::pair<std::string, std::string>> headers;  // values as sent
  std::string body;

  // Case-insensitive; the first of that name, or "".
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  std::string param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What an open stream sends: pieces taken without waiting, whenever the
// server is woken (HttpServer::wake) or a heartbeat is due.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual std::vector<std::string> take() = 0;
  virtual bool ended() = 0;       // no more pieces: the stream is finished
  virtual void closed() = 0;      // the connection is gone; called once
  virtual std::string heartbeat() = 0;
};

// Answers one request once, from any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(HttpResponse r) = 0;
  // Starts a chunked stream with this head (its status and headers).
  virtual void stream(HttpResponse head, std::shared_ptr<StreamSource> source) = 0;
};

struct HttpLimits {
  size_t max_body = 64u << 20;
  size_t max_head = 64u << 10;
  int head_ms = 5000;        // from the first byte of a head to its end
  int body_idle_ms = 30000;  // the longest pause inside a body
  int idle_ms = 120000;      // a kept-alive connection with no request
  int heartbeat_ms = 5000;
  size_t max_requests = 100000;  // per kept-alive connection
  size_t max_connections = 4096;
};

class HttpServer {
 public:
  // On the loop thread, before the body is read: a refusal, or none to read
  // the body and hand the request on.
  using HeadFn = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
  // On the loop thread, with the whole body; it must not wait.
  using RequestFn = std::function<void(HttpRequest, std::shared_ptr<Responder>)>;

  HttpServer(HeadFn head, RequestFn request, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0: a free one) with the system's largest backlog.
  Result<uint16_t> bind(uint16_t port);
  void run();   // until stop()
  void stop();  // from any thread
  void wake();  // a stream source has pieces; from any thread

  struct Loop;

 private:
  std::shared_ptr<Loop> loop_;
};

std::string status_text(int status);
// %XX escapes to their bytes; with `plus_is_space`, '+' to a blank.
std::string percent_decode(std::string_view s, bool plus_is_space);

}  // namespace tv::shell
