// The report period of the shop's reports: from `fromMs` (included) to
// `toMs` (excluded); a `toMs` of 0 or less has no upper bound.
#pragma once

#include <cstdint>
#include <limits>

namespace tv {

inline int64_t period_end(int64_t to_ms) { return to_ms > 0 ? to_ms : std::numeric_limits<int64_t>::max(); }

}  // namespace tv
