// Shortest round-trip text of a 64-bit float, as every JSON writer and
// error text of the core prints it: 2.0, 0.25, 1e16, 1.5e-7,
// 1.8446744073709552e19. NaN and infinities have no JSON form: "null".
#pragma once

#include <string>

namespace tv::ipc {
std::string format_f64(double v);
// The same text appended to `out`, with no allocation of its own.
void append_f64(std::string& out, double v);
}
