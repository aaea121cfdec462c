// Calendar dates and clock times from Unix time, in the proleptic Gregorian
// calendar, for a local zone given by its offset from UTC.
#pragma once

#include <cstdint>

namespace tv {

inline constexpr int64_t kDayMs = 86'400'000;

struct CivilTime {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
};

// a / b rounded down, for negative a too (b > 0 or < 0).
inline int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// `offset_s` is the zone's offset from UTC at that instant, in seconds.
CivilTime civil_time(int64_t unix_ms, int64_t offset_s);
// The date of a day number counted from 1970-01-01 (negative before it),
// at midnight.
CivilTime civil_day(int64_t days);

}  // namespace tv
