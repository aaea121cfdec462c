/*
 * Checks the shop's own details: the GSTIN check, the commands that change name, tax settings,
 * logo and daily target, and the reading of the whole profile. The command tests send a complete
 * form with a few fields changed, then look at the reply and at the owner, settings and audit_log
 * tables. The profile is put together from two places, the owner row and the settings, so the
 * reading tests fill both directly and check which one wins, which defaults apply, and how odd
 * stored text is read.
 */
#include <gtest/gtest.h>

#include "ipc/writer.h"
#include "shop/gst.h"
#include "shop/profile.h"
#include "users/users.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

// Gives a form that passes the checks as it is, with changes laid over it, so each case shows only
// the fields it is about.
json shop_form(json changes = json::object()) {
  json f{{"name", "Sharma Stores"}, {"address", "MG Road"}, {"phone", "9000012345"},
         {"gstin", ""},             {"gstType", ""},        {"gstExclusive", false},
         {"gstDefaultRate", 0},     {"roundOff", true}};
  for (auto& [k, v] : changes.items()) f[k] = v;
  return f;
}

class ShopCommands : public test::CommandTest {
 protected:
  Reply update(json changes = json::object()) { return h.call("update_shop", {{"form", shop_form(changes)}}); }
};

TEST(Gstin, CheckCharacter) {
  struct Case { const char* gstin; bool ok; };
  // States 38 and 97 pass, while 00, 39 and 98 do not. Those three, and the one with 0 at position
  // 13, end in the check character that fits their first 14, so nothing else can be the reason.
  // For state 00 the weighted sum is 164, 164 mod 36 is 20, and 36 - 20 = 16 stands for G.
  for (auto [g, ok] : std::initializer_list<Case>{
           {"27AAPFU0939F1ZV", true},
           {"29ABCDE1234F1ZW", true},
           {"97ABCDE1234F1ZT", true},
           {"38ABCDE1234F1ZX", true},
           {"27AAPFU0939F1ZW", false},   // wrong check character
           {"27aapfu0939f1zv", false},   // lower case
           {"00ABCDE1234F1ZG", false},   // state 00
           {"39ABCDE1234F1ZV", false},   // state 39
           {"98ABCDE1234F1ZR", false},   // state 98
           {"27AAPFU0939F0ZW", false},   // 0 at position 13
           {"27AAPFU0939F1Z", false},    // 14 characters
           {"27AAPFU0939F1ZVX", false},  // 16 characters
           {"", false},
       }) {
    EXPECT_EQ(gstin_check_char(g), ok) << g;
  }
}

TEST_F(ShopCommands, NewShopAnswersTheDefaultsForAnyUser) {
  act_as(perms_preset_cashier());
  // The counter is locked first, so shop_info and shop_logo have to answer even then.
  ASSERT_TRUE(h.call("lock_counter").ok);
  auto p = test::ok_body(h.call("shop_info"));
  EXPECT_EQ(p["name"], "My Shop");
  EXPECT_EQ(p["setupDone"], false);
  EXPECT_EQ(p["roundOff"], true);
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), "");
}

TEST_F(ShopCommands, FormChecks) {
  struct Case { json changes; std::string error; };
  // The name is checked before the phone. A phone written with 0091 is refused, though +91 or a
  // single leading 0 is accepted and removed in the next test. The GST type is matched with its
  // case, and the rate must be one of a fixed list: 12.5 and 1 lie within the range and still
  // fail.
  const std::vector<Case> cases = {
      {{{"name", " \n\t "}}, "shop name is required"},
      {{{"name", ""}, {"phone", "12345"}}, "shop name is required"},  // first check wins
      {{{"phone", "12345"}}, "enter a 10-digit mobile number"},
      {{{"phone", "1 900 001 2345"}}, "enter a 10-digit mobile number"},
      {{{"phone", "0091 9000012345"}}, "enter a 10-digit mobile number"},
      {{{"gstType", "regular"}}, "unknown GST type"},
      {{{"gstType", "REGULAR"}, {"gstin", ""}}, "GSTIN is not correct"},
      {{{"gstType", "REGULAR"}, {"gstin", "27AAPFU0939F1ZW"}}, "GSTIN is not correct"},
      {{{"gstDefaultRate", 41}}, "pick a GST rate"},
      {{{"gstDefaultRate", 12.5}}, "pick a GST rate"},
      {{{"gstDefaultRate", 1}}, "pick a GST rate"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_message(update(c.changes)), c.error) << c.changes.dump();
  // A refused form leaves neither an owner row nor an audit row.
  EXPECT_EQ(count("SELECT count(*) FROM owner"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

TEST_F(ShopCommands, StoresCleanedDetails) {
  struct Case { json changes; const char* column; std::string stored; };
  // In a name each run of blanks becomes one space; an address is trimmed at its ends only and
  // keeps its inner line break and indent. With no GST type even a correct GSTIN is stored as "".
  // The rate is a floating-point column, so a stored 40 comes back as the text "40.0".
  const std::vector<Case> cases = {
      {{{"name", "  Sharma   Kirana स्टोर\n"}}, "shop_name", "Sharma Kirana स्टोर"},
      {{{"phone", "+91 90000 12345"}}, "phone", "9000012345"},
      {{{"phone", "090000-12345"}}, "phone", "9000012345"},
      {{{"phone", ""}}, "phone", ""},
      {{{"address", "\n  12 MG Road\n  Pune  \n"}}, "address", "12 MG Road\n  Pune"},
      {{{"gstType", "COMPOSITION"}, {"gstin", " 27aapfu 0939f1zv "}}, "gstin", "27AAPFU0939F1ZV"},
      {{{"gstType", ""}, {"gstin", "27AAPFU0939F1ZV"}}, "gstin", ""},
      {{{"gstDefaultRate", 0.25}}, "CAST(gst_default_rate AS TEXT)", "0.25"},
      {{{"gstDefaultRate", 40}}, "CAST(gst_default_rate AS TEXT)", "40.0"},
      {{{"gstDefaultRate", 28}}, "CAST(gst_default_rate AS TEXT)", "28.0"},
  };
  // The cases write to the same row one after another. Each sends the full form, so nothing from
  // the case before carries over.
  for (const auto& c : cases) {
    ASSERT_TRUE(update(c.changes).ok) << c.changes.dump();
    EXPECT_EQ(text(std::string("SELECT ") + c.column + " FROM owner"), c.stored) << c.changes.dump();
  }
}

TEST_F(ShopCommands, UpdateAnswersTheProfileAndMarksTheRowForUpload) {
  // Stands for a row that is already there and uploaded, so the update has to change it in place
  // and keep the columns the form doesn't have.
  ASSERT_TRUE(exec_batch(t.conn(), "INSERT INTO owner (id, owner_name, state, upi_id, show_mrp, is_synced) "
                                   "VALUES (1, 'Asha', 'MH', 'cloud@upi', 1, 1)"));
  auto p = test::ok_body(update({{"gstType", "REGULAR"}, {"gstin", "27AAPFU0939F1ZV"}, {"gstDefaultRate", 18},
                                 {"roundOff", false}, {"gstExclusive", true}}));
  EXPECT_EQ(p["name"], "Sharma Stores");
  EXPECT_EQ(p["gstEnabled"], true);
  EXPECT_EQ(p["gstComposition"], false);
  EXPECT_EQ(p["gstExclusive"], true);
  EXPECT_EQ(p["gstDefaultRate"], 18.0);
  EXPECT_EQ(p["roundOff"], false);
  // The columns only the cloud copy writes stay as they were.
  EXPECT_EQ(text("SELECT owner_name || state || upi_id || show_mrp || is_synced FROM owner"), "AshaMHcloud@upi10");

  // Puts both marks back to an uploaded state with an old time, so the second update has to set
  // them again itself.
  ASSERT_TRUE(exec_batch(t.conn(), "UPDATE owner SET is_synced = 1, updated_at = 5"));
  ASSERT_TRUE(update({{"gstType", "COMPOSITION"}, {"gstin", "27AAPFU0939F1ZV"}}).ok);
  EXPECT_EQ(count("SELECT count(*) FROM owner WHERE is_synced = 0 AND updated_at > 5"), 1);
  // One row for each of the two updates; the changed values are not recorded, only '{}'.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'shop.update' AND entity = 'owner' "
                  "AND entity_id = 1 AND detail_json = '{}' AND user = ''"),
            2);
  EXPECT_EQ(test::ok_body(h.call("shop_info"))["gstComposition"], true);
}

TEST_F(ShopCommands, Logo) {
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", prefix + "iVBORw0KGgo="}}).ok);
  // Base64 comes in fours, so the longest logo that fits is 399,998 characters.
  for (const std::string& bad : {std::string("data:image/jpeg;base64,/9j/"), prefix + std::string(400'002 - 22, 'A'),
                                 std::string("data:image/png;base64"), prefix + "iVBORw0KGgo", prefix + "iVBO Rw0K"}) {
    // Refused are another picture type, a logo that is too long, a prefix without its comma, data
    // whose length is no multiple of four, and data with a blank inside. The prefix has 22
    // characters, so the long one holds 400,002 - 22 = 399,980 letters, a multiple of four, and
    // fails for its length alone.
    EXPECT_EQ(test::error_message(h.call("set_shop_logo", {{"dataUrl", bad}})), "logo must be a small PNG picture");
  }
  // The refused logos have left the first one in place.
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), prefix + "iVBORw0KGgo=");
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", prefix + std::string(399'998 - 22, 'A')}}).ok);
  // The prefix without any data is accepted and stored as it stands.
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", prefix}}).ok);
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), prefix);
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", ""}}).ok);
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), "");
  // Removing the logo keeps its settings row and empties the value; the row is not deleted.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'shop.logo' AND value = ''"), 1);
}

TEST_F(ShopCommands, DailyTargetIsClamped) {
  // Amounts are stored as text, and one above 100,000,000,000 is brought down to that limit rather
  // than refused.
  for (auto [paise, stored] : std::initializer_list<std::pair<int64_t, const char*>>{
           {0, "0"}, {250'000, "250000"}, {200'000'000'000, "100000000000"}}) {
    ASSERT_TRUE(h.call("set_daily_target", {{"paise", paise}}).ok);
    EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'daily_target'"), stored);
  }
  EXPECT_EQ(test::ok_body(h.call("shop_info"))["dailyTargetPaise"], 100'000'000'000);
}

TEST_F(ShopCommands, AFailedAuditRowKeepsNoChange) {
  // The shop row and its audit row are kept together or not at all. It is tried once with no owner
  // row yet and once over an existing one, since the first has to leave no row and the second the
  // old name.
  expect_nothing_kept("update_shop", {{"form", shop_form()}}, "audit_log");
  ASSERT_TRUE(update().ok);
  expect_nothing_kept("update_shop", {{"form", shop_form({{"name", "Gupta Stores"}})}}, "audit_log");
  EXPECT_EQ(text("SELECT shop_name FROM owner"), "Sharma Stores");
}

TEST_F(ShopCommands, FinishSetupStays) {
  ASSERT_TRUE(h.call("finish_setup").ok);
  EXPECT_EQ(test::ok_body(h.call("shop_info"))["setupDone"], true);
}

TEST_F(ShopCommands, OnlyTheOwnerChangesTheShop) {
  act_as(perms_preset_cashier());
  const std::string shop = "not allowed for you: shop settings. Ask the owner";
  EXPECT_EQ(test::error_message(update()), shop);
  EXPECT_EQ(test::error_message(h.call("set_shop_logo", {{"dataUrl", ""}})), shop);
  EXPECT_EQ(test::error_message(h.call("set_daily_target", {{"paise", 5}})), shop);
  // Finishing the setup is guarded by a right of its own, hence the other wording.
  EXPECT_EQ(test::error_message(h.call("finish_setup")), "not allowed for you: setup. Ask the owner");
  EXPECT_EQ(count("SELECT count(*) FROM owner"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key IN ('shop.logo', 'daily_target', 'setup_done')"), 0);
  // Reading stays open to the cashier; only the changes are refused.
  EXPECT_TRUE(h.call("shop_info").ok);
  EXPECT_TRUE(h.call("shop_logo").ok);
}

TEST_F(ShopCommands, FormNeedsEveryKey) {
  json f = shop_form();
  // A missing key is an error and gets no default, and the message has to name it so that the
  // caller can find it.
  f.erase("roundOff");
  auto r = h.call("update_shop", {{"form", f}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("roundOff"), std::string::npos) << r.json;
}

// ---- reading the profile ---------------------------------------------------

class ShopProfileRead : public ::testing::Test {
 protected:
  // ASSERT_TRUE leaves only this function when it fails, not the test that called it, and it needs
  // a function that returns void.
  void store(std::string_view key, std::string_view text) { ASSERT_TRUE(setting_set(t.conn(), key, text)); }
  // On an error the test is marked as failed and a default profile comes back, so the tests can go
  // on to compare its fields.
  ShopProfile read() {
    auto p = read_shop_profile(t.conn());
    EXPECT_TRUE(p) << p.error().message();
    return p ? *p : ShopProfile{};
  }
  test::TestDb t;
};

TEST_F(ShopProfileRead, EmptyDatabase) {
  // The whole text is compared, so the order of the fields and the form of numbers, such as 0.0
  // for the rate, are fixed too. Without any rows the counter is "1", the cashier "Owner" and
  // rounding is on.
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
  // The name is bound as a parameter and has quotes and Devanagari letters, to see that both come
  // back whole and, further down, that the JSON is written correctly.
  ASSERT_TRUE(ins->bind(1, "Sharma \"Kirana\" स्टोर").exec());
  store(setting_key::kDeviceCode, "A1");
  store(setting_key::kCounter, "");
  store(setting_key::kBusinessType, "fashion");
  // Blanks, the unknown name and the empty entry are dropped on reading, but the second salesmen
  // stays: doubles are removed when a profile is set by command, not when it is read.
  store(setting_key::kModulesOn, " salesmen ,bogus,,scale,salesmen");
  store(setting_key::kModulesOff, "variants");
  store(setting_key::kSetupDone, "1");
  // Only "1" means yes, so "true" reads as false below.
  store(setting_key::kDisplayOnStart, "true");
  store(setting_key::kUpiId, "shop@upi");
  // A plus sign is accepted in front of a whole number, while "5e2" further down is not and gives
  // 0.
  store(setting_key::kDailyTarget, "+500");
  store(setting_key::kBillEditLockMin, "1440");
  ShopProfile p = read();
  EXPECT_EQ(p.name, "Sharma \"Kirana\" स्टोर");
  EXPECT_EQ(p.address, "MG Road");
  EXPECT_TRUE(p.gst_enabled && p.gst_composition && p.gst_exclusive);
  EXPECT_EQ(p.gst_default_rate, 0.25);
  EXPECT_FALSE(p.round_off);
  EXPECT_EQ(p.device_code, "A1");
  EXPECT_EQ(p.counter, "");  // stored empty is not missing
  EXPECT_EQ(p.cashier, "Owner");
  EXPECT_EQ(p.business_type, "fashion");
  // With no kind stored it is derived from the type fashion, and so it doesn't count as set.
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

  // A stored kind wins over the one derived from the type, which is still fashion here.
  store(setting_key::kBusinessKind, "footwear");
  // The leading blank is not trimmed, so this is not "1" and the setup reads as not done.
  store(setting_key::kSetupDone, " 1");
  store(setting_key::kDailyTarget, "5e2");
  // Not every number is taken as a lock time: 1440 was kept above, but 30 reads as 0.
  store(setting_key::kBillEditLockMin, "30");
  p = read();
  EXPECT_EQ(p.business_kind, "footwear");
  EXPECT_TRUE(p.business_kind_set);
  EXPECT_FALSE(p.setup_done);
  EXPECT_EQ(p.daily_target_paise, 0);
  EXPECT_EQ(p.bill_edit_lock_min, 0);

  // The capital letter makes this an unknown kind. It is treated as not stored, and the type
  // retail gives kirana instead.
  store(setting_key::kBusinessKind, "Clothes");
  store(setting_key::kBusinessType, "retail");
  p = read();
  EXPECT_EQ(p.business_kind, "kirana");
  EXPECT_FALSE(p.business_kind_set);
}

}  // namespace
}  // namespace tv
