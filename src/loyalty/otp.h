// Pending one-time-code challenges of loyalty redemption.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tv {

struct PendingOtp {
  int64_t customer_id = 0;
  int64_t points = 0;
  std::string code_hash;
  int64_t expires_ms = 0;
};

// The shared state `otps`.
struct Otps {
  static constexpr const char* kStateKey = "otps";
  std::mutex mu;
  std::map<std::string, PendingOtp> pending;
};

}  // namespace tv
