// A loopback stand-in for the WhatsApp Business Cloud API: the message
// send, the picture upload and the number's profile read, answered as the
// Graph API does, with canned error replies and a mode that never answers.
// Every request is recorded, a multipart form with its fields in the order
// they came.
//
// route() sends the core's Cloud API requests here through a test HTTP
// factory (the real libcurl client, its address rewritten), so a test needs
// no address override. The program in serve mode reaches it through
// TAVRELON_WA_CLOUD_URL = url() instead, in builds that read it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "wa/cloud.h"

namespace httplib {
class Server;
}

namespace tv::test {

class FakeCloudApi {
 public:
  enum class Endpoint { Messages, Media, Profile };
  struct Part {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
  };
  struct Request {
    Endpoint endpoint = Endpoint::Messages;
    std::string method;
    std::string target;  // path and query, as sent
    std::string authorization;
    std::string content_type;
    std::string body;         // as sent; empty for a form
    std::vector<Part> parts;  // a form's fields in their order
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  };
  struct Canned {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
  };

  // Replies of the Graph API: `{"error": error}` with this status.
  static Canned error_reply(int status, nlohmann::json error);
  // 400, code 131047 with `details` (the 24-hour window has closed).
  static Canned window_closed(const std::string& details);
  // 401, code 190 with `message` (an expired or wrong token).
  static Canned token_expired(const std::string& message);
  // 404, code 132001 with `details` (no such template).
  static Canned template_missing(const std::string& details);
  // 429 with a message and no code.
  static Canned too_many(const std::string& message);
  // 503 with an HTML page, as a proxy in front of the API answers.
  static Canned html_unavailable();

  FakeCloudApi();
  ~FakeCloudApi();
  FakeCloudApi(const FakeCloudApi&) = delete;
  FakeCloudApi& operator=(const FakeCloudApi&) = delete;

  // http://127.0.0.1:PORT
  std::string url() const;

  // Until this fake ends, the core's requests to kCloudBaseUrl come here,
  // each client bounded by `limit` in place of the one the core asks for.
  void route(std::chrono::milliseconds limit = kCloudTimeout);
  // The limits the core asked for, one per client made since route().
  std::vector<std::chrono::milliseconds> limits_asked() const;

  // Every later request to the endpoint gets this answer. Without one a
  // message gets the id "wamid.N", an upload "media-N" (N counting from 1)
  // and the profile a full one.
  void answer(Endpoint endpoint, Canned canned);
  // Requests arrive but get no answer until this fake ends or answers again.
  void never_answer();
  // The requests held by never_answer() get their answers, and later ones at once.
  void answer_again();

  std::vector<Request> requests() const;
  // Waits until `n` requests have arrived; false if they have not within `bound`.
  bool wait_for_requests(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(60)) const;

 private:
  Canned handle(Request req);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool routed_ = false;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;  // a request arrived, or the fake is ending
  std::map<Endpoint, Canned> canned_;
  bool silent_ = false;
  bool ending_ = false;
  std::vector<Request> requests_;
  std::vector<std::chrono::milliseconds> limits_;
  int sent_ = 0;
  int uploaded_ = 0;
};

}  // namespace tv::test
