/*
 * Checks how a ShopProfile is put together from the owner row and the settings table, and which
 * fallbacks apply when either is missing or holds an unusable value. Each test gets its own
 * database from the fixture, writes rows and settings into it, then reads the profile back through
 * read().
 */
#include <gtest/gtest.h>

#include "db/sqlite.h"
#include "ipc/result_shop.h"
#include "ipc/writer.h"
#include "support.h"

namespace tv {
namespace {

class ShopProfileRead : public ::testing::Test {
 protected:
  // ASSERT_TRUE leaves only this helper on failure; the calling test goes on.
  void store(std::string_view key, std::string_view text) { ASSERT_TRUE(setting_set(t.conn(), key, text)); }
  ShopProfile read() {
    auto p = read_shop_profile(t.conn());
    EXPECT_TRUE(p) << p.error().message();
    // A failed read is reported by the expectation above, then a default profile is returned so
    // that the caller can continue without dereferencing an error.
    return p ? *p : ShopProfile{};
  }
  test::TestDb t;
};

TEST_F(ShopProfileRead, EmptyDatabase) {
  // With no rows at all the profile is still usable: round-off is on, the counter is "1", and the
  // kind is "kirana" with businessKindSet false, as nobody chose it.
  EXPECT_EQ(ipc::write_compact(ipc::ojson(read())),
            R"({"name":"My Shop","address":"","phone":"","gstin":"","deviceCode":"","counter":"1",)"
            R"("cashier":"Owner","gstEnabled":false,"gstComposition":false,"gstExclusive":false,)"
            R"("gstDefaultRate":0.0,"roundOff":true,"businessType":"retail","businessKind":"kirana",)"
            R"("businessKindSet":false,"modulesOn":[],"modulesOff":[],"setupDone":false,"upiId":"",)"
            R"("displayOnStart":false,"dailyTargetPaise":0,"billEditLockMin":0})");
}

TEST_F(ShopProfileRead, OwnerRowAndSettings) {
  auto ins = Stmt::prepare(t.conn(),
                           "INSERT INTO owner (id, shop_name, address, phone, gstin, gst_type, gst_exclusive, "
                           "gst_default_rate, round_off, upi_id) VALUES (1, ?1, 'MG Road', '9000012345', "
                           "'29ABCDE1234F1Z5', 'COMPOSITION', 1, 0.25, 0, 'cloud@upi')");
  ASSERT_TRUE(ins);
  ASSERT_TRUE(ins->bind(1, "Sharma \"Kirana\" स्टोर").exec());
  store("device_code", "A1");
  store("counter", "");
  store("business_type", "fashion");
  // The list is split at commas and trimmed. The unknown "bogus" and the empty item are dropped,
  // while order and the repeated "salesmen" are kept.
  store("modules_on", " salesmen ,bogus,,scale,salesmen");
  store("modules_off", "variants");
  store("setup_done", "1");
  // "true" does not count as on here; the flag below reads false.
  store("display.on_start", "true");
  store("upi_id", "shop@upi");
  store("daily_target", "+500");
  store("bill_edit_lock_min", "1440");
  ShopProfile p = read();
  EXPECT_EQ(p.name, "Sharma \"Kirana\" स्टोर");
  EXPECT_EQ(p.address, "MG Road");
  // The single gst_type value COMPOSITION turns on both gst_enabled and gst_composition.
  EXPECT_TRUE(p.gst_enabled && p.gst_composition && p.gst_exclusive);
  EXPECT_EQ(p.gst_default_rate, 0.25);
  EXPECT_FALSE(p.round_off);
  EXPECT_EQ(p.device_code, "A1");
  EXPECT_EQ(p.counter, "");  // stored empty is not missing
  EXPECT_EQ(p.cashier, "Owner");
  EXPECT_EQ(p.business_type, "fashion");
  // No business_kind is stored yet, so it is derived from the business type: "fashion" gives
  // "clothes".
  EXPECT_EQ(p.business_kind, "clothes");
  EXPECT_FALSE(p.business_kind_set);
  EXPECT_EQ(p.modules_on, (std::vector<std::string>{"salesmen", "scale", "salesmen"}));
  EXPECT_EQ(p.modules_off, (std::vector<std::string>{"variants"}));
  EXPECT_TRUE(p.setup_done);
  EXPECT_FALSE(p.display_on_start);
  EXPECT_EQ(p.upi_id, "shop@upi");  // the setting, not the owner column
  EXPECT_EQ(p.daily_target_paise, 500);
  EXPECT_EQ(p.bill_edit_lock_min, 1440);

  auto text = ipc::write_compact(ipc::ojson(p));
  EXPECT_NE(text.find(R"("name":"Sharma \"Kirana\" स्टोर",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("gstDefaultRate":0.25,)"), std::string::npos) << text;

  store("business_kind", "footwear");
  // Values are matched strictly: a leading space spoils "1", "5e2" is not taken as a whole number
  // and gives 0 although "+500" was accepted, and a lock time of 30 gives 0 although 1440 was
  // kept.
  store("setup_done", " 1");
  store("daily_target", "5e2");
  store("bill_edit_lock_min", "30");
  p = read();
  EXPECT_EQ(p.business_kind, "footwear");
  EXPECT_TRUE(p.business_kind_set);
  EXPECT_FALSE(p.setup_done);
  EXPECT_EQ(p.daily_target_paise, 0);
  EXPECT_EQ(p.bill_edit_lock_min, 0);

  // Kinds are case-sensitive, so "Clothes" counts as not set. Changing the type to "retail" as
  // well shows where the fallback comes from: the result is "kirana".
  store("business_kind", "Clothes");
  store("business_type", "retail");
  p = read();
  EXPECT_EQ(p.business_kind, "kirana");
  EXPECT_FALSE(p.business_kind_set);
}

}  // namespace
}  // namespace tv
