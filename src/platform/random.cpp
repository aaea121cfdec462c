/*
 * Fills buffers from getrandom, looping because a call may return fewer bytes than asked or be
 * interrupted by a signal. Any other failure ends the process, so callers have no error to handle.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace tv::platform {

void random_fill(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no safe way on without randomness for keys
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
}

std::vector<uint8_t> random_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  random_fill(v.data(), n);
  return v;
}

RandomSource system_random() { return [](void* out, size_t n) { random_fill(out, n); }; }

}  // namespace tv::platform
