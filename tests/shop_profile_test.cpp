#include <gtest/gtest.h>

#include "users/users.h"
#include "shop/gst.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

json shop_form(json changes = json::object()) {
  json f{{"name", "Sharma Stores"}, {"address", "MG Road"}, {"phone", "9000012345"},
         {"gstin", ""},             {"gstType", ""},        {"gstExclusive", false},
         {"gstDefaultRate", 0},     {"roundOff", true}};
  for (auto& [k, v] : changes.items()) f[k] = v;
  return f;
}

class ShopCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    states.put(t.db);
    states.put(session);
  }
  Reply update(json changes = json::object()) { return h.call("update_shop", {{"form", shop_form(changes)}}); }
  int64_t count(const std::string& sql) { return *query_int(t.conn(), sql); }
  std::string text(const std::string& sql) {
    auto st = Stmt::prepare(t.conn(), sql);
    EXPECT_TRUE(st && *st->step());
    return st->col_text(0);
  }

  // An owner and a cashier as counter users, with the cashier logged in.
  void cashier_at_counter() {
    auto user = [&](const char* name, const Perms& p, const char* pin) {
      CounterUser u{.id = std::nullopt, .name = name, .perms = p, .is_active = true, .staff_phone = ""};
      auto r = h.call("save_user", {{"form", {{"user", json::parse(ipc::ojson(u).dump())}, {"pin", pin}}}});
      EXPECT_TRUE(r.ok) << r.json;
      return test::body(r).value("id", int64_t(0));
    };
    user("Asha", perms_preset_owner(), "1111");
    int64_t ravi = user("Ravi", perms_preset_cashier(), "2222");
    ASSERT_TRUE(h.call("lock_counter").ok);
    ASSERT_TRUE(h.call("unlock_counter", {{"id", ravi}, {"pin", "2222"}}).ok);
  }

  test::TestDb t;
  std::shared_ptr<CounterSession> session = std::make_shared<CounterSession>();
  States states;
  test::Harness h{states};
};

TEST(Gstin, CheckCharacter) {
  struct Case { const char* gstin; bool ok; };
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
  cashier_at_counter();
  ASSERT_TRUE(h.call("lock_counter").ok);
  auto p = test::ok_body(h.call("shop_info"));
  EXPECT_EQ(p["name"], "My Shop");
  EXPECT_EQ(p["setupDone"], false);
  EXPECT_EQ(p["roundOff"], true);
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), "");
}

TEST_F(ShopCommands, FormChecks) {
  struct Case { json changes; std::string error; };
  const std::vector<Case> cases = {
      {{{"name", " \n\t "}}, "shop name is required"},
      {{{"name", ""}, {"phone", "12345"}}, "shop name is required"},  // first check wins
      {{{"phone", "12345"}}, "enter a 10-digit mobile number"},
      {{{"phone", "1 900 001 2345"}}, "enter a 10-digit mobile number"},
      {{{"phone", "0091 9000012345"}}, "enter a 10-digit mobile number"},
      {{{"gstType", "regular"}}, "unknown GST type"},
      {{{"gstType", "REGULAR"}, {"gstin", ""}}, "GSTIN is not correct"},
      {{{"gstType", "REGULAR"}, {"gstin", "27AAPFU0939F1ZW"}}, "GSTIN is not correct"},
      {{{"gstDefaultRate", 40}}, "pick a GST rate"},
      {{{"gstDefaultRate", 12.5}}, "pick a GST rate"},
      {{{"gstDefaultRate", 1}}, "pick a GST rate"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_message(update(c.changes)), c.error) << c.changes.dump();
  EXPECT_EQ(count("SELECT count(*) FROM owner"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

TEST_F(ShopCommands, StoresCleanedDetails) {
  struct Case { json changes; const char* column; std::string stored; };
  const std::vector<Case> cases = {
      {{{"name", "  Sharma   Kirana स्टोर\n"}}, "shop_name", "Sharma Kirana स्टोर"},
      {{{"phone", "+91 90000 12345"}}, "phone", "9000012345"},
      {{{"phone", "090000-12345"}}, "phone", "9000012345"},
      {{{"phone", ""}}, "phone", ""},
      {{{"address", "\n  12 MG Road\n  Pune  \n"}}, "address", "12 MG Road\n  Pune"},
      {{{"gstType", "COMPOSITION"}, {"gstin", " 27aapfu 0939f1zv "}}, "gstin", "27AAPFU0939F1ZV"},
      {{{"gstType", ""}, {"gstin", "27AAPFU0939F1ZV"}}, "gstin", ""},
      {{{"gstDefaultRate", 0.25}}, "CAST(gst_default_rate AS TEXT)", "0.25"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(update(c.changes).ok) << c.changes.dump();
    EXPECT_EQ(text(std::string("SELECT ") + c.column + " FROM owner"), c.stored) << c.changes.dump();
  }
}

TEST_F(ShopCommands, UpdateAnswersTheProfileAndMarksTheRowForUpload) {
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

  ASSERT_TRUE(exec_batch(t.conn(), "UPDATE owner SET is_synced = 1, updated_at = 5"));
  ASSERT_TRUE(update({{"gstType", "COMPOSITION"}, {"gstin", "27AAPFU0939F1ZV"}}).ok);
  EXPECT_EQ(count("SELECT count(*) FROM owner WHERE is_synced = 0 AND updated_at > 5"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'shop.update' AND entity = 'owner' "
                  "AND entity_id = 1 AND detail_json = '{}' AND user = ''"),
            2);
  EXPECT_EQ(test::ok_body(h.call("shop_info"))["gstComposition"], true);
}

TEST_F(ShopCommands, Logo) {
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", prefix + "iVBORw0KGgo="}}).ok);
  for (const std::string& bad : {std::string("data:image/jpeg;base64,/9j/"), prefix + std::string(400'001 - 22, 'A'),
                                 std::string("data:image/png;base64")}) {
    EXPECT_EQ(test::error_message(h.call("set_shop_logo", {{"dataUrl", bad}})), "logo must be a small PNG picture");
  }
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), prefix + "iVBORw0KGgo=");
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", prefix + std::string(400'000 - 22, 'A')}}).ok);
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", prefix}}).ok);
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), prefix);
  ASSERT_TRUE(h.call("set_shop_logo", {{"dataUrl", ""}}).ok);
  EXPECT_EQ(test::ok_body(h.call("shop_logo")), "");
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'shop.logo' AND value = ''"), 1);
}

TEST_F(ShopCommands, DailyTargetIsClamped) {
  for (auto [paise, stored] : std::initializer_list<std::pair<int64_t, const char*>>{
           {-500, "0"}, {250'000, "250000"}, {200'000'000'000, "100000000000"}}) {
    ASSERT_TRUE(h.call("set_daily_target", {{"paise", paise}}).ok);
    EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'daily_target'"), stored);
  }
  EXPECT_EQ(test::ok_body(h.call("shop_info"))["dailyTargetPaise"], 100'000'000'000);
}

TEST_F(ShopCommands, FinishSetupStays) {
  ASSERT_TRUE(h.call("finish_setup").ok);
  EXPECT_EQ(test::ok_body(h.call("shop_info"))["setupDone"], true);
}

TEST_F(ShopCommands, OnlyTheOwnerChangesTheShop) {
  cashier_at_counter();
  const std::string shop = "not allowed for you: shop settings. Ask the owner";
  EXPECT_EQ(test::error_message(update()), shop);
  EXPECT_EQ(test::error_message(h.call("set_shop_logo", {{"dataUrl", ""}})), shop);
  EXPECT_EQ(test::error_message(h.call("set_daily_target", {{"paise", 5}})), shop);
  EXPECT_EQ(test::error_message(h.call("finish_setup")), "not allowed for you: setup. Ask the owner");
  EXPECT_EQ(count("SELECT count(*) FROM owner"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key IN ('shop.logo', 'daily_target', 'setup_done')"), 0);
  EXPECT_TRUE(h.call("shop_info").ok);
  EXPECT_TRUE(h.call("shop_logo").ok);
}

TEST_F(ShopCommands, FormNeedsEveryKey) {
  json f = shop_form();
  f.erase("roundOff");
  auto r = h.call("update_shop", {{"form", f}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("roundOff"), std::string::npos) << r.json;
}

}  // namespace
}  // namespace tv
