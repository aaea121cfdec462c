// The core's one clock, with a seam so tests can move time without sleeping.
#pragma once

#include <cstdint>
#include <functional>

namespace tv::platform {

// Unix milliseconds from the system clock (or the test clock).
int64_t clock_ms();
// Replaces the clock; an empty function restores the system clock.
void set_test_clock(std::function<int64_t()> clock);
// Milliseconds of a clock that never steps back (for waits); the test clock
// when one is set.
int64_t monotonic_ms();

// The local time zone's offset from UTC in seconds at the given instant.
int64_t local_offset_s(int64_t unix_ms);

}  // namespace tv::platform
