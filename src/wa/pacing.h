// The pacing rule: whether a message may go now, must wait, or is skipped,
// from the road's limits and the counts of earlier sends. Pure: no clock,
// no database, no randomness of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/dates.h"
#include "ipc/args_whatsapp.h"
#include "wa/queue.h"

namespace tv {

// The start of the local day holding `t`, as Unix ms; `offset_ms` is local
// time minus UTC.
int64_t local_day_start(int64_t t, int64_t offset_ms);

// The day's limit after linking: 10 on the first day, 5 more each further
// day, never above `dailyLimit`; `dailyLimit` itself without warm-up or link.
int64_t warmed_daily_limit(const Protection& p, int64_t linked_since, int64_t now);

struct SendDecision {
  enum class Kind { Now, Wait, Skip } kind = Kind::Now;
  int64_t until = 0;   // Wait: not before this Unix ms
  std::string reason;  // Skip
  bool operator==(const SendDecision&) const = default;
};

// `r` is a fraction of the gap between `minGapSecs` and `maxGapSecs`.
SendDecision next_send_time(const Protection& p, const SendCounts& counts, int64_t now, int64_t offset_ms, double r);

}  // namespace tv
