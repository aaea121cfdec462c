/*
 * Holds base64_decode to the strict standard alphabet and padding, and base64_decoded_size to the
 * length really decoded.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(Base64, DecodesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"}, {"AP8=", std::string("\0\xff", 2)}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [text, bytes] : cases) {
    auto got = base64_decode(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, bytes) << text;
    EXPECT_EQ(base64_decoded_size(text), got->size()) << text;
  }
}

TEST(Base64, RefusesAnythingNotStrict) {
  // "Zh==" fails on its unused bits: `h` is 33, binary 100001, and the last four must be zero.
  // "Zm9=" fails likewise on its last two.
  for (const char* text : {"Zg=", "Zg", "Z===", "Zg=a", "Z=g=", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v", "Zh==", "Zm9=",
                           "Zg==Zg==", "Zm9v=", "===="}) {
    EXPECT_FALSE(base64_decode(text)) << text;
  }
}

}  // namespace
}  // namespace tv
