// Money arithmetic shared by the domain modules: paise are int64_t; sums of
// money times a real quantity are doubles until they are rounded here.
#pragma once

#include <cstdint>

namespace tv {

// Rounds half away from zero to whole paise; NaN gives 0 and values beyond
// the 64-bit range saturate.
int64_t round_paise(double v);

// Sums and differences of paise that saturate at the 64-bit range.
int64_t add_sat(int64_t a, int64_t b);
int64_t sub_sat(int64_t a, int64_t b);

}  // namespace tv
