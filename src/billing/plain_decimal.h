// Quantities and percents as people read them in messages and labels.
#pragma once

#include <charconv>
#include <string>

namespace tv {

// The shortest decimal that reads back as `v`, never in exponent form and
// without a fractional part for a whole number ("2", "0.5", "12.5").
inline std::string plain_decimal(double v) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

}  // namespace tv
