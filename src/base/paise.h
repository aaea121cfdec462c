// Money times a real quantity, brought back to whole paise.
#pragma once

#include <cstdint>

namespace tv {

// Halves away from zero; not a number is 0, beyond the 64-bit range the
// nearest limit.
int64_t round_paise(double v);

}  // namespace tv
