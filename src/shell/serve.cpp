#include "shell/serve.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/text.h"
#include "shell/config.h"
#include "shell/page_script.h"
#include "shell/process.h"

namespace tv::shell {

namespace {

constexpr const char* kPageHeader = "X-Tavrelon-Page";
constexpr const char* kHeadersHeader = "X-Tavrelon-Headers";
// The largest body a command takes: a spreadsheet file for read_sheet. The
// arguments of the others are bounded by their count of values (ipc/json.h).
constexpr size_t kMaxBody = 64u << 20;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

HttpResponse json_response(int status, const std::string& json) {
  HttpResponse r;
  r.status = status;
  r.content_type = "application/json";
  r.body = json;
  return r;
}

HttpResponse refusal(int status, const std::string& text) { return json_response(status, reply_refusal(text).json); }

// The serve-mode script goes first in the head, before any page script.
void insert_shell_script(std::string& html, const std::string& page_id) {
  std::string tag = "<script src=\"" + std::string(kServeScriptPath) + "\" data-page=\"" + page_id + "\"></script>";
  std::string l = lower(html);
  size_t at = std::string::npos;
  for (const char* open : {"<head", "<html"}) {
    size_t p = l.find(open);
    if (p != std::string::npos && (p = l.find('>', p)) != std::string::npos) {
      at = p + 1;
      break;
    }
  }
  html.insert(at == std::string::npos ? 0 : at, tag);
}

// The command's headers: from a page, the object it sent (percent-encoded
// into one header value, so any text travels); from a script, its own
// request headers as sent but the credentials.
bool command_headers(const HttpRequest& req, std::map<std::string, std::string>& out) {
  if (req.has_header(kHeadersHeader)) {
    auto j = ipc::parse_args(percent_decode(req.header(kHeadersHeader), false));
    if (!j || !j->is_object()) return false;
    for (const auto& [k, v] : j->items()) {
      if (!v.is_string()) return false;
      out[lower(k)] = v.get<std::string>();
    }
    return true;
  }
  for (const auto& [k, v] : req.headers) {
    std::string key = lower(k);
    if (key != "authorization" && key != "cookie" && !key.starts_with("x-tavrelon-")) out[key] = v;
  }
  return true;
}

// One page's event stream, written by the server's loop.
class EventStream : public StreamSource {
 public:
  EventStream(EventHub& hub, std::shared_ptr<EventHub::Subscriber> sub, std::string hello)
      : hub_(hub), sub_(std::move(sub)), hello_(std::move(hello)) {}
  std::vector<std::string> take() override {
    std::vector<std::string> out;
    if (!hello_.empty()) out.push_back(std::move(hello_));
    hello_.clear();
    for (auto& b : hub_.take(*sub_)) out.push_back(std::move(b));
    return out;
  }
  bool ended() override { return hub_.closed(*sub_); }
  void closed() override { hub_.unsubscribe(sub_); }
  std::string heartbeat() override { return ": \n\n"; }

 private:
  EventHub& hub_;
  std::shared_ptr<EventHub::Subscriber> sub_;
  std::string hello_;
};

}  // namespace

// ---- page ids and tokens ---------------------------------------------------

PageIds::PageIds(std::string_view token) : key_(32) {
  static constexpr std::string_view kPurpose = "tavrelon page ids";
  unsigned len = 0;
  HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()),
       reinterpret_cast<const unsigned char*>(kPurpose.data()), kPurpose.size(), key_.data(), &len);
}

std::string PageIds::mac(std::string_view text) const {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), out, &len);
  return to_hex(std::span<const uint8_t>(out, 16));
}

std::string PageIds::mint(std::string_view label) const {
  std::string text = std::string(label) + "." + random_hex(8);
  return text + "." + mac(text);
}

std::optional<std::string> PageIds::label_of(std::string_view id) const {
  size_t dot = id.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view text = id.substr(0, dot);
  if (!constant_time_equal(mac(text), id.substr(dot + 1))) return std::nullopt;
  return std::string(text.substr(0, text.find('.')));
}

std::string new_token() { return random_hex(32); }

bool constant_time_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// ---- the server ------------------------------------------------------------

ServeShell::ServeShell(const EmbeddedTable& files, const Acl& acl, std::string token)
    : files_(files),
      acl_(acl),
      token_(token.empty() ? new_token() : std::move(token)),
      pages_(token_),
      run_id_(random_hex(8)) {
  HttpLimits limits;
  limits.max_body = kMaxBody;
  server_ = std::make_unique<HttpServer>([this](const HttpRequest& req) { return check_head(req); },
                                         [this](HttpRequest req, std::shared_ptr<Responder> r) {
                                           handle(std::move(req), std::move(r));
                                         },
                                         limits);
  hub_.on_change([this] {
    if (HttpServer* s = server_.get()) s->wake();
  });
}

ServeShell::~ServeShell() {
  stop();
  hub_.on_change({});
}

Result<uint16_t> ServeShell::bind(uint16_t port) {
  auto got = server_->bind(port);
  if (!got) return AppError::io("cannot listen on 127.0.0.1:" + std::to_string(port));
  port_ = *got;
  return port_;
}

void ServeShell::run() { server_->run(); }

void ServeShell::stop() {
  hub_.close();
  server_->stop();
}

std::string ServeShell::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

// A request from another origin, or without the token: the refusal.
std::optional<HttpResponse> ServeShell::unauthorised(const HttpRequest& req) const {
  const std::string self = "http://" + req.header("Host");
  const std::string site = req.header("Sec-Fetch-Site");
  if ((req.has_header("Origin") && req.header("Origin") != self) ||
      (!site.empty() && site != "same-origin" && site != "none"))
    return refusal(403, "requests from another origin are refused");
  const std::string auth = req.header("Authorization");
  if (!auth.starts_with("Bearer ") || !constant_time_equal(std::string_view(auth).substr(7), token_))
    return refusal(401, "missing or wrong token");
  return std::nullopt;
}

// Who calls, once the head has passed: the window label its page was served as.
ServeShell::Caller ServeShell::caller(const HttpRequest& req) const {
  bool browser = req.has_header("Origin") || !req.header("Sec-Fetch-Site").empty() || req.has_header(kPageHeader);
  if (!browser) return Caller{"main", ""};
  std::string page = req.header(kPageHeader);
  return Caller{pages_.label_of(page).value_or(""), page};
}

// Before any body is read: another host is refused, and so is every call
// without the right token and origin, its body never read. A call's token
// is checked here only; an event stream's, which has no body, in handle.
std::optional<HttpResponse> ServeShell::check_head(const HttpRequest& req) const {
  // A name other than our own loopback address is a page of another site
  // that had its name pointed here.
  const std::string host = req.header("Host");
  const std::string port = ":" + std::to_string(port_);
  if (host != "127.0.0.1" + port && host != "localhost" + port)
    return refusal(403, "requests for another host are refused");
  if (req.method == "POST") {
    if (auto refused = unauthorised(req)) return refused;
  } else if (req.method != "GET" && req.method != "HEAD") {
    HttpResponse r;
    r.status = 405;
    return r;
  }
  return std::nullopt;
}

void ServeShell::handle(HttpRequest req, std::shared_ptr<Responder> out) {
  if (req.method == "POST") {
    const Caller c = caller(req);
    if (req.path.starts_with("/ipc/") && req.path.size() > 5) return call(std::move(req), c, std::move(out));
    if (req.path == "/listen" || req.path == "/unlisten") {
      auto a = admit(acl_, req.path == "/listen" ? kListenKey : kUnlistenKey, c.label, !c.label.empty());
      if (!a.ok) return out->respond(refusal(400, a.refusal));
      return out->respond(json_response(200, "null"));
    }
    if (req.path == "/open") {
      // The browser opens the link itself once the opener's check has passed.
      auto parsed = ipc::parse_args(req.body);
      ipc::json body = parsed ? std::move(*parsed) : ipc::json();
      auto url = body.is_object() && body.contains("url") && body["url"].is_string() ? body["url"].get<std::string>()
                                                                                      : std::string();
      auto a = admit_open_url(acl_, c.label, !c.label.empty(), url);
      if (!a.ok) return out->respond(refusal(400, a.refusal));
      return out->respond(json_response(200, "null"));
    }
    HttpResponse r;
    r.status = 404;
    return out->respond(r);
  }

  if (req.path == kServeScriptPath) {
    HttpResponse r;
    r.content_type = "text/javascript";
    r.headers.emplace_back("Cache-Control", "no-store");
    r.body = std::string(serve_page_script());
    return out->respond(std::move(r));
  }

  if (req.path == "/events") {
    if (auto refused = unauthorised(req)) return out->respond(std::move(*refused));
    const Caller c = caller(req);
    auto a = admit(acl_, kListenKey, c.label, !c.label.empty());
    if (!a.ok) return out->respond(refusal(400, a.refusal));
    auto sub = hub_.subscribe(c.label, c.page);
    HttpResponse head;
    head.content_type = "text/event-stream";
    head.headers.emplace_back("Cache-Control", "no-store");
    return out->stream(std::move(head),
                       std::make_shared<EventStream>(
                           hub_, sub, ": connected\n\n" + EventHub::block("__tavrelon:run", ipc::json(run_id_).dump())));
  }

  ServedFile f = serve_asset(files_, req.target, "http://127.0.0.1:" + std::to_string(port_), page_policy);
  HttpResponse r;
  r.status = f.status;
  r.content_type = f.content_type;
  for (const auto& [k, v] : f.headers) r.headers.emplace_back(k, v);
  if (f.status == 200 && f.path.ends_with(".html")) {
    // Only a top-level document becomes a window; a fetch or a frame of
    // the page gets no id and so no rights.
    std::string dest = req.header("Sec-Fetch-Dest");
    std::string label = req.param("display") == "1" ? "display" : "main";
    insert_shell_script(f.body, dest.empty() || dest == "document" ? pages_.mint(label) : std::string());
    r.headers.emplace_back("Cache-Control", "no-store");
  } else if (f.status == 200 && f.path.starts_with("/assets/")) {
    // Named by their content: a page loaded again takes them, and their
    // compiled scripts, from the browser's cache.
    r.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
  }
  r.body = std::move(f.body);
  out->respond(std::move(r));
}

void ServeShell::call(HttpRequest req, const Caller& c, std::shared_ptr<Responder> out) {
  CallIn in{.name = req.path.substr(5), .window = c.label, .local = !c.label.empty()};
  std::string type = lower(req.header("Content-Type"));
  type = type.substr(0, type.find(';'));
  if (type == "application/octet-stream") in.args = Bytes(req.body.begin(), req.body.end());
  else in.args = std::move(req.body);
  if (!command_headers(req, *in.headers)) in.headers.reset();
  in.channel_send = [this, page = c.page](uint64_t id, const std::string& json) {
    hub_.publish_page(page, "__CHANNEL__:" + std::to_string(id), json);
  };
  // The answer goes out from whichever thread the command ends on; no
  // thread of the server waits for it.
  enter_call(acl_, dispatcher_.load(), std::move(in),
             [out = std::move(out)](int status, const Reply& r) { out->respond(json_response(status, r.json)); });
}

Status ServeShell::emit(std::string_view window, std::string_view event, const std::string& payload_json) {
  hub_.publish(window, event, payload_json);
  return {};
}

// The display is a second tab of the browser: focused when open, otherwise
// opened by the main page.
Status ServeShell::open_display() {
  if (hub_.has("display")) {
    hub_.publish("display", "__tavrelon:focus", "null");
    return {};
  }
  if (!hub_.has("main")) return AppError::invalid("no page of the program is open in a browser");
  hub_.publish("main", "__tavrelon:open-display", "null");
  return {};
}

void ServeShell::close_display() { hub_.publish("display", "__tavrelon:close", "null"); }

void ServeShell::restart() {
  restart_requested_ = true;
  stop();
  // The switch never answers: the thread that serves ends the run (see
  // restart_requested()) and the new image takes the process over.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void ServeShell::run_again() {
  ::setenv(kTokenEnv, token_.c_str(), 1);
  reexec_self({"tavrelon", "--serve", "--port", std::to_string(port_)});
}

}  // namespace tv::shell
