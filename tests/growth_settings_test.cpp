/*
 * Checks that stored growth settings are taken whole or not at all: one bad field, text after the
 * JSON or an empty value gives the defaults.
 */
#include <gtest/gtest.h>

#include "growth/settings.h"
#include "ipc/stored_settings.h"
#include "support.h"

namespace tv {
namespace {

class GrowStore : public test::CommandTest {};

TEST_F(GrowStore, GrowSettingsFallBackWhole) {
  const GrowSettings defaults;
  EXPECT_EQ(defaults.join_word, "JOIN");
  EXPECT_TRUE(defaults.join_loyalty);
  EXPECT_EQ(*grow_settings_load(conn()), defaults);
  for (const char* text : {"{}", R"({"joinEnabled":1,"joinWord":"AAO"})", R"({"joinWord":"AAO"}x)", ""}) {
    set("grow.settings", text);
    EXPECT_EQ(*grow_settings_load(conn()), defaults) << text;
    // Loading must not overwrite text that it could not use.
    EXPECT_EQ(setting("grow.settings"), text);
  }
  GrowSettings g{.google_review_link = "https://g.page/r/x", .join_enabled = true, .join_word = "जुड़ें"};
  set("grow.settings", ipc::grow_settings_to_text(g));
  EXPECT_EQ(*grow_settings_load(conn()), g);
}

}  // namespace
}  // namespace tv
