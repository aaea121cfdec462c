// One process per data folder: an exclusive lock on `tavrelon.lock` in the
// folder, held until the process ends (or re-executes itself for a shop
// switch, which lets it go and takes it again). Beside it the holder may
// listen on `tavrelon.sock`, so that a second start can ask it to come to
// the front instead of leaving with nothing on screen.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.h"

namespace tv::platform {

class InstanceLock {
 public:
  InstanceLock(InstanceLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  friend Result<InstanceLock> lock_instance(const std::filesystem::path& dir);
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

inline constexpr const char* kAlreadyOpen =
    "the shop is already open in another Tavrelon window on this PC; use that one or close it first";

// Conflict kAlreadyOpen when another process holds the folder; Io with the
// folder's name when the lock file can't be made (a read-only folder).
Result<InstanceLock> lock_instance(const std::filesystem::path& dir);

// While it lives, each second start's call runs `on_call` (on a thread of
// its own, one call at a time) and is answered once `on_call` returns. Only
// for the holder of the folder's lock.
class FrontCalls {
 public:
  ~FrontCalls();
  FrontCalls(const FrontCalls&) = delete;
  FrontCalls& operator=(const FrontCalls&) = delete;

 private:
  friend Result<std::unique_ptr<FrontCalls>> listen_front_calls(const std::filesystem::path& dir,
                                                                std::function<void()> on_call);
  FrontCalls() = default;
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

Result<std::unique_ptr<FrontCalls>> listen_front_calls(const std::filesystem::path& dir, std::function<void()> on_call);

// True when the holder of the folder answered the call within `wait`.
bool call_holder_to_front(const std::filesystem::path& dir, std::chrono::milliseconds wait);

}  // namespace tv::platform
