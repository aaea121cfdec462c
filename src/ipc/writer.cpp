/*
 * Turns an ordered JSON tree into compact text by recursion, each level appending to the same
 * string. Strings pass through an escaper that checks their UTF-8 as it copies; numbers go to
 * decimal or float formatting, after a clamp when figures are asked for. The number mode is handed
 * down unchanged, so it holds for the whole tree.
 */
#include "ipc/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ipc/number.h"

namespace tv::ipc {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at s[i] (lead byte >= 0x80), or 0.
size_t utf8_len(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; like stray
  // continuation bytes, they end in 0.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;   // no overlong forms
    if (c == 0xED) hi = 0x9F;   // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the text counts as
  // malformed and is not read past the view.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

template <class Int>
void append_int(std::string& out, Int v) {
  // The longest values, the int64_t minimum and the uint64_t maximum, take 20 characters, so the
  // conversion cannot run out of room and its error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // A run of characters written as they are goes in one append.
    size_t plain = i;
    while (plain < s.size()) {
      const auto p = static_cast<unsigned char>(s[plain]);
      if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
      ++plain;
    }
    if (plain > i) {
      out.append(s.data() + i, plain - i);
      i = plain;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = utf8_len(s, i);
      if (n == 0) {
        // Only one byte is skipped and checking resumes at the next: E2 82 followed by `A` gives
        // two replacement characters, then `A`.
        out += kReplacement;
        ++i;
      } else {
        out.append(s.data() + i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

int64_t figure(int64_t v) { return std::clamp(v, -kMaxFigure, kMaxFigure); }
// The minimum is taken while still unsigned; casting first would turn values above the int64_t
// range negative.
int64_t figure(uint64_t v) { return static_cast<int64_t>(std::min(v, static_cast<uint64_t>(kMaxFigure))); }
double figure(double v) {
  constexpr auto kMax = static_cast<double>(kMaxFigure);
  // NaN bypasses the clamp, while an infinity becomes the bound of its sign.
  return std::isnan(v) ? v : std::clamp(v, -kMax, kMax);
}

void write_compact(const ojson& v, std::string& out, Numbers numbers) {
  const bool figures = numbers == Numbers::Figures;
  switch (v.type()) {
    case ojson::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case ojson::value_t::number_integer:
      append_int(out, figures ? figure(v.get<int64_t>()) : v.get<int64_t>());
      return;
    // Kept apart from signed numbers so that, written as they are, values above the int64_t
    // maximum keep their digits.
    case ojson::value_t::number_unsigned:
      if (figures) append_int(out, figure(v.get<uint64_t>()));
      else append_int(out, v.get<uint64_t>());
      return;
    case ojson::value_t::number_float: append_f64(out, figures ? figure(v.get<double>()) : v.get<double>()); return;
    case ojson::value_t::string: append_json_string(out, v.get_ref<const std::string&>()); return;
    case ojson::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write_compact(e, out, numbers);
      }
      out += ']';
      return;
    }
    case ojson::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : v.items()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        write_compact(value, out, numbers);
      }
      out += '}';
      return;
    }
    // null, and the kinds no record holds (binary, discarded)
    default: out += "null"; return;
  }
}

std::string write_compact(const ojson& v, Numbers numbers) {
  std::string out;
  write_compact(v, out, numbers);
  return out;
}

}  // namespace tv::ipc
