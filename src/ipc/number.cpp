/*
 * Turns a double into text in stages. Non-finite values and zeros leave first, then whole values
 * below 2^53 go through the integer printer. The rest is printed in scientific form, whose digits
 * and exponent are laid out again in plain or exponent notation.
 */
#include "ipc/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tv::ipc {

void append_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Also true for -0.0, so the sign comes from signbit; the whole-number branch below would lose
  // it in the cast.
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  // Below 2^53 a whole value's shortest digits are its integer's own.
  constexpr double kExactWhole = 9007199254740992.0;
  if (std::fabs(v) < kExactWhole && v == std::trunc(v)) {
    out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v)).ptr);
    out += ".0";
    return;
  }
  const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  // e.g. -1.8446744073709552e+19: the sign, the digits without the point, the exponent
  const char* p = buf;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  const char* e = std::find(p, end, 'e');
  char digits[32];
  size_t n = 0;
  for (const char* q = p; q < e; ++q)
    if (*q != '.') digits[n++] = *q;
  const char* x = e + 1;
  // from_chars accepts a minus but no leading plus.
  if (*x == '+') ++x;
  int exp = 0;
  std::from_chars(x, end, exp);

  const double a = std::fabs(v);
  if (a >= 1e16 || a < 1e-5) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits + 1, n - 1);
    }
    out += 'e';
    out.append(buf, std::to_chars(buf, buf + sizeof buf, exp).ptr);
    return;
  }
  // 1234.5 has digits 12345 and exponent 3, so four digits precede the point; 9.1e15 has digits 91
  // and gets 14 zeros.
  if (exp >= 0) {
    const size_t int_len = static_cast<size_t>(exp) + 1;
    if (n <= int_len) {
      out.append(digits, n);
      out.append(int_len - n, '0');
      out += ".0";
    } else {
      out.append(digits, int_len);
      out += '.';
      out.append(digits + int_len, n - int_len);
    }
  } else {
    out += "0.";
    // 0.00025 is 2.5e-04: three zeros, then 25.
    out.append(static_cast<size_t>(-exp - 1), '0');
    out.append(digits, n);
  }
}

std::string format_f64(double v) {
  std::string out;
  append_f64(out, v);
  return out;
}

}  // namespace tv::ipc
