// The core's one clock, with a seam so tests can move time without sleeping.
#pragma once

#include <cstdint>
#include <functional>

namespace tv::platform {

// Unix milliseconds from the system clock (or the test clock).
int64_t clock_ms();
// The clock the shop's rows are stamped with: clock_ms(), 0 when it reads
// before 1970.
int64_t now_ms();
// Replaces the clock; an empty function restores the system clock.
void set_test_clock(std::function<int64_t()> clock);
// Milliseconds of a clock that never steps back (for waits); the test clock
// when one is set.
int64_t monotonic_ms();

// The local time zone's offset from UTC in seconds at the given instant.
int64_t local_offset_s(int64_t unix_ms);
// The PC's standard offset from UTC in seconds, east positive: the one GST
// invoice numbers and the shop's days are dated by.
int64_t standard_utc_offset_s(int64_t now);

}  // namespace tv::platform
