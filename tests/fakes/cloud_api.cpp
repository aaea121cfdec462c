/*
 * Runs an HTTP server on a loopback port with its own thread and answers Cloud API calls from
 * canned or default replies. A server handler turns the HTTP request into a Request and passes it
 * to handle(), which records it, wakes waiting tests, holds it while the fake is silent and then
 * picks the reply. Test calls and handlers meet in the state under mu_, with cv_ carrying news
 * both ways. route() installs a client factory for the whole process that holds a pointer to this
 * object, so the destructor must remove it first.
 */
#include "cloud_api.h"

#include <httplib.h>

#include "platform/http.h"

namespace tv::test {

namespace {

using nlohmann::json;

// The real client, sent to the fake instead of the Graph API.
class Redirected : public platform::HttpClient {
 public:
  Redirected(std::unique_ptr<platform::HttpClient> inner, std::string to) : inner_(std::move(inner)), to_(std::move(to)) {}
  // The prefix test includes the slash, so a host that merely begins with the base address does
  // not match. A request for another address is refused here and never reaches the network. The
  // rest of the URL keeps its leading slash: base + "/1/messages" becomes to_ + "/1/messages".
  Result<platform::HttpResponse> send(const platform::HttpRequest& req) override {
    const std::string base(kCloudBaseUrl);
    if (req.url.rfind(base + "/", 0) != 0) return AppError::invalid("not the Cloud API: " + req.url);
    platform::HttpRequest to_fake = req;
    to_fake.url = to_ + req.url.substr(base.size());
    return inner_->send(to_fake);
  }

 private:
  std::unique_ptr<platform::HttpClient> inner_;
  std::string to_;
};

// The size check comes first because the subtraction would wrap around for a string shorter than
// the tail.
bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
}

}  // namespace

FakeCloudApi::Canned FakeCloudApi::error_reply(int status, json error) {
  return {status, json{{"error", std::move(error)}}.dump()};
}

FakeCloudApi::Canned FakeCloudApi::window_closed(const std::string& details) {
  // The nested lists become JSON objects because each inner element is a pair that starts with a
  // string.
  return error_reply(400, {{"message", "(#131047) Re-engagement message"},
                           {"type", "OAuthException"},
                           {"code", 131047},
                           {"error_data", {{"messaging_product", "whatsapp"}, {"details", details}}},
                           {"fbtrace_id", "Az8or2yhqkZfEZ-_4Qn_Bam"}});
}

FakeCloudApi::Canned FakeCloudApi::token_expired(const std::string& message) {
  return error_reply(401, {{"message", message}, {"type", "OAuthException"}, {"code", 190}, {"error_subcode", 463}});
}

FakeCloudApi::Canned FakeCloudApi::template_missing(const std::string& details) {
  return error_reply(404, {{"message", "(#132001) Template name does not exist in the translation"},
                           {"type", "OAuthException"},
                           {"code", 132001},
                           {"error_data", {{"messaging_product", "whatsapp"}, {"details", details}}}});
}

FakeCloudApi::Canned FakeCloudApi::too_many(const std::string& message) {
  return error_reply(429, {{"message", message}, {"type", "OAuthException"}});
}

FakeCloudApi::Canned FakeCloudApi::html_unavailable() {
  return {503, "<html><head><title>503 Service Unavailable</title></head><body>Service Unavailable</body></html>",
          "text/html"};
}

FakeCloudApi::FakeCloudApi() : server_(std::make_unique<httplib::Server>()) {
  auto reply = [](httplib::Response& res, const Canned& c) {
    res.status = c.status;
    res.set_content(c.body, c.content_type.c_str());
  };
  // With a ContentReader the handler must pull the body itself; httplib does not fill req.body for
  // it.
  server_->Post(R"(/.*)", [this, reply](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& read) {
    Request r{.endpoint = ends_with(req.path, "/media") ? Endpoint::Media : Endpoint::Messages,
              .method = req.method,
              .target = req.target,
              .authorization = req.get_header_value("Authorization"),
              .content_type = req.get_header_value("Content-Type")};
    if (req.is_multipart_form_data()) {
      read(
          [&](const httplib::MultipartFormData& f) {
            // Each form field opens a part with empty content, which the next callback fills.
            r.parts.push_back({f.name, f.filename, f.content_type, ""});
            return true;
          },
          [&](const char* data, size_t n) {
            // A field's data may come in several pieces. They belong to the last part, since a
            // field's header is reported before its data.
            r.parts.back().content.append(data, n);
            return true;
          });
    } else {
      read([&](const char* data, size_t n) {
        r.body.append(data, n);
        return true;
      });
    }
    // Paths other than /media were labelled Messages above, so unknown ones must be turned away
    // here. They get a 404 and do not appear in requests().
    if (!ends_with(req.path, "/media") && !ends_with(req.path, "/messages")) {
      reply(res, error_reply(404, {{"message", "Unknown path components: " + req.path}, {"code", 2500}}));
      return;
    }
    reply(res, handle(std::move(r)));
  });
  // Any GET counts as the profile read, whatever its path.
  server_->Get(R"(/.*)", [this, reply](const httplib::Request& req, httplib::Response& res) {
    reply(res, handle({.endpoint = Endpoint::Profile,
                       .method = req.method,
                       .target = req.target,
                       .authorization = req.get_header_value("Authorization"),
                       .content_type = req.get_header_value("Content-Type")}));
  });
  // Binding before the thread starts makes the port known to url() and lets the system choose a
  // free one.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloudApi::~FakeCloudApi() {
  // Only a fake that was routed clears the factory, so one that was not leaves another's in place.
  if (routed_) platform::set_test_http_factory({});
  {
    // Handlers held in handle() must wake before the join below, which would otherwise wait for
    // them to time out.
    std::lock_guard lk(mu_);
    ending_ = true;
    cv_.notify_all();
  }
  server_->stop();
  thread_.join();
}

std::string FakeCloudApi::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeCloudApi::route(std::chrono::milliseconds limit) {
  routed_ = true;
  platform::set_test_http_factory(
      [this, limit](std::chrono::milliseconds asked) -> Result<std::unique_ptr<platform::HttpClient>> {
        {
          // Records the limit the core asked for, while the client below is built with the limit
          // given to route().
          std::lock_guard lk(mu_);
          limits_.push_back(asked);
        }
        TV_TRY(auto inner, platform::make_curl_http_client(limit));
        return std::unique_ptr<platform::HttpClient>(new Redirected(std::move(inner), url()));
      });
}

std::vector<std::chrono::milliseconds> FakeCloudApi::limits_asked() const {
  std::lock_guard lk(mu_);
  return limits_;
}

void FakeCloudApi::answer(Endpoint endpoint, Canned canned) {
  std::lock_guard lk(mu_);
  // Replaces an earlier answer for the endpoint and stays until replaced again.
  canned_[endpoint] = std::move(canned);
}

void FakeCloudApi::never_answer() {
  std::lock_guard lk(mu_);
  silent_ = true;
}

void FakeCloudApi::answer_again() {
  {
    std::lock_guard lk(mu_);
    silent_ = false;
  }
  cv_.notify_all();
}

std::vector<FakeCloudApi::Request> FakeCloudApi::requests() const {
  std::lock_guard lk(mu_);
  return requests_;
}

bool FakeCloudApi::wait_for_requests(size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock lk(mu_);
  // Returns at once if enough requests are already recorded. Held requests count too, because
  // handle() records them before it waits.
  return cv_.wait_for(lk, bound, [&] { return requests_.size() >= n; });
}

FakeCloudApi::Canned FakeCloudApi::handle(Request req) {
  std::unique_lock lk(mu_);
  const Endpoint endpoint = req.endpoint;
  // Parsed before the move empties req. A form or a malformed body gives a discarded value, not an
  // exception, and is_object() is then false.
  const json sent = req.json();
  requests_.push_back(std::move(req));
  cv_.notify_all();
  // Bounded so that a test that forgets the fake still ends.
  cv_.wait_for(lk, std::chrono::minutes(2), [&] { return ending_ || !silent_; });
  // Looked up after the wait, so an answer set while a request is held applies to that request. A
  // canned reply leaves the id counters alone.
  if (auto it = canned_.find(endpoint); it != canned_.end()) return it->second;
  switch (endpoint) {
    case Endpoint::Messages: {
      // dump() keeps the JSON quotes and escapes, so the value can be pasted into the reply below
      // as it is. A missing "to" becomes an empty JSON string.
      const std::string to = sent.is_object() && sent.contains("to") ? sent["to"].dump() : "\"\"";
      return {200, R"({"messaging_product":"whatsapp","contacts":[{"input":)" + to + R"(,"wa_id":)" + to +
                       R"(}],"messages":[{"id":"wamid.)" + std::to_string(++sent_) + R"("}]})"};
    }
    case Endpoint::Media:
      return {200, R"({"id":"media-)" + std::to_string(++uploaded_) + R"("})"};
    case Endpoint::Profile:
      return {200, json{{"verified_name", "Sharma Kirana Store"},
                        {"display_phone_number", "+91 98765 43210"},
                        {"quality_rating", "GREEN"},
                        {"messaging_limit_tier", "TIER_1K"},
                        {"id", "106540352242922"}}
                       .dump()};
  }
  // Each enumerator returns above; this covers a value outside the enum.
  return {500, "{}"};
}

}  // namespace tv::test
