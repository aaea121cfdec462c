/*
 * Decides, from limits and counts handed in, when the next message may go. next_send_time runs its
 * checks in a fixed order: the customer's daily cap, quiet hours, the day's limit, the last
 * minute's count, then the gap; the first that objects gives the answer. A Wait names the end of
 * that one obstacle only, so another may still hold when it is over.
 */
#include "wa/pacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/dates.h"

namespace tv {

namespace {

constexpr int64_t kHourMs = 3'600'000;
constexpr int64_t kMinuteMs = 60'000;

// Equal hours mean no quiet time, not a whole quiet day.
bool has_quiet_hours(const Protection& p) { return p.quiet_from != p.quiet_to; }

bool is_quiet(const Protection& p, int64_t hour) {
  if (!has_quiet_hours(p)) return false;
  if (p.quiet_from < p.quiet_to) return hour >= p.quiet_from && hour < p.quiet_to;
  // The window runs past midnight: from 22 to 7, both 23 and 3 are quiet and 7 is not.
  return hour >= p.quiet_from || hour < p.quiet_to;
}

int64_t gap_ms(const Protection& p, double r) {
  const double f = std::clamp(r, 0.0, 1.0);
  const double ms =
      (static_cast<double>(p.min_gap_secs) + f * static_cast<double>(p.max_gap_secs - p.min_gap_secs)) * 1000.0;
  // Casting a NaN or a value beyond int64_t is undefined, so both are caught before the cast.
  if (std::isnan(ms)) return 0;
  if (ms >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(ms);
}

}  // namespace

int64_t local_day_start(int64_t t, int64_t offset_ms) { return floor_div(t + offset_ms, kDayMs) * kDayMs - offset_ms; }

int64_t warmed_daily_limit(const Protection& p, int64_t linked_since, int64_t now) {
  if (!p.warmup || linked_since <= 0) return p.daily_limit;
  const int64_t days = std::max<int64_t>(0, (now - linked_since) / kDayMs);
  return std::min(p.daily_limit, 10 + 5 * days);
}

SendDecision next_send_time(const Protection& p, const SendCounts& c, int64_t now, int64_t offset_ms, double r) {
  using K = SendDecision::Kind;
  if (c.sent_to_phone_today >= p.per_customer_daily)
    return {.kind = K::Skip, .reason = "this customer already got enough messages today"};

  const int64_t day = local_day_start(now, offset_ms);
  if (is_quiet(p, (now - day) / kHourMs)) {
    const int64_t end = day + p.quiet_to * kHourMs;
    // With quiet hours 22 to 7, at 23 today's 7 has passed and the wait ends tomorrow; at 3 it is
    // still ahead.
    return {.kind = K::Wait, .until = end > now ? end : end + kDayMs};
  }

  if (c.sent_today >= warmed_daily_limit(p, c.linked_since, now)) {
    const int64_t midnight = day + kDayMs;
    if (!is_quiet(p, 0)) return {.kind = K::Wait, .until = midnight};
    const int64_t end = midnight + p.quiet_to * kHourMs;
    return {.kind = K::Wait, .until = end > midnight ? end : midnight + kDayMs};
  }

  if (c.sent_last_minute >= p.per_minute) return {.kind = K::Wait, .until = now + kMinuteMs};

  if (c.last_sent_at <= 0) return {};
  const int64_t gap = gap_ms(p, r);
  const int64_t due =
      gap > std::numeric_limits<int64_t>::max() - c.last_sent_at ? std::numeric_limits<int64_t>::max() : c.last_sent_at + gap;
  if (due > now) return {.kind = K::Wait, .until = due};
  return {};
}

}  // namespace tv
