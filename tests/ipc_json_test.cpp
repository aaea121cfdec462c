/*
 * Pins down the JSON layer under the commands: how doubles are written, and how texts are parsed.
 * Two parsers are compared throughout. parse_args reads command arguments, lets the last of
 * repeated keys win and limits the number of values, while parse_stored refuses repeated keys.
 * Both refuse malformed text and nesting that is too deep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ipc/json.h"
#include "ipc/number.h"

namespace tv::ipc {
namespace {

// Doubles are written with the fewest digits that read back to the same value, and whole numbers
// keep a ".0" so that they still read as floating point.
TEST(IpcNumber, ShortestRoundTripForms) {
  struct Case { double v; const char* text; };
  // The cases sit on both sides of each switch in notation: 0.00001 is written out but 9.5e-6 has
  // an exponent, and 9999999999999998.0 is written out but 1e16 is not. NaN and the infinities
  // become null, as JSON has no form for them.
  const Case cases[] = {
      {2, "2.0"},
      {5, "5.0"},
      {100, "100.0"},
      {12.5, "12.5"},
      {0.25, "0.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-3.75, "-3.75"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {9.5e-6, "9.5e-6"},
      {1.5e-7, "1.5e-7"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {-1e16, "-1e16"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {123456789.125, "123456789.125"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f64(c.v), c.text) << c.text;
}

// The kind of a number depends on how it is written and on its size, and the argument readers rely
// on it to tell 2 from 2.0.
TEST(IpcJson, NumbersKeepThreeKinds) {
  struct Case { const char* text; json::value_t kind; };
  // Whole numbers from 0 to 18446744073709551615 are unsigned and negative ones down to
  // -9223372036854775808 are signed. One step past either end turns into a double. -0 is a double
  // as well, because an integer would lose the sign.
  const Case cases[] = {
      {"0", json::value_t::number_unsigned},
      {"18446744073709551615", json::value_t::number_unsigned},
      {"18446744073709551616", json::value_t::number_float},
      {"-1", json::value_t::number_integer},
      {"-9223372036854775808", json::value_t::number_integer},
      {"-9223372036854775809", json::value_t::number_float},
      {"-0", json::value_t::number_float},
      {"2.0", json::value_t::number_float},
      {"1e3", json::value_t::number_float},
      {"1E+3", json::value_t::number_float},
  };
  for (const auto& c : cases) {
    auto r = parse_args(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->type(), c.kind) << c.text;
  }
  // Needs signbit, because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(parse_args("-0")->get<double>()));
  EXPECT_EQ(parse_args("-9223372036854775808")->get<int64_t>(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(parse_args("18446744073709551616")->get<double>(), 18446744073709551616.0);
  // Numbers too small for a double become 0, however they are written: the third text is 1e400
  // with an exponent of -800, so 1e-400 in all.
  EXPECT_EQ(parse_args("1e-400")->get<double>(), 0.0);
  EXPECT_EQ(parse_args("0." + std::string(400, '0') + "1")->get<double>(), 0.0);
  EXPECT_EQ(parse_args("1" + std::string(400, '0') + "e-800")->get<double>(), 0.0);
  // A 1 with 400 zeros and e-10 is 1e390, still too large for a double. Overflow is an error and
  // doesn't turn into infinity.
  EXPECT_FALSE(parse_args("1" + std::string(400, '0') + "e-10"));
  EXPECT_FALSE(parse_args("1e400"));
  EXPECT_FALSE(parse_args("-1e400"));
}

TEST(IpcJson, MalformedTextsFail) {
  // Besides broken syntax the list holds half surrogate pairs, bytes that are not valid UTF-8 and
  // a leading byte order mark. Both parsers must refuse each text.
  for (const char* text : {"", "   ", "nul", "tru", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "{1:2}", "01", "1.",
                           ".5", "-", "+1", "1e", "[", "{", "\"abc", "\"a\\x\"", "\"\\u12\"", "\"tab\there\"",
                           "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\xff\"", "\"\xc0\xaf\"",
                           "\"\xed\xa0\x80\"", "NaN", "Infinity", "\xef\xbb\xbf{}", "{} {}", "1 2", "[] x"}) {
    EXPECT_FALSE(parse_args(text)) << text;
    EXPECT_FALSE(parse_stored(text)) << text;
  }
  auto r = parse_stored("{\"a\":1}\n  x");
  ASSERT_FALSE(r);
  // Lines and columns count from 1, and the white space is skipped first: after the line break
  // come two spaces, so the x is at column 3.
  EXPECT_EQ(r.error().message(), "trailing characters at line 2 column 3");
}

TEST(IpcJson, TextsAndWhiteSpace) {
  auto r = parse_args(" \t\r\n{\"k\" : [ \"a\\\"b\\\\c\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\ud83d\\ude00\", \"रुपया\" ] }\n ");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ((*r)["k"][0].get<std::string>(), "a\"b\\c/\b\f\n\r\tA\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ((*r)["k"][1].get<std::string>(), "रुपया");
}

// A body of more values than any command takes is refused on its text;
// commas, brackets and braces inside texts are not values.
TEST(IpcJson, ArgumentsOfTooManyValuesAreRefusedBeforeParsing) {
  // Makes an object around an array of n zeros. It counts as n + 1 values: two for the object and
  // the array, and one for each of the n - 1 commas.
  auto array_of = [](size_t n) {
    std::string text = "{\"rows\":[";
    for (size_t i = 0; i < n; ++i) text += i ? ",0" : "0";
    return text + "]}";
  };
  // The object, the array and n - 1 commas.
  auto at_bound = parse_args(array_of(kMaxArgItems - 1));
  ASSERT_TRUE(at_bound) << at_bound.error().message();
  EXPECT_EQ((*at_bound)["rows"].size(), kMaxArgItems - 1);
  // One more zero gives 1,000,001 values, just over the bound.
  auto over = parse_args(array_of(kMaxArgItems));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "the arguments hold more than 1,000,000 values; no command takes that many");
  // Broken past the bound: still the count's refusal, nothing parsed.
  EXPECT_EQ(parse_args(array_of(kMaxArgItems) + "]]").error().message(), over.error().message());
  // Twice the bound in commas, then an escaped quote, which must not end the text, and two opening
  // brackets. All of it is inside one string, so it must pass; the last three characters are the 3
  // in the size below.
  const std::string wordy = "{\"note\":\"" + std::string(2 * kMaxArgItems, ',') + "\\\"[{\"}";
  auto text = parse_args(wordy);
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ((*text)["note"].get<std::string>().size(), 2 * kMaxArgItems + 3);
}

TEST(IpcJson, RepeatedKeys) {
  // The repeat is resolved at the inner level too, and the outer object ends up with two keys, not
  // three.
  auto args = parse_args(R"({"mode":"a","x":{"k":1,"k":2},"mode":"b"})");
  ASSERT_TRUE(args);
  EXPECT_EQ((*args)["mode"], "b");
  EXPECT_EQ((*args)["x"]["k"], 2);
  EXPECT_EQ(args->size(), 2u);

  // Stored texts are stricter: a repeated key is refused at any of the depths tried here, even
  // when the values are equal.
  for (const char* text : {R"({"mode":"a","mode":"a"})", R"({"x":[{"k":1,"k":2}]})", R"([{"a":{},"a":[]}])"}) {
    auto r = parse_stored(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message().find("duplicate key"), std::string::npos) << r.error().message();
  }
  // Keys that differ in case or by a trailing space are different keys.
  EXPECT_TRUE(parse_stored(R"({"a":1,"A":1,"a ":1})"));
}

TEST(IpcJson, KeysVisitedInByteOrder) {
  auto r = parse_args(R"({"b":1,"ab":2,"a":3,"B":4,"_":5,"é":6})");
  ASSERT_TRUE(r);
  std::string order;
  for (const auto& [k, v] : r->items()) order += k + ",";
  // Capitals come before the underscore, that before small letters, and é last, since its first
  // UTF-8 byte is above ASCII. Errors about several bad fields follow this same order.
  EXPECT_EQ(order, "B,_,a,ab,b,é,");
}

TEST(IpcJson, NestingLimit) {
  // Builds `depth` containers inside each other with a single 0 in the middle, which adds no level
  // of its own.
  auto nest = [](int depth, char open, char close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open == '{' ? "{\"k\":" : "[";
    s += "0";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  for (auto [o, c] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    // Exactly kMaxDepth levels still parse; one more is refused, for arrays and objects alike.
    EXPECT_TRUE(parse_stored(nest(kMaxDepth, o, c))) << o;
    EXPECT_TRUE(parse_args(nest(kMaxDepth, o, c))) << o;
    auto deep = parse_stored(nest(kMaxDepth + 1, o, c));
    ASSERT_FALSE(deep) << o;
    EXPECT_NE(deep.error().message().find("recursion limit exceeded"), std::string::npos);
    EXPECT_FALSE(parse_args(nest(kMaxDepth + 1, o, c))) << o;
  }
  // Very deep input fails cleanly instead of exhausting the stack.
  EXPECT_FALSE(parse_args(std::string(1'000'000, '[')));
}

}  // namespace
}  // namespace tv::ipc
