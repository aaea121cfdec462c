// A spooler for tests: records every job, and can list printers, fail every
// job with a given error, or hold the jobs of one printer until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "../support.h"

namespace tv::test {

class RecordingSpooler : public platform::Spooler {
 public:
  struct Job {
    std::string printer;
    std::vector<uint8_t> bytes;
  };

  Result<std::vector<std::string>> printers() override {
    std::lock_guard lk(mu_);
    if (list_error) return *list_error;
    return names;
  }
  std::string default_printer() override {
    std::lock_guard lk(mu_);
    return default_name;
  }
  Status print_raw(std::string_view printer, std::span<const uint8_t> bytes) override {
    std::unique_lock lk(mu_);
    if (printer == held_printer) {
      ++waiting_;
      cv_.notify_all();
      cv_.wait(lk, [&] { return !held_printer || *held_printer != printer; });
      --waiting_;
    }
    if (job_error) return *job_error;
    jobs_.push_back({std::string(printer), {bytes.begin(), bytes.end()}});
    cv_.notify_all();
    return {};
  }

  // Jobs to this printer wait until release().
  void hold(std::string printer) {
    std::lock_guard lk(mu_);
    held_printer = std::move(printer);
  }
  void release() {
    std::lock_guard lk(mu_);
    held_printer.reset();
    cv_.notify_all();
  }
  // True once a job is waiting on the held printer (waits up to kWait).
  bool wait_for_held_job() {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, kWait, [&] { return waiting_ > 0; });
  }
  std::vector<Job> jobs() {
    std::lock_guard lk(mu_);
    return jobs_;
  }

  // Set before the calls they affect.
  std::vector<std::string> names;
  std::string default_name;
  std::optional<AppError> list_error;
  std::optional<AppError> job_error;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::string> held_printer;
  int waiting_ = 0;
  std::vector<Job> jobs_;
};

// Installs a recorder as the process spooler for one test.
class SpoolerScope {
 public:
  explicit SpoolerScope(std::shared_ptr<platform::Spooler> s) { platform::set_test_spooler(std::move(s)); }
  ~SpoolerScope() { platform::set_test_spooler(nullptr); }
};

}  // namespace tv::test
