// A loopback stand-in for the update service: a manifest per channel under
// /desktop/<channel>/latest.json and one package, with modes for the faults
// a download meets (no length, a stall, a status). route() sends the core's
// requests for the product site here through a test HTTP factory. The
// signing helpers make minisign files with an Ed25519 key made per run.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tv::test {

// An Ed25519 key in minisign's forms.
class MinisignKey {
 public:
  MinisignKey();
  ~MinisignKey();
  MinisignKey(const MinisignKey&) = delete;
  MinisignKey& operator=(const MinisignKey&) = delete;
  // The public-key file, and its Base64 as the build setting takes it.
  std::string public_file() const;
  std::string public_base64() const;
  // A signature file: "ED" signs the BLAKE2b-512 digest, "Ed" the data.
  std::string sign(const std::string& data, const std::string& alg = "ED",
                   const std::string& trusted = "timestamp:1765000000\tfile:tavrelon.zip") const;

 private:
  void* key_;  // EVP_PKEY
  std::string id_;
};

// A zip archive in memory. A mode of 0 leaves the entry without Unix
// attributes; a link is S_IFLNK | 0777.
struct ZipEntry {
  std::string name;
  std::string content;
  unsigned mode = 0100644;
};
std::string make_zip(const std::vector<ZipEntry>& entries);

class FakeUpdateService {
 public:
  enum class Body { Sized, Unsized, Stall };
  FakeUpdateService();
  ~FakeUpdateService();
  FakeUpdateService(const FakeUpdateService&) = delete;
  FakeUpdateService& operator=(const FakeUpdateService&) = delete;

  std::string url() const;  // http://127.0.0.1:PORT
  // Until this fake ends, requests to the product site come here.
  void route();

  // The manifest of `channel` offering `version` with the package; a status
  // of 204 or 404 answers that instead.
  void offer(const std::string& channel, const std::string& version, const std::string& signature,
             const std::string& notes = "", const std::string& date = "");
  void answer_status(const std::string& channel, int status);
  void manifest_delay(std::chrono::milliseconds d) { manifest_delay_ = d; }
  void package(std::string bytes, Body how = Body::Sized) {
    std::lock_guard lk(mu_);
    package_ = std::move(bytes);
    body_ = how;
  }
  void package_status(int status) { package_status_ = status; }

  int requests(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::map<std::string, std::string> manifests_;
  std::map<std::string, int> statuses_;
  std::map<std::string, int> counts_;
  std::string package_;
  Body body_ = Body::Sized;
  std::atomic<int> package_status_ = 200;
  std::atomic<std::chrono::milliseconds> manifest_delay_{std::chrono::milliseconds(0)};
  std::atomic<bool> ending_ = false;
  bool routed_ = false;
};

}  // namespace tv::test
