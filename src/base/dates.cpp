/*
 * Converts day numbers and Unix milliseconds to calendar fields with integer arithmetic alone.
 * civil_time shifts to local seconds, splits off the day and leaves the date to civil_day.
 */
#include "base/dates.h"

namespace tv {

CivilTime civil_day(int64_t days) {
  // Days since 1970-01-01 to year, month and day, counted in 400-year eras.
  const int64_t z = days + 719'468;
  // Years here start on 1 March, so a leap day falls last. Day 0 gives era 4, yoe 369, doy 306, mp
  // 10: 1 January 1970.
  const int64_t era = floor_div(z, 146'097);
  const int64_t doe = z - era * 146'097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  return t;
}

CivilTime civil_time(int64_t unix_ms, int64_t offset_s) {
  const int64_t secs = unix_ms / 1000 + offset_s;
  const int64_t days = floor_div(secs, 86'400);
  const int64_t rem = secs - days * 86'400;
  CivilTime t = civil_day(days);
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  return t;
}

}  // namespace tv
