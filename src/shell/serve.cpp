#include "shell/serve.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <future>

#include "base/text.h"
#include "shell/config.h"
#include "shell/page_script.h"
#include "shell/process.h"

namespace tv::shell {

namespace {

constexpr const char* kPageHeader = "X-Tavrelon-Page";
constexpr const char* kHeadersHeader = "X-Tavrelon-Headers";
constexpr auto kHeartbeat = std::chrono::seconds(5);
// Every open page holds one connection for its events, and every call in
// flight holds one until its body answers.
constexpr size_t kServerThreads = 64;
constexpr size_t kMaxBody = 64u << 20;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void send_json(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_content(json, "application/json");
}

void send_refusal(httplib::Response& res, int status, const std::string& text) {
  send_json(res, status, reply_refusal(text).json);
}

// A body of known length goes out as it is, never compressed on the way.
void send_bytes(httplib::Response& res, const std::string& type, std::string body) {
  if (body.empty()) {
    res.set_content("", type);
    return;
  }
  auto b = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(b->size(), type, [b](size_t off, size_t len, httplib::DataSink& sink) {
    return sink.write(b->data() + off, std::min(len, b->size() - off));
  });
}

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

// The command's headers: from a page, the object it sent (the server's
// reader percent-decodes header values, so each travels encoded inside one);
// from a script, its own request headers but the credentials.
bool command_headers(const httplib::Request& req, std::map<std::string, std::string>& out) {
  if (req.has_header(kHeadersHeader)) {
    auto j = ipc::parse_args(req.get_header_value(kHeadersHeader));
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

struct Caller {
  std::string label;  // "" when the page has no valid id
  std::string page;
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
      run_id_(random_hex(8)),
      server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server_->set_payload_max_length(kMaxBody);
  routes();
}

ServeShell::~ServeShell() { stop(); }

Result<uint16_t> ServeShell::bind(uint16_t port) {
  // Without the library's SO_REUSEPORT, so a port that another program
  // already serves is refused instead of shared.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int got = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (got <= 0) return AppError::io("cannot listen on 127.0.0.1:" + std::to_string(port));
  port_ = static_cast<uint16_t>(got);
  return port_;
}

void ServeShell::run() { server_->listen_after_bind(); }

void ServeShell::stop() {
  hub_.close();
  server_->stop();
}

std::string ServeShell::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void ServeShell::routes() {
  auto self_origin = [this] { return "http://127.0.0.1:" + std::to_string(port_); };

  // A name other than our own loopback address is a page of another site
  // that had its name pointed here.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    const std::string port = ":" + std::to_string(port_);
    if (host == "127.0.0.1" + port || host == "localhost" + port) return httplib::Server::HandlerResponse::Unhandled;
    send_refusal(res, 403, "requests for another host are refused");
    return httplib::Server::HandlerResponse::Handled;
  });

  // Who calls: refused outright, or the window label its page was served as.
  auto caller = [this](const httplib::Request& req, httplib::Response& res) -> std::optional<Caller> {
    const std::string self = "http://" + req.get_header_value("Host");
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if ((req.has_header("Origin") && req.get_header_value("Origin") != self) ||
        (!site.empty() && site != "same-origin" && site != "none")) {
      send_refusal(res, 403, "requests from another origin are refused");
      return std::nullopt;
    }
    const std::string auth = req.get_header_value("Authorization");
    if (!auth.starts_with("Bearer ") || !constant_time_equal(std::string_view(auth).substr(7), token_)) {
      send_refusal(res, 401, "missing or wrong token");
      return std::nullopt;
    }
    bool browser = req.has_header("Origin") || !site.empty() || req.has_header(kPageHeader);
    if (!browser) return Caller{"main", ""};
    std::string page = req.get_header_value(kPageHeader);
    return Caller{pages_.label_of(page).value_or(""), page};
  };

  server_->Get(std::string(kServeScriptPath), [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    send_bytes(res, "text/javascript", std::string(serve_page_script()));
  });

  server_->Get("/events", [this, caller](const httplib::Request& req, httplib::Response& res) {
    auto c = caller(req, res);
    if (!c) return;
    auto a = admit(acl_, kListenKey, c->label, !c->label.empty());
    if (!a.ok) return send_refusal(res, 400, a.refusal);
    auto sub = hub_.subscribe(c->label, c->page);
    auto hello = std::make_shared<std::string>(
        ": connected\n\n" + EventHub::block("__tavrelon:run", ipc::json(run_id_).dump()));
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, sub, hello](size_t, httplib::DataSink& sink) {
          if (!hello->empty()) {
            std::string first = std::move(*hello);
            hello->clear();
            return sink.write(first.data(), first.size());
          }
          auto b = hub_.next(*sub, kHeartbeat);
          if (hub_.closed(*sub)) {
            sink.done();
            return true;
          }
          std::string out = b ? std::move(*b) : std::string(": \n\n");
          return sink.write(out.data(), out.size());
        },
        [this, sub](bool) { hub_.unsubscribe(sub); });
  });

  server_->Post(R"(/ipc/(.+))", [this, caller](const httplib::Request& req, httplib::Response& res) {
    auto c = caller(req, res);
    if (!c) return;
    const std::string name = req.matches[1];
    auto a = admit(acl_, name, c->label, !c->label.empty());
    if (!a.ok) return send_refusal(res, 400, a.refusal);
    Dispatcher* d = dispatcher_.load();
    if (!d) return send_refusal(res, 503, "the program is still starting");

    Call call{.name = name, .window = c->label};
    std::string type = lower(req.get_header_value("Content-Type"));
    type = type.substr(0, type.find(';'));
    if (type == "application/octet-stream") {
      call.payload = Bytes(req.body.begin(), req.body.end());
    } else {
      auto args = call_args(name, req.body);
      if (!args) return send_refusal(res, 400, args.error().message());
      call.payload = std::move(*args);
    }
    if (!command_headers(req, call.headers)) return send_refusal(res, 400, "the headers of the call are not valid");
    call.channel_send = [this, page = c->page](uint64_t id, const std::string& json) {
      hub_.publish_page(page, "__CHANNEL__:" + std::to_string(id), json);
    };

    auto answer = std::make_shared<std::promise<Reply>>();
    auto future = answer->get_future();
    if (!d->dispatch(std::move(call), [answer](Reply r) { answer->set_value(std::move(r)); }))
      return send_refusal(res, 400, "command `" + name + "` not found");
    Reply r = future.get();
    send_json(res, r.ok ? 200 : 400, r.json);
  });

  for (auto [path, key] : {std::pair{"/listen", kListenKey}, std::pair{"/unlisten", kUnlistenKey}}) {
    server_->Post(path, [this, caller, key](const httplib::Request& req, httplib::Response& res) {
      auto c = caller(req, res);
      if (!c) return;
      auto a = admit(acl_, key, c->label, !c->label.empty());
      if (!a.ok) return send_refusal(res, 400, a.refusal);
      send_json(res, 200, "null");
    });
  }

  // The browser opens the link itself once the opener's check has passed.
  server_->Post("/open", [this, caller](const httplib::Request& req, httplib::Response& res) {
    auto c = caller(req, res);
    if (!c) return;
    auto parsed = ipc::parse_args(req.body);
    ipc::json body = parsed ? std::move(*parsed) : ipc::json();
    auto url = body.is_object() && body.contains("url") && body["url"].is_string() ? body["url"].get<std::string>()
                                                                                    : std::string();
    auto a = admit_open_url(acl_, c->label, !c->label.empty(), url);
    if (!a.ok) return send_refusal(res, 400, a.refusal);
    send_json(res, 200, "null");
  });

  server_->Get(".*", [this, self_origin](const httplib::Request& req, httplib::Response& res) {
    ServedFile f = serve_asset(files_, req.target, self_origin(), page_policy);
    res.status = f.status;
    for (const auto& [k, v] : f.headers) res.set_header(k, v);
    if (f.status == 200 && f.path.ends_with(".html")) {
      // Only a top-level document becomes a window; a fetch or a frame of
      // the page gets no id and so no rights.
      std::string dest = req.get_header_value("Sec-Fetch-Dest");
      std::string label = req.get_param_value("display") == "1" ? "display" : "main";
      insert_shell_script(f.body, dest.empty() || dest == "document" ? pages_.mint(label) : std::string());
      res.set_header("Cache-Control", "no-store");
    }
    send_bytes(res, f.content_type, std::move(f.body));
  });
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
  stop();
  ::setenv(kTokenEnv, token_.c_str(), 1);
  reexec_self({"tavrelon", "--serve", "--port", std::to_string(port_)});
}

}  // namespace tv::shell
