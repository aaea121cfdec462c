#include "shop/gst.h"

namespace tv {

namespace {

constexpr std::string_view kCheckChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool digit(char c) { return c >= '0' && c <= '9'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

int char_value(char c) { return digit(c) ? c - '0' : c - 'A' + 10; }

}  // namespace

bool gstin_check_char(std::string_view g) {
  if (g.size() != 15) return false;
  for (size_t i = 0; i < 15; ++i) {
    const char c = g[i];
    bool ok = false;
    if (i < 2 || (i >= 7 && i <= 10)) ok = digit(c);
    else if (i <= 6 || i == 11 || i == 13) ok = upper(c);
    else if (i == 12) ok = (digit(c) && c != '0') || upper(c);
    else ok = digit(c) || upper(c);
    if (!ok) return false;
  }
  const int state = (g[0] - '0') * 10 + (g[1] - '0');
  if (!((state >= 1 && state <= 38) || state == 97)) return false;
  int sum = 0;
  for (size_t i = 0; i < 14; ++i) {
    const int product = char_value(g[i]) * (i % 2 == 0 ? 1 : 2);
    sum += product / 36 + product % 36;
  }
  return g[14] == kCheckChars[(36 - sum % 36) % 36];
}

}  // namespace tv
