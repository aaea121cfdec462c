/*
 * Sends HTTP requests through a libcurl that is loaded at run time, with a table of function
 * pointers in place of linking. make_http_client hands out either a test factory's client or a
 * CurlClient, which owns one easy handle and sets it up afresh for each exchange. send() gathers
 * the whole body under one overall time-out, while stream() passes pieces on as they come and
 * gives up only on silence. curl drives both through callbacks, which report back through state
 * objects on the caller's stack.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/shared_lib.h"

namespace tv::platform {

namespace {

// Member names differ from curl's own: those are type-checking macros.
#define TV_CURL_FUNCTIONS(X)                                                                        \
  X(cleanup, curl_easy_cleanup) X(getinfo, curl_easy_getinfo) X(init, curl_easy_init)               \
  X(perform, curl_easy_perform) X(reset, curl_easy_reset) X(setopt, curl_easy_setopt)               \
  X(strerror, curl_easy_strerror) X(global_init, curl_global_init) X(slist_append, curl_slist_append) \
  X(slist_free_all, curl_slist_free_all)

struct CurlApi {
#define TV_MEMBER(m, f) decltype(&::f) m = nullptr;
  TV_CURL_FUNCTIONS(TV_MEMBER)
#undef TV_MEMBER
};

constexpr const char* kCurlLib = "libcurl.so.4";

// global_init comes last because it is called through the table, as is the strerror that explains
// its failure.
Result<CurlApi> load_curl() {
  TV_TRY(void* lib, open_shared_lib(kCurlLib));
  CurlApi api;
#define TV_BIND(m, f) TV_CHECK(bind_symbol(lib, kCurlLib, #f, api.m));
  TV_CURL_FUNCTIONS(TV_BIND)
#undef TV_BIND
  if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) return AppError::invalid(api.strerror(rc));
  return api;
}

Result<const CurlApi*> curl() { return loaded_api<CurlApi, load_curl>(); }

// Clients exist only once the library is loaded.
const CurlApi& curl_api() { return *curl().value(); }

std::mutex g_factory_mu;
HttpFactory g_factory;

// curl takes any return other than the number of bytes offered as a failure and ends the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

struct HeaderState {
  CURL* h;
  bool done = false;  // the final answer's status and headers are in
};

// curl calls this once per header line, and a blank line ends a block. An interim answer has a
// block of its own: after "100 Continue" the code is 100 and done stays false; after the 200 that
// follows it turns true.
size_t watch_headers(char* data, size_t size, size_t n, void* p) {
  auto* st = static_cast<HeaderState*>(p);
  std::string_view line(data, size * n);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_api().getinfo(st->h, CURLINFO_RESPONSE_CODE, &code);
    st->done = code >= 200;
  }
  return size * n;
}

// The flags record why a callback ended the transfer, which curl's own result code does not tell.
// last_byte starts at construction, so time spent connecting counts as silence too.
struct StreamState {
  CURL* h;
  const HttpStream* how;
  std::optional<uint64_t> total;
  bool total_read = false;
  bool stopped = false;
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  bool stalled = false;
};

size_t stream_piece(char* data, size_t size, size_t n, void* p) {
  auto* st = static_cast<StreamState*>(p);
  // Set before the status check, so the body of an error answer also counts as progress.
  st->last_byte = std::chrono::steady_clock::now();
  long code = 0;
  curl_api().getinfo(st->h, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || code > 299) return size * n;
  // The length is asked for once, at the first piece of a 2xx answer. curl reports -1 when it is
  // unknown, and total then stays empty.
  if (!st->total_read) {
    st->total_read = true;
    curl_off_t len = -1;
    if (curl_api().getinfo(st->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
      st->total = static_cast<uint64_t>(len);
  }
  if (!st->how->on_piece || st->how->on_piece(std::string_view(data, size * n), st->total)) return size * n;
  // Returning 0 for a piece that has bytes makes curl abort; the flag lets stream() report
  // "stopped" instead of a write error.
  st->stopped = true;
  return 0;
}

// curl calls this regularly even when no data moves, which is how silence gets noticed. With a
// stall of 60000 ms and the last byte 61 s ago it returns 1, and that aborts the transfer.
int stream_watch(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* st = static_cast<StreamState*>(p);
  if (std::chrono::steady_clock::now() - st->last_byte < st->how->stall) return 0;
  st->stalled = true;
  return 1;
}

class CurlClient : public HttpClient {
 public:
  CurlClient(CURL* h, std::chrono::milliseconds timeout) : h_(h), timeout_(timeout) {}
  ~CurlClient() override { curl_api().cleanup(h_); }
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  Result<HttpResponse> send(const HttpRequest& req) override {
    // The last exchange left the handle pointing at locals that are gone by now, such as its error
    // buffer. reset drops those pointers and the old options but keeps open connections for reuse.
    curl_api().reset(h_);
    HttpResponse resp;
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : req.headers) headers = curl_api().slist_append(headers, (k + ": " + v).c_str());
    // An empty Expect keeps curl from waiting for "100 Continue" on bodies.
    headers = curl_api().slist_append(headers, "Expect:");
    char err[CURL_ERROR_SIZE] = {0};
    curl_api().setopt(h_, CURLOPT_URL, req.url.c_str());
    curl_api().setopt(h_, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "POST") {
      curl_api().setopt(h_, CURLOPT_POST, 1L);
      // curl does not copy this body, so req must stay unchanged until perform returns. The
      // explicit size lets the body hold zero bytes.
      curl_api().setopt(h_, CURLOPT_POSTFIELDS, req.body.data());
      curl_api().setopt(h_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
    curl_api().setopt(h_, CURLOPT_HTTPHEADER, headers);
    curl_api().setopt(h_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its time-outs, which would be unsafe with several threads.
    curl_api().setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_api().setopt(h_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_api().setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_api().setopt(h_, CURLOPT_WRITEFUNCTION, collect);
    curl_api().setopt(h_, CURLOPT_WRITEDATA, &resp.body);
    HeaderState head{h_};
    curl_api().setopt(h_, CURLOPT_HEADERFUNCTION, watch_headers);
    curl_api().setopt(h_, CURLOPT_HEADERDATA, &head);
    curl_api().setopt(h_, CURLOPT_ERRORBUFFER, err);
    CURLcode rc = curl_api().perform(h_);
    // curl reads the header list during perform, so it can be freed only now.
    curl_api().slist_free_all(headers);
    // Once the status is in, the service has answered: a body that then
    // fails to arrive reads as an empty one.
    if (rc != CURLE_OK && !head.done) return AppError::invalid(err[0] ? std::string(err) : curl_api().strerror(rc));
    // Drops a partial body. If the time runs out after a 200's headers and half its body, the
    // caller gets status 200 with an empty body.
    if (rc != CURLE_OK) resp.body.clear();
    curl_api().getinfo(h_, CURLINFO_RESPONSE_CODE, &resp.status);
    return resp;
  }

  // Sends a GET and follows redirects, but only to http and https addresses. No overall time-out
  // is set, so a long download may run on as long as bytes keep arriving.
  Result<long> stream(const HttpRequest& req, const HttpStream& how) override {
    curl_api().reset(h_);
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : req.headers) headers = curl_api().slist_append(headers, (k + ": " + v).c_str());
    char err[CURL_ERROR_SIZE] = {0};
    StreamState st{h_, &how};
    curl_api().setopt(h_, CURLOPT_URL, req.url.c_str());
    curl_api().setopt(h_, CURLOPT_HTTPGET, 1L);
    curl_api().setopt(h_, CURLOPT_HTTPHEADER, headers);
    curl_api().setopt(h_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_api().setopt(h_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_api().setopt(h_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_api().setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_api().setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(how.stall.count()));
    curl_api().setopt(h_, CURLOPT_WRITEFUNCTION, stream_piece);
    curl_api().setopt(h_, CURLOPT_WRITEDATA, &st);
    // Without this curl never calls the progress function, and a stall would go unnoticed.
    curl_api().setopt(h_, CURLOPT_NOPROGRESS, 0L);
    curl_api().setopt(h_, CURLOPT_XFERINFOFUNCTION, stream_watch);
    curl_api().setopt(h_, CURLOPT_XFERINFODATA, &st);
    curl_api().setopt(h_, CURLOPT_ERRORBUFFER, err);
    CURLcode rc = curl_api().perform(h_);
    curl_api().slist_free_all(headers);
    // Checked ahead of rc, since both cases also make perform fail, with a text that would hide
    // the real reason.
    if (st.stalled) return AppError::invalid("timed out: nothing arrived for " + std::to_string(how.stall.count()) + " ms");
    if (st.stopped) return AppError::invalid("stopped");
    if (rc != CURLE_OK) return AppError::invalid(err[0] ? std::string(err) : curl_api().strerror(rc));
    long code = 0;
    curl_api().getinfo(h_, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

 private:
  CURL* h_;
  std::chrono::milliseconds timeout_;
};

Result<std::unique_ptr<HttpClient>> make_curl_client(std::chrono::milliseconds timeout) {
  TV_TRY(const CurlApi* c, curl());
  CURL* h = c->init();
  if (!h) return AppError::invalid("the HTTP client could not be created");
  return std::unique_ptr<HttpClient>(new CurlClient(h, timeout));
}

}  // namespace

// The fallback for clients that only implement send(): the body arrives in one piece, without an
// announced length, after the exchange is over.
Result<long> HttpClient::stream(const HttpRequest& req, const HttpStream& how) {
  TV_TRY(HttpResponse r, send(req));
  if (r.status >= 200 && r.status <= 299 && how.on_piece && !how.on_piece(r.body, std::nullopt))
    return AppError::invalid("stopped");
  return r.status;
}

Result<std::unique_ptr<HttpClient>> make_http_client(std::chrono::milliseconds timeout) {
  HttpFactory f;
  {
    std::lock_guard lk(g_factory_mu);
    // Copied under the lock and called outside it, so a factory may take its time or call back
    // into these functions.
    f = g_factory;
  }
  return f ? f(timeout) : make_curl_client(timeout);
}

Result<std::unique_ptr<HttpClient>> make_curl_http_client(std::chrono::milliseconds timeout) {
  return make_curl_client(timeout);
}

void set_test_http_factory(HttpFactory factory) {
  std::lock_guard lk(g_factory_mu);
  g_factory = std::move(factory);
}

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one. For C3 A9 the
    // length is 2, C3 leaves 3, and (3 << 6) | 0x29 gives U+00E9.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; ok && k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      // Moves on by one byte only, so a valid character right after a broken start survives. E2 82
      // 41 gives two replacements and then "A".
      ++i;
    }
  }
  return out;
}

}  // namespace tv::platform
