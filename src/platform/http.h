// HTTP requests of the core to remote services: libcurl behind a small
// interface, one client per request, each with its own time-out.
//
// Tests point the base address at a loopback fake, or replace the client
// factory to simulate a client that cannot be built. Request headers are
// never logged: they carry bearer tokens.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tv::platform {

struct HttpRequest {
  std::string method = "POST";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::string body;  // the raw bytes of the answer; empty when they failed to arrive
};

// A request whose body is handed over piece by piece as it arrives.
struct HttpStream {
  // No byte for this long fails the exchange with a text holding "timed out";
  // there is no bound on the whole exchange.
  std::chrono::milliseconds stall{60'000};
  // Each piece of a 2xx answer's body, with the announced length
  // (Content-Length; none when absent). False stops the exchange.
  std::function<bool(std::string_view piece, std::optional<uint64_t> total)> on_piece;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // An error means no status arrived (connection, name, TLS or time-out);
  // its text is the transport's description.
  virtual Result<HttpResponse> send(const HttpRequest& req) = 0;
  // The status; an error when the exchange broke, stalled or was stopped
  // by on_piece. The body of an answer outside 2xx is not handed over. A
  // client that cannot stream hands over the whole body as one piece.
  virtual Result<long> stream(const HttpRequest& req, const HttpStream& how);
};

using HttpFactory = std::function<Result<std::unique_ptr<HttpClient>>(std::chrono::milliseconds timeout)>;

// A client whose whole exchange is bounded by `timeout`; an error when the
// transport cannot be set up.
Result<std::unique_ptr<HttpClient>> make_http_client(std::chrono::milliseconds timeout);

// Replaces the factory behind make_http_client; an empty one restores libcurl.
void set_test_http_factory(HttpFactory factory);
// The libcurl client whatever factory is set: for a test factory that only
// redirects requests to a loopback fake.
Result<std::unique_ptr<HttpClient>> make_curl_http_client(std::chrono::milliseconds timeout);

// The text with every byte sequence that is not valid UTF-8 replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tv::platform
