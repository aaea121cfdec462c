/*
 * Checks the text helpers with fixed inputs and exact outputs: cutting and counting by character,
 * filtering to ASCII, escaping for label printers, white space, case and encodings. Many inputs
 * mix one-byte and longer UTF-8 characters, since a helper that worked on bytes would pass with
 * plain ASCII and split a letter elsewhere. The last test covers two small error makers, one of
 * which also has to release a lock. The tests share no state beyond a constant sample word.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "support.h"

namespace tv {
namespace {

// "नमस्ते": five code points of three bytes each.
const std::string kNamaste = "\u0928\u092E\u0938\u094D\u0924\u0947";

// Checks the structure only: the lead byte gives the length, and each byte after it must have the
// form 10xxxxxx. A character cut short at the end fails.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

TEST(Text, CutsByCharactersNeverBytes) {
  ASSERT_EQ(char_count(kNamaste), 6u);
  // Runs one past the sample's six characters, so a limit longer than the text is covered too. The
  // two halves must join up to the original at each cut.
  for (size_t n = 0; n <= 7; ++n) {
    std::string cut = truncate_chars(kNamaste, n);
    EXPECT_TRUE(valid_utf8(cut)) << n;
    EXPECT_EQ(char_count(cut), std::min<size_t>(n, 6)) << n;
    EXPECT_EQ(cut + skip_chars(kNamaste, n), kNamaste) << n;
  }
  EXPECT_EQ(truncate_chars(kNamaste, 3), "\u0928\u092E\u0938");
  EXPECT_EQ(truncate_chars("abc", 0), "");
  EXPECT_EQ(truncate_chars("abc", 10), "abc");
  EXPECT_EQ(skip_chars("abc", 3), "");
  EXPECT_EQ(skip_chars("abc", 9), "");
  EXPECT_EQ(skip_chars("a\u20ACb", 1), "\u20ACb");
  // Four-byte characters count as one each.
  EXPECT_EQ(truncate_chars("\U0001F600\U0001F601x", 1), "\U0001F600");
}

TEST(Text, AsciiLettersAndDigitsOnly) {
  EXPECT_EQ(alnum_prefix("ab -c\u00E9d\u00E8ef9", 5), "abcde");
  EXPECT_EQ(alnum_prefix("a-b", 8), "ab");
  EXPECT_EQ(alnum_only("GST/24-25 \u00C9x"), "GST2425x");
  EXPECT_EQ(digits_only("+91 98765-43210"), "919876543210");
  EXPECT_EQ(digits_only("\u0967\u0968\u0969"), "");          // Devanagari digits
  EXPECT_EQ(digits_only("\u0661\u0662"), "");                // Arabic-Indic digits
}

TEST(Text, PrintableAsciiKeepsCharacterCount) {
  EXPECT_EQ(printable_ascii("a\tb\u2013c"), "a b c");
  EXPECT_EQ(printable_ascii(kNamaste), std::string(6, ' '));
  EXPECT_EQ(printable_ascii(" ~"), " ~");
  EXPECT_EQ(printable_ascii("\x7F\r\n"), "   ");
}

TEST(Text, LabelTextsCannotCarryPrinterCommands) {
  const std::string name = printable_ascii("24\" LED ^XA ~JA a_b");
  // ZPL under ^FH: no caret or tilde survives to start a command.
  const std::string zpl = zpl_field_data(name);
  // Under ^FH an underscore starts a hex code, so the underscore itself has to be written as _5F
  // along with the caret as _5E and the tilde as _7E.
  EXPECT_EQ(zpl, "24\" LED _5EXA _7EJA a_5Fb");
  EXPECT_EQ(zpl.find_first_of("^~"), std::string::npos);
  // TSPL: the quote cannot close the string.
  const std::string tspl = tspl_string_data(name);
  EXPECT_EQ(tspl, "24\\[\"] LED ^XA ~JA a_b");
  EXPECT_EQ(tspl_string_data("plain"), "plain");
}

TEST(Text, WhiteSpaceAndReplacements) {
  EXPECT_EQ(concat_pieces("27 AAPFU\t0939F\u00A01ZV\r\n"), "27AAPFU0939F1ZV");
  EXPECT_EQ(concat_pieces(" \t\u2003\u3000 "), "");
  EXPECT_EQ(concat_pieces("a\u200Bb"), "a\u200Bb");  // zero-width space is not White_Space
  // The carriage return and the line feed are replaced separately, so one Windows line end becomes
  // two spaces.
  EXPECT_EQ(replace_line_breaks("a\r\nb\nc", '\r', '\n', " "), "a  b c");
  EXPECT_EQ(replace_line_breaks("50%_off", '%', '_', ""), "50off");
  EXPECT_EQ(strip_like_wildcards("a%_b_c%"), "abc");
  EXPECT_EQ(trim_white_space("\u00A0 a b\t\u2029"), "a b");
  EXPECT_EQ(trim_white_space(" \u3000 "), "");
  EXPECT_EQ(trim_white_space("\u0928 "), "\u0928");
}

TEST(Text, ConversionsAndCase) {
  const std::vector<char32_t> reversed = {'3', '2', 0x0928, '1'};
  EXPECT_EQ(rev_chars_string(reversed), "1\u092823");
  const std::vector<uint8_t> latin1 = {'C', 0xE9, 0x80, 0x00};
  // The length is given because of the final zero byte: one byte for C, two each for 0xE9 and
  // 0x80, one for the zero.
  EXPECT_EQ(latin1_to_string(latin1), std::string("C\u00E9\u0080\0", 6));
  EXPECT_EQ(to_lower("Zeta \u00C9CLAIR \u0130"), "zeta \u00E9clair i\u0307");
  EXPECT_EQ(to_lower("ABC-12"), "abc-12");
  EXPECT_EQ(ascii_upper("give \u00E9"), "GIVE \u00E9");
  const std::vector<uint8_t> bytes = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(to_hex(bytes), "000fa5ff");
  EXPECT_EQ(to_hex(bytes, true), "000FA5FF");
}

TEST(Text, SmallErrors) {
  EXPECT_EQ(csv_write_error("disk full").message(), "couldn't write the file: disk full");
  EXPECT_EQ(csv_write_error("x").kind, ErrorKind::Invalid);

  std::mutex mu;
  // The error maker takes over the lock and has to let go of it before returning; otherwise the
  // try_lock below could not succeed.
  AppError busy = busy_error(std::unique_lock(mu));
  EXPECT_EQ(busy, AppError::invalid("busy"));
  EXPECT_TRUE(mu.try_lock()) << "the lock is released";
  mu.unlock();
}

}  // namespace
}  // namespace tv
