// One process per data folder: an exclusive lock on `tavrelon.lock` in the
// folder, held until the process ends (or re-executes itself for a shop
// switch, which lets it go and takes it again).
#pragma once

#include <filesystem>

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

}  // namespace tv::platform
