// Small text helpers shared by the domain modules.
//
// Texts are UTF-8. A "character" is one Unicode scalar value: counting and
// cutting go by characters, never by bytes, so a cut never splits a
// multi-byte sequence. "Letter" and "digit" mean the ASCII ones only. The
// text functions are pure: they read their input and return a new text.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// --- characters ---------------------------------------------------------

inline bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }
// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Decodes the character at s[i] and moves i past it. A byte that starts no
// well-formed sequence counts as one character (U+FFFD) of one byte, so
// even damaged text is walked without splitting a good sequence.
char32_t next_char(std::string_view s, size_t& i);
// Appends the UTF-8 form of one scalar value (U+FFFD for a surrogate or a
// value beyond U+10FFFF).
void append_utf8(std::string& out, char32_t c);
// The number of characters of the text.
size_t char_count(std::string_view s);

// --- cutting and cleaning -----------------------------------------------

// The first n characters; the whole text when it has n or fewer.
std::string truncate_chars(std::string_view s, size_t n);
// The text after its first n characters; empty when it has n or fewer.
std::string skip_chars(std::string_view s, size_t n);
// The first n ASCII letters and digits of the text, every other character skipped.
std::string alnum_prefix(std::string_view s, size_t n);
// The ASCII letters and digits of the text, in order, case kept.
std::string alnum_only(std::string_view s);
// The ASCII digits 0 to 9 of the text; other scripts' digits are dropped.
std::string digits_only(std::string_view s);
// A phone number as a person types it, as its ten digits: the text's digits,
// less a leading 0 of 11 digits or 91 of 12; "" when it has no digit; none
// for any other count.
std::optional<std::string> ten_digit_phone(std::string_view typed);
// A number in international form as WhatsApp and the sign-in take it: the
// country code and the number, 8 to 15 ASCII digits, never starting with 0.
bool international_digits_ok(std::string_view digits);
// The same number as the account and its staff are named by: a leading "+"
// allowed before the digits.
bool international_phone_ok(std::string_view phone);
// Every character outside blank..tilde becomes one blank, so the result has
// as many characters as the input.
std::string printable_ascii(std::string_view s);
// The characters in reverse order, joined.
std::string rev_chars_string(std::span<const char32_t> chars);
// Each byte becomes the character of the same code (ISO 8859-1, controls kept).
std::string latin1_to_string(std::span<const uint8_t> bytes);
// The text with every White_Space character removed.
std::string concat_pieces(std::string_view s);
// Every a or b replaced by `with`; all else copied.
std::string replace_line_breaks(std::string_view s, char32_t a, char32_t b, std::string_view with);
// The text without any "%" or "_".
std::string strip_like_wildcards(std::string_view s);
// The text with White_Space trimmed from both ends.
std::string_view trim_white_space(std::string_view s);
// The pieces between runs of White_Space, joined by single blanks.
std::string join_words(std::string_view s);

// Unicode lower-case mapping (full mapping, as for comparing names).
std::string to_lower(std::string_view s);
// Unicode upper-case mapping (full mapping: "ß" becomes "SS").
std::string to_upper(std::string_view s);
// ASCII letters in upper case, every other character unchanged.
std::string ascii_upper(std::string_view s);

// --- numbers ------------------------------------------------------------

// The shortest decimal that reads back as `v`, never in exponent form and
// without a fractional part for a whole number ("2", "0.5", "12.5").
std::string plain_decimal(double v);

// --- label printer texts ------------------------------------------------
// A product name must print as text, never act as a printer command. Both
// take a text already made printable ASCII (printable_ascii).

// Field data for a ZPL field opened with ^FH: "^", "~" and the hex
// indicator "_" itself go as _5E, _7E and _5F.
std::string zpl_field_data(std::string_view printable);
// The inside of a quoted TSPL string: a double quote goes as \["].
std::string tspl_string_data(std::string_view printable);

// --- bytes --------------------------------------------------------------

// Two hexadecimal digits per byte, high half first; lower case unless asked.
std::string to_hex(std::span<const uint8_t> bytes, bool upper = false);
// The same digits written to `out`, which holds twice as many chars as bytes.
void hex_into(std::span<const uint8_t> bytes, char* out, bool upper = false);

// --- errors -------------------------------------------------------------

// Invalid "couldn't write the file: " + the CSV writer's error text.
AppError csv_write_error(std::string_view writer_error);
// Releases the held login-session lock and gives Invalid "busy".
AppError busy_error(std::unique_lock<std::mutex> held);

}  // namespace tv
