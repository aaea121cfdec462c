/*
 * Checks how a shop's kind of business and its modules are stored, derived and read back. Local
 * changes go in as commands through h.call, cloud changes through a direct call inside a
 * transaction, and the outcome is read from the settings table, where kind, type, module lists,
 * version and dirty mark are kept as text. A local change raises the version and sets the dirty
 * mark; a profile from the cloud leaves the version alone.
 */
#include <gtest/gtest.h>

#include "db/mod.h"
#include "shop/profile.h"
#include "shop/business.h"
#include "shop_support.h"

namespace tv {
namespace {

using ipc::json;

class Business : public test::ShopFixture {
 protected:
  Reply profile(const char* kind, json on = json::array(), json off = json::array()) {
    return h.call("set_business_profile", {{"kind", kind}, {"modulesOn", on}, {"modulesOff", off}});
  }
  std::string setting(std::string_view key) { return setting_get(conn(), key)->value_or("<none>"); }
  bool variants() { return *has_variants_module(conn()); }
};

TEST_F(Business, FreshShopIsAKiranaWithoutModules) {
  EXPECT_EQ(*read_business_kind(conn()), "kirana");
  EXPECT_FALSE(*business_kind_is_set(conn()));
  EXPECT_FALSE(variants());
  EXPECT_FALSE(business_profile_doc(conn())->has_value());
  // Writes the type past the command, so no kind is stored. The kind is then derived, fashion
  // giving clothes, and brings variants with it, while business_kind_is_set stays false.
  ASSERT_TRUE(setting_set(conn(), setting_key::kBusinessType, "fashion"));
  EXPECT_EQ(*read_business_kind(conn()), "clothes");
  EXPECT_TRUE(variants());
  EXPECT_FALSE(*business_kind_is_set(conn()));
}

TEST_F(Business, ProfileIsStoredWithItsTypeAndMarksTheSettingsDirty) {
  test::ok_body(profile("clothes", {"salesmen", "salesmen"}));
  EXPECT_EQ(setting(setting_key::kBusinessKind), "clothes");
  EXPECT_EQ(setting(setting_key::kBusinessType), "fashion");
  EXPECT_EQ(setting(setting_key::kModulesOn), "salesmen");
  EXPECT_EQ(setting(setting_key::kModulesOff), "");
  EXPECT_EQ(setting("shop_settings_ver"), "1");
  EXPECT_EQ(setting("shop_settings_dirty"), "1");
  EXPECT_TRUE(variants());
  EXPECT_EQ(business_profile_doc(conn())->value(),
            (json{{"businessKind", "clothes"}, {"modulesOn", {"salesmen"}}, {"modulesOff", json::array()}}));

  // The same kind again changes the modules only; another kind is refused.
  test::ok_body(profile("clothes", json::array(), {"variants"}));
  // The off list wins over what the kind brings by itself: clothes has variants until modulesOff
  // names it.
  EXPECT_FALSE(variants());
  EXPECT_EQ(setting("shop_settings_ver"), "2");
  EXPECT_EQ(test::error_message(profile("footwear")),
            "the type of shop is fixed for this account; make a new account for another business");
  EXPECT_EQ(setting(setting_key::kBusinessKind), "clothes");
}

TEST_F(Business, BadProfilesAnswerTheirMessageAndWriteNothing) {
  struct Case { const char* kind; json on, off; const char* message; };
  // "fashion" is a business type and no kind, so it is refused here. Module names are matched with
  // their case, and the off list is checked as well as the on list.
  for (const auto& c : std::vector<Case>{
           {"restaurant", json::array(), json::array(), "unknown business kind"},
           {"fashion", json::array(), json::array(), "unknown business kind"},
           {"kirana", {"Scale"}, json::array(), "unknown module Scale"},
           {"kirana", {"scale"}, {"foo"}, "unknown module foo"},
           {"kirana", {"scale"}, {"scale"}, "a module can't be both on and off"},
       }) {
    EXPECT_EQ(test::error_message(profile(c.kind, c.on, c.off)), c.message);
  }
  // Not even the version or the dirty mark may be left behind by a refused profile.
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key IN ('business_kind', 'business_type', 'modules_on', "
                  "'modules_off', 'shop_settings_ver', 'shop_settings_dirty')"),
            0);
}

TEST_F(Business, BusinessTypePicksItsKind) {
  test::ok_body(h.call("set_business_type", {{"kind", "fashion"}}));
  EXPECT_EQ(setting(setting_key::kBusinessKind), "clothes");
  EXPECT_EQ(test::error_message(h.call("set_business_type", {{"kind", "grocery"}})), "unknown business type");
}

TEST_F(Business, OnlyTheOwnerChangesTheProfile) {
  login_as(perms_preset_manager());
  EXPECT_EQ(test::error_message(profile("kirana")), "not allowed for you: shop settings. Ask the owner");
  // The right is checked before the value, so a nonsense type gets the same answer as a good one.
  EXPECT_EQ(test::error_message(h.call("set_business_type", {{"kind", "nonsense"}})),
            "not allowed for you: shop settings. Ask the owner");
  EXPECT_EQ(setting(setting_key::kBusinessKind), "<none>");
}

TEST_F(Business, StoredListsKeepTheKnownModulesInOrder) {
  // Blanks around a name are trimmed and the unknown foo is dropped on reading.
  ASSERT_TRUE(setting_set(conn(), setting_key::kModulesOn, " scale , foo,variants "));
  EXPECT_EQ(read_modules(conn())->first, (std::vector<std::string>{"scale", "variants"}));
  // A version that is no number counts as 0, so the next mark makes it 1 instead of failing.
  ASSERT_TRUE(setting_set(conn(), "shop_settings_ver", "abc"));
  EXPECT_EQ(*read_shop_settings_ver(conn()), 0);
  auto tx = Tx::begin(conn());
  ASSERT_TRUE(mark_shop_settings_dirty(*tx));
  ASSERT_TRUE(tx->commit());
  EXPECT_EQ(setting("shop_settings_ver"), "1");
}

TEST_F(Business, CloudProfileIsTakenOnlyWhenItDiffers) {
  test::ok_body(profile("clothes", {"scale", "salesmen"}));
  // False means "nothing changed" here: an error or a failed commit would fail the EXPECT_TRUE
  // first.
  auto apply = [&](const json& doc) {
    auto tx = Tx::begin(conn());
    auto r = apply_cloud_business_profile(*tx, doc);
    EXPECT_TRUE(r && tx->commit());
    return r && *r;
  };
  EXPECT_FALSE(apply({{"businessKind", "restaurant"}, {"modulesOn", {"scale"}}}));
  EXPECT_FALSE(apply({{"businessKind", 7}}));
  // A modulesOff that is no list counts as empty, which equals the stored one, so nothing differs.
  EXPECT_FALSE(apply({{"businessKind", "clothes"}, {"modulesOn", {"scale", "salesmen"}}, {"modulesOff", 3}}));
  // The order of the modules is a difference too. The unknown name and the number 5 are dropped,
  // which leaves "salesmen,scale".
  EXPECT_TRUE(apply({{"businessKind", "clothes"}, {"modulesOn", {"salesmen", "scale", "bogus", 5}}}));
  EXPECT_EQ(setting(setting_key::kModulesOn), "salesmen,scale");
  // A kind from the cloud replaces the local one, and is no local change.
  EXPECT_TRUE(apply({{"businessKind", "footwear"}}));
  EXPECT_EQ(setting(setting_key::kBusinessKind), "footwear");
  // The cloud document named no modules, and a missing list clears the stored one.
  EXPECT_EQ(setting(setting_key::kModulesOn), "");
  EXPECT_EQ(setting("shop_settings_ver"), "1");
}

}  // namespace
}  // namespace tv
