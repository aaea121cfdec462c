/*
 * Runs an HTTP server on a loopback port in its own thread and passes each POST under /api/ to
 * handle, which records it, waits out any hold, then prefers a canned answer to the built-in
 * rules. Test and server threads share this state, so mu_ guards it. Recording comes before the
 * hold, so a test can call hold, start a request, wait for its arrival, act, and then release.
 */
#include "account_service.h"

#include <httplib.h>

namespace tv::test {

namespace {
// Tokens the fake accepts: long enough, and not the one tests use for an
// expired login.
constexpr const char* kExpiredToken = "Bearer expired-token-0000000000";
}  // namespace

FakeAccountService::FakeAccountService() : server_(std::make_unique<httplib::Server>()) {
  server_->Post(R"(/api/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    int status = 200;
    std::string out;
    bool cut = handle(req.path, req.get_header_value("Authorization"), req.body, status, out);
    res.status = status;
    if (!cut) {
      res.set_content(out, "application/json");
      return;
    }
    // Promises more bytes than it sends; returning false drops the connection.
    res.set_content_provider(out.size() + 64, "application/json",
                             [out](size_t offset, size_t, httplib::DataSink& sink) {
                               // The provider runs after the handler has returned, hence the copy
                               // of out. A 10-byte body is announced as 74 bytes.
                               if (offset == 0) sink.write(out.data(), out.size());
                               return false;
                             });
  });
  // Binding comes before the thread starts so that the port is known, and the constructor returns
  // only once the server is running.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeAccountService::~FakeAccountService() {
  // Must come first: a handler still held would keep join() waiting until its bound ran out.
  release();
  server_->stop();
  thread_.join();
}

std::string FakeAccountService::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeAccountService::answer(const std::string& path, int status, std::string body) {
  std::lock_guard lk(mu_);
  // Stays in force until replaced, and replacing it also clears an earlier cut.
  canned_[path] = {status, std::move(body)};
}

void FakeAccountService::answer_cut(const std::string& path, int status, std::string body) {
  std::lock_guard lk(mu_);
  canned_[path] = {status, std::move(body), true};
}

void FakeAccountService::hold(std::chrono::milliseconds bound) {
  std::lock_guard lk(mu_);
  held_ = true;
  hold_bound_ = bound;
}

void FakeAccountService::release() {
  std::lock_guard lk(mu_);
  held_ = false;
  cv_.notify_all();
}

bool FakeAccountService::wait_for_requests(size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock lk(mu_);
  // Counts every request since construction, as the record is never cleared.
  return cv_.wait_for(lk, bound, [&] { return requests_.size() >= n; });
}

std::vector<FakeAccountService::Request> FakeAccountService::requests() const {
  std::lock_guard lk(mu_);
  return requests_;
}

std::map<std::string, nlohmann::json> FakeAccountService::staff() const {
  std::lock_guard lk(mu_);
  return staff_;
}

bool FakeAccountService::handle(const std::string& path, const std::string& auth, const std::string& body,
                                int& status, std::string& out) {
  std::unique_lock lk(mu_);
  requests_.push_back({path, auth, body});
  // Tests waiting for a count and held requests share cv_, so waking just one could pick the wrong
  // waiter.
  cv_.notify_all();
  // The wait gives up mu_, so other requests are still recorded, and an answer set during the hold
  // is found by the lookup below.
  if (held_) cv_.wait_for(lk, hold_bound_, [&] { return !held_; });
  if (auto it = canned_.find(path); it != canned_.end()) {
    status = it->second.status;
    out = it->second.body;
    return it->second.cut;
  }
  // "Bearer " takes 7 characters, so 27 asks for a token of at least 20. Canned answers skip this
  // check.
  if (auth.rfind("Bearer ", 0) != 0 || auth.size() < 27 || auth == kExpiredToken) {
    status = 401;
    out = R"({"error":"unauthenticated"})";
    return false;
  }
  // Malformed JSON does not throw here; text() then gives an empty string for each key, as it does
  // for a value that is not a string.
  auto req = nlohmann::json::parse(body, nullptr, false);
  auto text = [&](const char* key) {
    return req.is_object() && req.contains(key) && req[key].is_string() ? req[key].get<std::string>() : "";
  };
  if (path == "/api/devices/register") {
    std::string id = text("installId");
    if (id.empty()) {
      status = 400;
      out = R"({"error":"bad_request"})";
      return false;
    }
    // The size is read before the insert, so the first two devices get K11 and K12. A known id
    // keeps its code.
    auto [it, added] = devices_.try_emplace(id, "K" + std::to_string(11 + devices_.size()));
    out = nlohmann::json{{"deviceCode", it->second}}.dump();
  } else if (path == "/api/devices/remove") {
    status = devices_.erase(text("installId")) ? 200 : 404;
  } else if (path == "/api/staff/upsert") {
    std::string phone = text("phone");
    // The shortest number accepted is a plus sign and seven more characters.
    if (phone.size() < 8 || phone[0] != '+') {
      status = 409;
      out = R"({"error":"bad_phone"})";
      return false;
    }
    // Keeps the whole request, replacing any earlier entry for that phone.
    staff_[phone] = req;
    out = "{}";
  } else if (path == "/api/staff/remove") {
    if (!staff_.erase(text("phone"))) {
      status = 404;
      out = R"({"error":"not_found"})";
      return false;
    }
    out = "{}";
  } else {
    status = 404;
    out = R"({"error":"no_such_path"})";
  }
  return false;
}

}  // namespace tv::test
