/*
 * Parses JSON text into nlohmann values with a hand-written parser. `parse_args` first bounds the
 * number of values and lets the last of repeated keys win; `parse_stored` skips the count and
 * refuses repeated keys. Inside the parser all methods move one shared position, `pos_`. A method
 * that returns false has already put its message in `err_`, so callers just pass the false up to
 * `run`, which turns it into the error.
 */
#include "ipc/json.h"

#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tv::ipc {

namespace {

// A recursive-descent reader: nlohmann's own parser keeps the last of
// repeated keys silently and reads -0 as the integer 0, both wrong here.
class Parser {
 public:
  // The parser keeps a view, not a copy, so `text` must outlive it.
  Parser(std::string_view text, bool strict_keys) : s_(text), strict_keys_(strict_keys) {}

  // Good for one call, since `pos_` is not reset. The second `skip_ws` allows white space after
  // the value; anything else there, as in `1 2`, is an error.
  Result<json> run() {
    json out;
    skip_ws();
    if (!value(out, 0)) return AppError::invalid(err_);
    skip_ws();
    if (pos_ != s_.size()) {
      fail("trailing characters");
      return AppError::invalid(err_);
    }
    return out;
  }

 private:
  bool fail(std::string_view what) {
    // Line and column of the last byte read, counted from 1 (column 0 before
    // the first byte of a line).
    size_t line = 1, col = 0;
    size_t end = std::min(pos_ + 1, s_.size());
    for (size_t i = 0; i < end; ++i) {
      if (s_[i] == '\n') {
        ++line;
        col = 0;
      } else {
        ++col;
      }
    }
    err_ = std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(col);
    return false;
  }

  bool eof() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void skip_ws() {
    while (!eof()) {
      char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // For `nulx` the loop stops on the `x`, so the error names column 4. It cannot use up `word`,
  // because a full match never enters this branch. `nullx` does match here, and the caller refuses
  // the `x` left over.
  bool literal(std::string_view word, json v, json& out) {
    if (s_.substr(pos_, word.size()) != word) {
      // Point at the first byte that differs.
      while (!eof() && s_[pos_] == word[0]) { ++pos_; word.remove_prefix(1); }
      return fail("expected value");
    }
    pos_ += word.size();
    out = std::move(v);
    return true;
  }

  // Expects `pos_` on the first byte of the value, so callers skip white space first. `depth` is
  // the number of arrays and objects already open around it.
  bool value(json& out, int depth) {
    if (eof()) return fail("EOF while parsing a value");
    switch (peek()) {
      case 'n': return literal("null", nullptr, out);
      case 't': return literal("true", true, out);
      case 'f': return literal("false", false, out);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
      case '[': return array(out, depth + 1);
      case '{': return object(out, depth + 1);
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(out);
        return fail("expected value");
    }
  }

  bool array(json& out, int depth) {
    // Arrays and objects call `value` again, so this bound keeps deeply nested text from
    // exhausting the call stack. Depth `kMaxDepth` itself is still accepted.
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    ++pos_;  // [
    out = json::array();
    skip_ws();
    // The empty array is settled before the loop, so a `]` after a comma reaches `value` and
    // fails: `[1,]` is refused.
    if (!eof() && peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      json item;
      skip_ws();
      if (!value(item, depth)) return false;
      out.push_back(std::move(item));
      skip_ws();
      if (eof()) return fail("EOF while parsing a list");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      return fail("expected `,` or `]`");
    }
  }

  bool object(json& out, int depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    ++pos_;  // {
    out = json::object();
    skip_ws();
    if (!eof() && peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      // This also refuses a comma before the closing brace, as in `{"a":1,}`.
      if (peek() != '"') return fail("key must be a string");
      std::string key;
      if (!string(key)) return false;
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      ++pos_;
      skip_ws();
      json item;
      if (!value(item, depth)) return false;
      // `try_emplace` tells whether the key is new. Without `strict_keys_`, `{"a":1,"a":2}` gives
      // 2, as the later value replaces the earlier one. The value is parsed before this test, so a
      // syntax error inside it is reported ahead of the repeated key.
      auto [it, fresh] = out.get_ref<json::object_t&>().try_emplace(std::move(key));
      if (!fresh && strict_keys_) return fail("duplicate key `" + it->first + "`");
      it->second = std::move(item);
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      return fail("expected `,` or `}`");
    }
  }

  // Starts with `pos_` on the `u` and ends on the fourth digit, not past it; `string` makes the
  // last step after its switch.
  bool hex4(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      ++pos_;
      if (eof()) return fail("EOF while parsing a string");
      char c = peek();
      uint32_t d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return fail("invalid escape");
      out = out * 16 + d;
    }
    return true;
  }

  // Length of the well-formed UTF-8 sequence at pos_, or 0.
  size_t utf8_len() const {
    // Reads past the end give 0, which is no continuation byte, so a sequence cut off by the end
    // of the text is refused without a separate length test.
    auto b = [&](size_t i) { return pos_ + i < s_.size() ? static_cast<unsigned char>(s_[pos_ + i]) : 0u; };
    auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
    unsigned c = b(0);
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      unsigned c1 = b(1);
      if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
      if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
      return cont(1) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      unsigned c1 = b(1);
      // Overlong too: the code point would be below U+10000 and fit in three bytes.
      if (c == 0xF0 && c1 < 0x90) return 0;
      if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
      return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
  }

  // Appends the decoded text to `out`. `pos_` goes from the opening quote to just past the closing
  // one.
  bool string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (eof()) return fail("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        size_t n = utf8_len();
        if (n == 0) return fail("invalid UTF-8 in string");
        out.append(s_.substr(pos_, n));
        pos_ += n;
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (eof()) return fail("EOF while parsing a string");
      switch (peek()) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // `pos_` is on the last hex digit here, so the second escape must begin at the next
            // byte. Moving by 2 puts `pos_` on its `u`, where `hex4` expects it.
            if (s_.substr(pos_ + 1, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            pos_ += 2;
            uint32_t lo;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
            // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default: return fail("invalid escape");
      }
      ++pos_;
    }
  }

  // False when there is no digit at all, which is how `1.` and `1e` are refused.
  bool digits() {
    size_t start = pos_;
    while (!eof() && peek() >= '0' && peek() <= '9') ++pos_;
    return pos_ > start;
  }

  bool number(json& out) {
    size_t start = pos_;
    bool neg = peek() == '-';
    if (neg) ++pos_;
    if (eof()) return fail("EOF while parsing a value");
    // A leading 0 ends the integer part. In `012` the number is 0 and the caller then refuses the
    // `1` left behind.
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return fail("invalid number");
    }
    size_t int_end = pos_;
    // A point or an exponent makes the value a double even when it is whole: `1.0` and `1e2` are
    // not stored as integers.
    bool is_float = false;
    if (!eof() && peek() == '.') {
      ++pos_;
      if (!digits()) return fail("invalid number");
      is_float = true;
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!eof() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digits()) return fail("invalid number");
      is_float = true;
    }
    std::string_view tok = s_.substr(start, pos_ - start);
    if (!is_float) {
      std::string_view mag = s_.substr(start + (neg ? 1 : 0), int_end - start - (neg ? 1 : 0));
      uint64_t u = 0;
      auto r = std::from_chars(mag.data(), mag.data() + mag.size(), u);
      if (r.ec == std::errc{}) {
        // Integers from 0 up are stored as unsigned, negative ones as signed, so code that reads
        // the value has to expect both kinds.
        if (!neg) {
          out = u;
          return true;
        }
        if (u != 0 && u <= uint64_t{1} << 63) {
          // 2^63 does not fit in a signed integer before it is negated, so the smallest value is
          // named directly.
          out = u == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(u);
          return true;
        }
      }
      // -0 and integers outside both ranges are floats.
    }
    return float_value(tok, out);
  }

  // Needs the whole token to be used and the result finite. Digits beyond double precision are
  // rounded, not refused.
  bool float_value(std::string_view tok, json& out) {
    double d = 0;
    auto r = std::from_chars(tok.data(), tok.data() + tok.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow has no 64-bit float.
      if (!underflows(tok)) return fail("number out of range");
      // The sign is kept: `-1e-400` becomes -0.0.
      d = tok[0] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc{} || r.ptr != tok.data() + tok.size() || !std::isfinite(d)) {
      return fail("number out of range");
    }
    out = d;
    return true;
  }

  // A number out of range is too small rather than too large when the
  // decimal place of its first significant digit is below 0.
  static bool underflows(std::string_view tok) {
    // Traced for `0.001e-400`: no integer digit after the leading zero, two zeros after the point
    // give -2, the exponent makes it -402, so it is too small. `1e400` gives 1 + 400 = 401, too
    // large.
    size_t i = tok[0] == '-' ? 1 : 0;
    int64_t place = 0;
    while (i < tok.size() && tok[i] == '0') ++i;
    size_t int_digits = 0;
    while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9') { ++i; ++int_digits; }
    place = static_cast<int64_t>(int_digits);
    if (i < tok.size() && tok[i] == '.') {
      ++i;
      if (int_digits == 0) {
        while (i < tok.size() && tok[i] == '0') { ++i; --place; }
      }
      while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9') ++i;
    }
    if (i < tok.size() && (tok[i] == 'e' || tok[i] == 'E')) {
      ++i;
      bool neg = i < tok.size() && tok[i] == '-';
      if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) ++i;
      int64_t e = 0;
      // The cap keeps a very long exponent from overflowing the 64-bit sum and does not change its
      // sign.
      for (; i < tok.size(); ++i) e = std::min<int64_t>(e * 10 + (tok[i] - '0'), 1'000'000'000);
      place += neg ? -e : e;
    }
    return place < 0;
  }

  std::string_view s_;
  bool strict_keys_;
  size_t pos_ = 0;
  std::string err_;
};

// Array elements and object members, counted on the text before any value
// is built: a value in memory costs many times its text, so the count, not
// the length, bounds what a body costs.
size_t count_items(std::string_view text) {
  // An opening bracket stands for the first element and each comma for one more: `[1,2,3]` counts
  // 3 and `[[1],[2]]` counts 4. An empty array or object counts 1, a lone number 0.
  size_t items = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so `\"` does not end the string and commas after it stay
      // uncounted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',' || c == '[' || c == '{') {
      ++items;
    }
  }
  return items;
}

}  // namespace

// Stops the build if the bound changes while the message in `parse_args` still says 1,000,000.
static_assert(kMaxArgItems == 1'000'000, "the refusal names the bound");

Result<json> parse_args(std::string_view text) {
  // Runs before the parser so that refused text builds no values; exactly 1,000,000 passes. The
  // count does not check syntax, so malformed text may be refused here first.
  if (count_items(text) > kMaxArgItems)
    return AppError::invalid("the arguments hold more than 1,000,000 values; no command takes that many");
  return Parser(text, false).run();
}

// The nesting bound applies here as well, since it lies in the parser.
Result<json> parse_stored(std::string_view text) { return Parser(text, true).run(); }

}  // namespace tv::ipc
