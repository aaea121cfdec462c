/*
 * Text helpers for UTF-8 strings: cutting, filtering, trimming, case mapping, phone digits,
 * escaping for label printers, hex and number output. Most character-wise functions walk the text
 * with next_char, which turns malformed bytes into U+FFFD one at a time, so bad input never stops
 * them. Filters share keep_chars and the printer escapes share escape_each. Everything works on
 * its arguments and returns a new value, except trim_white_space, which returns a view, and the
 * functions that write into the caller's storage.
 */
#include "base/text.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <charconv>
#include <memory>


namespace tv {

// Decodes the character at i and moves i past it. The caller must make sure that i < s.size().
// Each call moves i by at least one byte, so loops over a text always end.
char32_t next_char(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len = 0;
  char32_t c = 0, min = 0;
  // min is the smallest value that needs this many bytes. The check at the end uses it to refuse
  // overlong forms: C0 80 would decode to 0, which is below 0x80.
  if ((b0 & 0xE0) == 0xC0) len = 2, c = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) len = 3, c = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) len = 4, c = b0 & 0x07, min = 0x10000;
  // A stray continuation byte, an invalid lead byte or a sequence cut off by the end of the text.
  // Only one byte is passed over, so a good character right after it is still found.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Surrogate halves are no characters in UTF-8, and nothing lies above 0x10FFFF.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

namespace {

// Copies the characters for which keep(c) holds, at most `limit` of them.
template <class Keep>
std::string keep_chars(std::string_view s, Keep keep, size_t limit = SIZE_MAX) {
  std::string out;
  size_t taken = 0;
  // The limit counts kept characters, so dropped ones don't use it up.
  for (size_t i = 0; i < s.size() && taken < limit;) {
    const size_t start = i;
    const char32_t c = next_char(s, i);
    if (keep(c)) {
      // Copies the source bytes instead of encoding c again, so a malformed byte that keep accepts
      // goes through unchanged.
      out.append(s.substr(start, i - start));
      ++taken;
    }
  }
  return out;
}

// The byte offset just past the first n characters.
size_t offset_of_char(std::string_view s, size_t n) {
  size_t i = 0;
  // Stops at the end of a short text, which keeps the offset valid for substr in truncate_chars
  // and skip_chars.
  for (size_t k = 0; k < n && i < s.size(); ++k) next_char(s, i);
  return i;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

void append_utf8(std::string& out, char32_t c) {
  // Values that UTF-8 can't carry are written as U+FFFD, so the output stays well formed.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Counts code points, not bytes or visible glyphs; each malformed byte that next_char passes over
// counts as one.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) next_char(s, i);
  return n;
}

std::string truncate_chars(std::string_view s, size_t n) { return std::string(s.substr(0, offset_of_char(s, n))); }

std::string skip_chars(std::string_view s, size_t n) { return std::string(s.substr(offset_of_char(s, n))); }

std::string alnum_prefix(std::string_view s, size_t n) { return keep_chars(s, is_ascii_alnum, n); }

std::string alnum_only(std::string_view s) { return keep_chars(s, is_ascii_alnum); }

std::string digits_only(std::string_view s) { return keep_chars(s, is_ascii_digit); }

std::optional<std::string> ten_digit_phone(std::string_view typed) {
  std::string d = digits_only(typed);
  // No digits at all is an accepted answer, an empty string; nullopt means that there are digits
  // but they don't make a ten-digit number.
  if (d.empty() || d.size() == 10) return d;
  if (d.size() == 11 && d[0] == '0') return d.substr(1);
  if (d.size() == 12 && d.starts_with("91")) return d.substr(2);
  return std::nullopt;
}

bool international_digits_ok(std::string_view digits) {
  // The length test comes first, so digits[0] is not read on an empty text.
  return digits.size() >= 8 && digits.size() <= 15 && digits[0] != '0' &&
         std::all_of(digits.begin(), digits.end(), is_ascii_digit);
}

bool international_phone_ok(std::string_view phone) {
  // Takes off one plus sign only; blanks or dashes left in the number make the check fail.
  if (phone.starts_with('+')) phone.remove_prefix(1);
  return international_digits_ok(phone);
}

std::string printable_ascii(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char32_t c = next_char(s, i);
    // One space for each character, not for each byte: a two-byte "é" becomes a single space.
    out += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : ' ';
  }
  return out;
}

std::string rev_chars_string(std::span<const char32_t> chars) {
  std::string out;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) append_utf8(out, *it);
  return out;
}

std::string latin1_to_string(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Latin-1 byte values are the code points themselves: 0xE9 becomes the two bytes C3 A9.
  for (uint8_t b : bytes) append_utf8(out, b);
  return out;
}

std::string concat_pieces(std::string_view s) {
  return keep_chars(s, [](char32_t c) { return !is_white_space(c); });
}

std::string join_words(std::string_view s) {
  std::string out;
  bool gap = false;
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    if (is_white_space(next_char(s, i))) {
      // The gap is only remembered here and written before the next word, so leading and trailing
      // blanks vanish and a run of them becomes one space.
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.append(s.substr(start, i - start));
  }
  return out;
}

std::string replace_line_breaks(std::string_view s, char32_t a, char32_t b, std::string_view with) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t c = next_char(s, i);
    // Each match is replaced on its own: with CR and LF as a and b, a CR LF pair gives the
    // replacement twice.
    if (c == a || c == b) out.append(with);
    else out.append(s.substr(start, i - start));
  }
  return out;
}

std::string strip_like_wildcards(std::string_view s) {
  return keep_chars(s, [](char32_t c) { return c != '%' && c != '_'; });
}

// The result points into the caller's text and must not outlive it.
std::string_view trim_white_space(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t i = begin;
    if (!is_white_space(next_char(s, i))) break;
    begin = i;
  }
  // From the end: step back over continuation bytes to each character's start.
  size_t end = s.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    const char32_t c = next_char(s, i);
    // The character must end exactly at end; otherwise the tail is malformed and is kept as it is.
    if (i != end || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

namespace {

using CaseFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Full Unicode case mapping; ASCII texts take the short road.
std::string map_case(std::string_view s, CaseFn fn, char from, char to) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(s);
    // Bit 32 is the only difference between the two cases of an ASCII letter: 0x41 "A" becomes
    // 0x61 "a".
    for (char& c : out)
      if (c >= from && c <= to) c = static_cast<char>(c ^ 32);
    return out;
  }
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &err), ucasemap_close);
  if (U_FAILURE(err)) return std::string(s);
  // Mapping can change the length in bytes, so there is a little room to spare.
  std::string out(s.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    err = U_ZERO_ERROR;
    int32_t n = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()),
                   &err);
    // On overflow ICU returns the length it needs, so the second attempt has a buffer of that
    // size. Other failures give back the text unchanged.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(err)) return std::string(s);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::string(s);
}

}  // namespace

std::string to_lower(std::string_view s) { return map_case(s, ucasemap_utf8ToLower, 'A', 'Z'); }

std::string to_upper(std::string_view s) { return map_case(s, ucasemap_utf8ToUpper, 'a', 'z'); }

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  // Bytes of multi-byte characters lie outside a to z, so non-ASCII letters stay as they are,
  // unlike in to_upper.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

namespace {

// Copies the text with each character that `escape` names replaced.
template <class Escape>
std::string escape_each(std::string_view s, Escape escape) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (const char* e = escape(c)) out += e;
    else out += c;
  }
  return out;
}

}  // namespace

// "^" and "~" start ZPL commands, so they go as hex escapes. The underscore introduces such an
// escape and must be escaped as well: "A_1" becomes "A_5F1". The field has to be printed with hex
// escapes turned on (^FH).
std::string zpl_field_data(std::string_view printable) {
  return escape_each(printable, [](char c) -> const char* {
    return c == '^' ? "_5E" : c == '~' ? "_7E" : c == '_' ? "_5F" : nullptr;
  });
}

std::string tspl_string_data(std::string_view printable) {
  // A bare double quote would end the TSPL string early.
  return escape_each(printable, [](char c) -> const char* { return c == '"' ? "\\[\"]" : nullptr; });
}

std::string to_hex(std::span<const uint8_t> bytes, bool upper) {
  std::string s(bytes.size() * 2, '\0');
  hex_into(bytes, s.data(), upper);
  return s;
}

// The caller provides room for two characters per byte; no terminating NUL is written.
void hex_into(std::span<const uint8_t> bytes, char* out, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (uint8_t b : bytes) {
    *out++ = digits[b >> 4];
    *out++ = digits[b & 15];
  }
}

AppError csv_write_error(std::string_view writer_error) {
  return AppError::invalid("couldn't write the file: " + std::string(writer_error));
}

// Takes over the caller's lock and releases it before the error is built. The ownership test is
// needed because unlocking a lock that isn't held throws.
AppError busy_error(std::unique_lock<std::mutex> held) {
  if (held.owns_lock()) held.unlock();
  return AppError::invalid("busy");
}

std::string plain_decimal(double v) {
  // Fixed notation never uses an exponent, so the extremes are long: the largest double has 309
  // digits, and tiny ones need over 300 decimals. Both fit in 400.
  char buf[400];
  // Without a precision, to_chars writes the fewest digits that read back as the same double: 0.1
  // gives "0.1".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

}  // namespace tv
