/*
 * Checks the rules that decide whether a message goes now, waits until a set moment or is skipped.
 * Times are hours after one Indian midnight, and the fixture pins the time zone so that day
 * borders and quiet hours don't depend on the machine. One test runs a table of limits, counts and
 * times through next_send_time; the other tries the day start and the warm-up limit by themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "wa/pacing.h"

namespace tv {
namespace {

constexpr int64_t kHourMs = 3'600'000;
constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kMidnight = 1'768'415'400'000;  // 15/01/2026 00:00 in India

// Hours may run past 24 into the next day: at(33) is 09:00 tomorrow.
int64_t at(int64_t h, int64_t m = 0, int64_t s = 0) { return kMidnight + h * kHourMs + m * kMinuteMs + s * 1000; }

SendDecision now_() { return {}; }
SendDecision wait(int64_t t) { return {.kind = SendDecision::Kind::Wait, .until = t}; }
SendDecision skip(std::string why) { return {.kind = SendDecision::Kind::Skip, .reason = std::move(why)}; }

// The offset as the worker reads it: India's standard time, from the zone.
class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied, because the pointer from getenv may not survive setenv; nullopt makes TearDown unset
    // TZ again.
    old_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    // POSIX counts the zone westward, so IST-5:30 lies east of UTC: 19,800 s, here turned into ms.
    offset_ = platform::standard_utc_offset_s(kMidnight) * 1000;
  }
  void TearDown() override {
    if (old_tz_) ::setenv("TZ", old_tz_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  int64_t offset_ = 0;
  std::optional<std::string> old_tz_;
};

TEST_F(Pacing, RulesInOrder) {
  ASSERT_EQ(offset_, 19'800'000);
  const Protection linked;  // 40 a day, 20-50 s, 3 a minute, 3 each, quiet 21-9, warm-up
  Protection day_quiet = linked;
  day_quiet.quiet_from = 9, day_quiet.quiet_to = 21;
  Protection never_quiet = linked;
  // Equal hours mean no quiet time, not a whole quiet day.
  never_quiet.quiet_from = never_quiet.quiet_to = 0;
  Protection late_quiet = linked;
  late_quiet.quiet_from = 22, late_quiet.quiet_to = 23;
  const Protection cloud = kCloudLimits;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  Protection code = linked;  // as the worker adjusts it for a one-time code
  code.warmup = false, code.quiet_from = code.quiet_to = 0, code.daily_limit = code.per_customer_daily = kMax;

  struct Case {
    const char* what;
    const Protection& p;
    SendCounts c;
    int64_t now;
    double r;
    SendDecision want;
  };
  // The order of the rules shows in the results: a fourth message at 23:00 is skipped, not put
  // off, so the customer's count comes before quiet hours. A daily limit reached at 15:00 waits
  // for midnight, at(24), and on to at(33) if midnight is quiet. The gap is 20 s plus r times 30
  // s: r 0.5 gives 35 s, so 10 s after a send 25 s are left.
  const Case cases[] = {
      {"fourth to one number", linked, {.sent_to_phone_today = 3}, at(12), 0, skip("this customer already got enough messages today")},
      {"fourth, even at night", linked, {.sent_to_phone_today = 3}, at(23), 0, skip("this customer already got enough messages today")},
      {"22:30 waits for 09:00", linked, {}, at(22, 30), 0, wait(at(33))},
      {"08:59 waits a minute", linked, {}, at(8, 59), 0, wait(at(9))},
      {"09:00 is not quiet", linked, {}, at(9), 0, now_()},
      {"21:00 is quiet", linked, {}, at(21), 0, wait(at(33))},
      {"quiet by day", day_quiet, {}, at(10), 0, wait(at(21))},
      {"no quiet hours", never_quiet, {}, at(3), 0, now_()},
      {"a code at night, over every daily count", code, {.sent_today = 1000, .sent_to_phone_today = 50}, at(23), 0, now_()},
      {"a code still keeps the minute", code, {.sent_last_minute = 3, .sent_to_phone_today = 50}, at(23), 0, wait(at(23, 1))},
      {"warm-up 2.5 days allows 20", linked, {.sent_today = 19, .linked_since = at(12) - 60 * kHourMs}, at(12), 0, now_()},
      {"warm-up 2.5 days stops at 20", linked, {.sent_today = 20, .linked_since = at(12) - 60 * kHourMs}, at(12), 0, wait(at(33))},
      {"no link date: the whole limit", linked, {.sent_today = 39}, at(12), 0, now_()},
      {"a link date ahead: 10", linked, {.sent_today = 10, .linked_since = at(36)}, at(12), 0, wait(at(33))},
      {"limit at 15:00, midnight quiet", linked, {.sent_today = 40}, at(15), 0, wait(at(33))},
      {"limit at 15:00, quiet 22-23", late_quiet, {.sent_today = 40}, at(15), 0, wait(at(24))},
      {"limit at 15:00, never quiet", never_quiet, {.sent_today = 40}, at(15), 0, wait(at(24))},
      {"three this minute", linked, {.sent_last_minute = 3}, at(12), 0, wait(at(12, 1))},
      {"nothing sent yet", linked, {.last_sent_at = 0}, at(12), 1, now_()},
      {"r 0.5 is 35 s", linked, {.last_sent_at = at(12) - 10'000}, at(12), 0.5, wait(at(12) + 25'000)},
      {"35 s gone exactly", linked, {.last_sent_at = at(12) - 35'000}, at(12), 0.5, now_()},
      {"r 0 is the least gap", linked, {.last_sent_at = at(12)}, at(12), 0, wait(at(12) + 20'000)},
      {"r 1 is the most", linked, {.last_sent_at = at(12)}, at(12), 1, wait(at(12) + 50'000)},
      {"r past 1 is held to 1", linked, {.last_sent_at = at(12)}, at(12), 7, wait(at(12) + 50'000)},
      {"cloud at 08:59:59", cloud, {}, at(8, 59, 59), 0, now_()},
      {"cloud at 22:00", cloud, {}, at(22), 0, wait(at(32))},
  };
  for (const Case& c : cases) EXPECT_EQ(next_send_time(c.p, c.c, c.now, offset_, c.r), c.want) << c.what;
}

TEST_F(Pacing, DayStartAndWarmUp) {
  EXPECT_EQ(local_day_start(at(0, 10), offset_), kMidnight) << "India's midnight, not UTC's";
  EXPECT_EQ(local_day_start(at(23, 59), offset_), kMidnight);
  // Plain integer division would round -1 towards zero and answer the midnight after it.
  EXPECT_EQ(local_day_start(-1, 0), -kDayMs) << "before 1970 the day still starts at its midnight";

  const Protection p;
  struct Case { int64_t linked_since; int64_t limit; };
  // The limits fit 10 plus 5 for each whole day linked, capped at 40: 84 hours are 3 whole days,
  // so 25; 9 days would give 55 and stop at 40.
  for (auto c : {Case{0, 40}, Case{at(12) - 84 * kHourMs, 25}, Case{at(12) - 9 * 24 * kHourMs, 40}, Case{at(13), 10}})
    EXPECT_EQ(warmed_daily_limit(p, c.linked_since, at(12)), c.limit) << c.linked_since;
  Protection cold = p;
  cold.warmup = false;
  EXPECT_EQ(warmed_daily_limit(cold, at(12) - kHourMs, at(12)), 40);
}

}  // namespace
}  // namespace tv
