// Money arithmetic shared by the domain modules: paise are int64_t; sums of
// money times a real quantity are doubles until they are rounded here.
#pragma once

#include <cstdint>

namespace tv {

// Rounds half away from zero to whole paise; NaN gives 0 and values beyond
// the 64-bit range saturate.
int64_t round_paise(double v);

// A bill's quantity in billionths of its unit. Typed weights have three
// decimals; a price label's weight has up to nine, so that its weight times
// the price comes back to the printed price even at lakhs of rupees a kilo.
int64_t qty_billionths(double qty);
// Price × quantity in whole paise, worked out exactly on the quantity's
// billionths and rounded half away from zero (half up for a sale); every
// half of the program and every paper uses this one product. Saturates.
int64_t price_times_qty(int64_t price_paise, double qty);

// Sums and differences of paise that saturate at the 64-bit range, so a
// running sum that passes 2^53 and comes back stays exact; an answer holds
// what it shows to ±(2^53 − 1) (ipc/writer.h).
int64_t add_sat(int64_t a, int64_t b);
int64_t sub_sat(int64_t a, int64_t b);

// `sum` over `count` to the nearest paisa, halves away from zero, worked in
// whole numbers; 0 when `count` is not above 0.
int64_t average_paise(int64_t sum, int64_t count);

}  // namespace tv
