// The system's random source (getrandom): keys, salts, ids and codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tv::platform {
void random_fill(void* out, size_t n);  // aborts only if the kernel refuses
std::vector<uint8_t> random_bytes(size_t n);

// Fills the buffer with random bytes: the system's, or a test's script.
using RandomSource = std::function<void(void*, size_t)>;
RandomSource system_random();
}  // namespace tv::platform
