#include <gtest/gtest.h>

#include "ipc/stored_settings.h"
#include "loyalty/settings.h"
#include "support.h"

namespace tv {
namespace {

class LoyaltyStore : public test::CommandTest {};

TEST_F(LoyaltyStore, LoyaltySettingsAndOlderKeys) {
  set("loyalty.json", R"({"enabled":true})");
  LoyaltySettings on;
  on.enabled = true;
  EXPECT_EQ(*loyalty_settings_get(conn()), on);

  set("loyalty.json", R"({"autoSend":{"tier":false}})");
  auto partly = *loyalty_settings_get(conn());
  EXPECT_EQ(partly.auto_send, (AutoSend{.earned = true, .welcome = true, .tier = false, .reward = true}));

  LoyaltySettings full = on;
  full.min_redeem = 20;
  full.messages.statement = "नमस्ते {name}";
  full.otp_api = true;
  set("loyalty.json", ipc::loyalty_settings_to_text(full));
  EXPECT_EQ(*loyalty_settings_get(conn()), full);

  // An unreadable text gives way to the four older keys.
  set("loyalty.enabled", "1");
  set("loyalty.rupees_per_point", "+250");
  set("loyalty.point_value", "50 ");
  set("loyalty.min_redeem", "-10");
  for (const char* text : {R"({"messages":null})", R"({"minRedeem":"50"})", ""}) {
    set("loyalty.json", text);
    LoyaltySettings old;
    old.enabled = true;
    old.rupees_per_point = 250;
    old.min_redeem = -10;
    EXPECT_EQ(*loyalty_settings_get(conn()), old) << text;
  }
  for (const char* flag : {"true", " 1", "1 ", "01", ""}) {
    set("loyalty.enabled", flag);
    EXPECT_FALSE(loyalty_settings_get(conn())->enabled) << flag;
  }
}

}  // namespace
}  // namespace tv
