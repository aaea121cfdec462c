/*
 * Checks which stored texts perms_from_text() turns into a Perms record, as an object or as an
 * array, and which it refuses.
 */
#include <gtest/gtest.h>

#include "ipc/stored_settings.h"
#include "support.h"

namespace tv {
namespace {

TEST(StoredRights, ReadsStrictly) {
  // These eight keys are required. The optional two, edits and editMin, default to "own_recent"
  // and 10.
  const std::string eight =
      R"("role":"cashier","modes":["CASH","UPI"],"maxDisc":7.5,"returns":true,"reports":false,)"
      R"("cost":false,"inventory":true,"udhaar":false)";
  auto p = ipc::perms_from_text("{" + eight + "}");
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(*p, (Perms{.role = "cashier", .modes = {"CASH", "UPI"}, .max_disc = 7.5, .returns = true,
                       .inventory = true, .edits = "own_recent", .edit_min = 10}));
  // A whole 5 is read as a double, and a negative editMin passes without a range check.
  EXPECT_EQ(ipc::perms_from_text(R"({"role":"manager","modes":[],"maxDisc":5,"returns":false,"reports":false,)"
                                 R"("cost":false,"inventory":false,"udhaar":true,"edits":"all","editMin":-3})")
                ->max_disc,
            5.0);
  EXPECT_TRUE(ipc::perms_from_text("{" + eight + R"(,"extra":{"a":[1,2]},"more":[{}]})"));
  EXPECT_TRUE(ipc::perms_from_text("\n {" + eight + "} \r\n"));
  EXPECT_TRUE(ipc::perms_from_text(R"(["cashier",[],0,false,false,false,false,false])"));

  // An optional key may be absent but not null, and editMin must be written as a whole number, so
  // 10.0 fails. Arrays need eight to ten values: seven and eleven are both refused.
  const std::string refused[] = {
      "{}",
      "",
      "{" + eight + R"(,"editMin":10.0})",
      "{" + eight + R"(,"role":"owner"})",
      "{" + eight + "} {}",
      "{" + eight + R"(,"edits":null})",
      R"({"role":"cashier"})",
      R"(["cashier",[],0,false,false,false,false])",
      R"(["cashier",[],0,false,false,false,false,false,"all",10,1])",
  };
  for (const auto& text : refused) EXPECT_FALSE(ipc::perms_from_text(text)) << text;
}

}  // namespace
}  // namespace tv
