// A loopback stand-in for the account service: the device and staff
// requests, answered as the service does, with switches for the failures
// a test needs (a status and body, answers held back). Every request is
// recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace tv::test {

class FakeAccountService {
 public:
  struct Request {
    std::string path;
    std::string authorization;
    std::string body;
  };
  struct Canned {
    int status = 200;
    std::string body;
    bool cut = false;  // the connection drops before the body is complete
  };

  FakeAccountService();
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  // http://127.0.0.1:PORT
  std::string url() const;

  // Answers every request to `path` with this status and body.
  void answer(const std::string& path, int status, std::string body);
  // Sends the status and the start of `body`, then drops the connection.
  void answer_cut(const std::string& path, int status, std::string body);
  // Holds every answer back until release(), or `bound` at most so that a
  // test that never releases still ends.
  void hold(std::chrono::milliseconds bound = std::chrono::seconds(30));
  void release();
  // Waits until `n` requests have arrived; false if they have not within `bound`.
  bool wait_for_requests(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
  std::vector<Request> requests() const;
  // The staff list as the upserts and removals left it, by phone.
  std::map<std::string, nlohmann::json> staff() const;

 private:
  // True when the answer is to be cut short.
  bool handle(const std::string& path, const std::string& auth, const std::string& body, int& status,
              std::string& out);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;  // a request arrived, or the hold ended
  std::map<std::string, Canned> canned_;
  bool held_ = false;
  std::chrono::milliseconds hold_bound_{0};
  std::vector<Request> requests_;
  std::map<std::string, std::string> devices_;  // install id -> device code
  std::map<std::string, nlohmann::json> staff_;
};

}  // namespace tv::test
