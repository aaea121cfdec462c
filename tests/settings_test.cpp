/*
 * Checks the settings store through a live test database: text is written, read back as text, flag
 * or integer, and deleted. Results are dereferenced twice where a read can fail and the key can
 * also be absent. Two integer readings differ on purpose, one strict and one trimming white space.
 * The last test keeps one database through all its rows, so their order matters.
 */
#include <gtest/gtest.h>

#include "db/settings.h"
#include "support.h"

namespace tv {
namespace {

TEST(SettingInteger, Forms) {
  struct Case { const char* text; std::optional<int64_t> v; };
  const Case cases[] = {
      {"250", 250}, {"+250", 250}, {"-5", -5}, {"007", 7}, {"-0", 0},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", {}}, {"250 ", {}}, {" 1", {}}, {"", {}}, {"+", {}}, {"-", {}},
      {"+-5", {}}, {"1e3", {}}, {"5.0", {}}, {"٣", {}}, {"0x10", {}},
  };
  // The whole text must be one optional sign and ASCII digits within int64_t; a value one past
  // INT64_MAX gives no value instead of wrapping or clamping.
  for (const auto& c : cases) EXPECT_EQ(parse_setting_i64(c.text), c.v) << c.text;
}

class Settings : public test::CommandTest {};

TEST_F(Settings, GetSetAndCase) {
  // The first star unwraps the query's success, and what is left is the optional value, empty for
  // a missing key but filled for a stored empty text.
  EXPECT_FALSE(*setting_get(t.conn(), "never"));
  ASSERT_TRUE(setting_set(t.conn(), "k", ""));
  EXPECT_EQ(**setting_get(t.conn(), "k"), "");
  ASSERT_TRUE(setting_set(t.conn(), "k", "a"));
  ASSERT_TRUE(setting_set(t.conn(), "k", "b"));
  EXPECT_EQ(**setting_get(t.conn(), "k"), "b");
  EXPECT_EQ(*query_int(t.conn(), "SELECT count(*) FROM settings WHERE key = 'k'"), 1);
  EXPECT_FALSE(*setting_get(t.conn(), "K"));
  // Keys and values are bound, never pasted into the SQL text.
  ASSERT_TRUE(setting_set(t.conn(), "x'); DROP TABLE settings; --", "v'"));
  EXPECT_EQ(**setting_get(t.conn(), "x'); DROP TABLE settings; --"), "v'");
}

TEST_F(Settings, FallbacksFlagsAndDeletes) {
  EXPECT_EQ(*setting_or(conn(), "label.gap", "2"), "2");
  set("label.shop", "");
  EXPECT_EQ(*setting_or(conn(), "label.shop", "1"), "") << "a stored empty text stays empty";
  for (const char* text : {"1", "true", " 1", "01", ""}) {
    set("flag", text);
    // Only the exact text "1" turns a flag on; " 1" and "01" are not trimmed or parsed as numbers.
    EXPECT_EQ(*setting_flag(conn(), "flag"), std::string_view(text) == "1") << text;
  }
  set("n", "+42");
  EXPECT_EQ(*setting_i64_or(conn(), "n", 7), 42);
  set("n", "42 ");
  EXPECT_EQ(*setting_i64_or(conn(), "n", 7), 7);
  ASSERT_TRUE(setting_delete(conn(), "n"));
  // Deleting a key that is already gone still succeeds.
  ASSERT_TRUE(setting_delete(conn(), "n"));
  EXPECT_EQ(setting("n"), std::nullopt);
  EXPECT_EQ(*setting_i64_or(conn(), "n", 7), 7);
}

TEST_F(Settings, IntegersReadWithWhiteSpaceTrimmed) {
  struct Case { const char* text; int64_t v; };
  const Case cases[] = {{" 42 ", 42}, {"+7", 7}, {"\u00a0-3\u2003\n", -3}, {"-", 0}, {"4x", 0}, {"", 0}, {" ", 0}};
  for (const auto& c : cases) {
    set("n", c.text);
    EXPECT_EQ(*setting_i64(conn(), "n"), c.v) << c.text;
  }
  ASSERT_TRUE(setting_delete(conn(), "n"));
  EXPECT_EQ(*setting_i64(conn(), "n"), 0);
  set("n", " 42 ");
  // The same " 42 " gives 42 through setting_i64 but the fallback 7 here.
  EXPECT_EQ(*setting_i64_or(conn(), "n", 7), 7) << "other settings are read whole";
}

// The shared time's offset after each sighting: a catch-up's old documents
// neither start it below the clock nor lower it; this PC's own fresh upload
// starts it, and lowers it when the clock was set forward.
TEST_F(Settings, TheSharedTimeLearnsFromFreshSightingsOnly) {
  constexpr int64_t L = 1'760'000'000'000, kMin = 60'000, kDay = 24 * 60 * kMin;
  struct Case { int64_t cloud, local; bool own; int64_t offset; const char* what; };
  const Case cases[] = {
      {L - 7 * kDay, L, false, 0, "a week old: the clock stands"},
      {L - 60 * kMin, L + 1000, false, 0, "an hour old"},
      {L - 10 * kMin, L + 2000, true, -10 * kMin - 2000, "own upload: this clock runs ten minutes ahead"},
      {L - 10 * kMin + 4000, L + 5000, false, -10 * kMin - 1000, "a later sighting raises it"},
      {L + kDay, L + 7 * kDay, false, -10 * kMin - 1000, "back after a week offline"},
      {L + 7 * kDay, L + 7 * kDay + 70 * kMin, true, -70 * kMin, "own upload: the clock was set an hour forward"},
      {L + 7 * kDay, L + 7 * kDay + 90 * kMin, true, -70 * kMin, "the same upload again"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(saw_cloud_time(conn(), c.cloud, c.local, c.own)) << c.what;
    // The offset is shared time minus local time. In the third row it is (L - 10 min) - (L +
    // 2000), so -10 min - 2000. The last row would give -90 min, but a repeated cloud time is not
    // fresh and -70 min stays.
    EXPECT_EQ(*shared_now_ms(conn(), c.local) - c.local, c.offset) << c.what;
  }
}

}  // namespace
}  // namespace tv
