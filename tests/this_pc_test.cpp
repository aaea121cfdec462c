/*
 * Exercises the commands that describe the shop on this PC, list the shops it holds and switch
 * between them. The summary comes from the open database, while the list and the switch also go
 * through the registry file shops.json in the root folder. A successful switch writes the new
 * active folder and a pending account and phone there, then asks the shell for a restart; the
 * pending phone is handed out once afterwards. Refused switches must leave no registry file and
 * cause no restart, so the tests look at both.
 */
#include <gtest/gtest.h>

#include <regex>

#include "pc/shops.h"
#include "account/this_pc.h"
#include "users/users.h"
#include "ipc/writer.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

class ThisPcTest : public test::CommandTest {
 protected:
  // A fixed clock makes the last-used time of the open shop exactly 9000. The clock is set outside
  // the fixture, so TearDown() has to clear it for the tests that follow.
  void SetUp() override { platform::set_test_clock([] { return int64_t{9000}; }); }
  void TearDown() override { platform::set_test_clock({}); }
  void add_bill(int64_t ts, int deleted = 0) {
    auto st = Stmt::prepare(t.conn(),
                            "INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, is_deleted) "
                            "VALUES (?1, 100, 100, 'CASH', ?2)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind(1, ts).bind(2, deleted).exec());
  }
  void write_registry(const Registry& r) { ASSERT_TRUE(write_shop_registry(root, r)); }
  Registry registry() { return read_shop_registry(root); }
  fs::path registry_file() { return root / "shops.json"; }
};

TEST_F(ThisPcTest, AFreshShopSaysNothing) {
  EXPECT_EQ(h.call("this_pc").json,
            R"({"phone":"","shopName":"","deviceCode":"","bills":0,"lastBillAt":0,"linkedAt":0})");
}

TEST_F(ThisPcTest, SummaryCountsOnlyBillsNotDeleted) {
  add_bill(500);
  add_bill(700);
  // The deleted bill is also the newest, so counting it would show twice: 3 bills instead of 2,
  // and a last bill at 900 instead of 700.
  add_bill(900, /*deleted=*/1);
  ASSERT_TRUE(exec_batch(t.conn(), "INSERT INTO owner (id, shop_name) VALUES (1, 'Sharma Kirana')"));
  set(setting_key::kAccountPhone, "919876543210");
  set(setting_key::kDeviceCode, "K12");
  set(setting_key::kAccountLinkedAt, "1700000000000");
  auto s = test::ok_body(h.call("this_pc"));
  EXPECT_EQ(s, (json{{"phone", "919876543210"}, {"shopName", "Sharma Kirana"}, {"deviceCode", "K12"},
                     {"bills", 2}, {"lastBillAt", 700}, {"linkedAt", 1700000000000}}));
}

TEST_F(ThisPcTest, LinkTimeReadsOnlyPlainDecimals) {
  struct Case { const char* text; int64_t want; };
  // One sign and digits are accepted, with leading zeros but no spaces. Text that does not fit a
  // signed 64-bit integer gives 0, as 9223372036854775808 does, while one less fits and is then
  // limited to the largest figure the replies carry.
  const Case cases[] = {
      {"abc", 0}, {"12 3", 0}, {" 12", 0}, {"12 ", 0}, {"", 0}, {"+", 0}, {"+-5", 0}, {"12345678901234567890", 0},
      {"9223372036854775808", 0}, {"+123", 123}, {"-5", -5}, {"9223372036854775807", ipc::kMaxFigure},
      {"-9223372036854775808", -ipc::kMaxFigure}, {"007", 7},
  };
  for (const auto& c : cases) {
    set(setting_key::kAccountLinkedAt, c.text);
    EXPECT_EQ(test::ok_body(h.call("this_pc"))["linkedAt"].get<int64_t>(), c.want) << c.text;
  }
}

TEST_F(ThisPcTest, AnEmptyShopWritesNoRegistryAndIsLeftOut) {
  // The active folder is the empty name, so the first entry is the open shop. Its database has no
  // bills or account, whatever the stored entry says, and it is left out of the list.
  write_registry(Registry{.active = "",
                          .shops = {ShopEntry{.folder = "", .uid = "old", .bills = 3},
                                    ShopEntry{.folder = "aa11", .uid = "B", .phone = "912222222222", .last_used = 5}}});
  // The registry is read back and written again, so that the later comparison starts from what the
  // reader itself returns.
  auto before = registry();
  fs::remove(registry_file());
  write_registry(before);
  auto stamp = fs::last_write_time(registry_file());
  auto list = test::ok_body(h.call("pc_shops"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["folder"], "aa11");
  EXPECT_EQ(list[0]["open"], false);
  // The time stamp shows that listing did not rewrite the file, which equal contents alone could
  // not show.
  EXPECT_EQ(fs::last_write_time(registry_file()), stamp);
  EXPECT_EQ(registry(), before);
}

TEST_F(ThisPcTest, OpenShopLeadsThenMostRecentlyUsed) {
  Registry r{.active = "cur"};
  r.shops.push_back(ShopEntry{.folder = "cur", .uid = "stale"});
  // The times repeat as 0, 10, 20, 30, 40, so f4, f9, f14, f19 and f24 share the highest. Shops
  // with equal times keep their stored order, which puts f3 right after f24 and f20 at the end.
  for (int i = 0; i < 25; ++i)
    r.shops.push_back(ShopEntry{.folder = "f" + std::to_string(i), .uid = "u" + std::to_string(i),
                                .last_used = (i % 5) * 10});
  write_registry(r);
  set(setting_key::kAccountUid, "A");
  set(setting_key::kAccountPhone, "911111111111");
  add_bill(100);

  auto list = test::ok_body(h.call("pc_shops"));
  ASSERT_EQ(list.size(), 26u);
  // The open shop's entry is refreshed from its database: the stale account id gives way to A, and
  // the time is the clock's 9000. That puts it first.
  EXPECT_EQ(list[0], (json{{"folder", "cur"}, {"uid", "A"}, {"phone", "911111111111"}, {"shopName", ""},
                           {"bills", 1}, {"lastUsed", 9000}, {"open", true}}));
  std::vector<std::string> order;
  for (size_t i = 1; i < list.size(); ++i) order.push_back(list[i]["folder"]);
  EXPECT_EQ(order[0], "f4");
  EXPECT_EQ(order[1], "f9");
  EXPECT_EQ(order[4], "f24");
  EXPECT_EQ(order[5], "f3");
  EXPECT_EQ(order.back(), "f20");
  for (size_t i = 2; i < list.size(); ++i)
    EXPECT_GE(list[i - 1]["lastUsed"].get<int64_t>(), list[i]["lastUsed"].get<int64_t>());

  auto stored = registry();
  ASSERT_EQ(stored.shops.size(), 26u);
  EXPECT_EQ(stored.shops[0].uid, "A");
  // The refreshed entry is stored, but being open is not; the listing sets that for its own
  // answer.
  EXPECT_FALSE(stored.shops[0].open);
  EXPECT_EQ(stored.shops[0].last_used, 9000);
}

TEST_F(ThisPcTest, SwitchRefusesNoAccountAndTheOpenOne) {
  set(setting_key::kAccountUid, "A");
  // An account id of white space alone counts as no account.
  EXPECT_EQ(test::error_message(h.call("switch_shop", {{"uid", " "}, {"phone", "912222222222"}})), "no account");
  EXPECT_EQ(test::error_message(h.call("switch_shop", {{"uid", "A"}, {"phone", "912222222222"}})),
            "this shop is already open on this PC");
  EXPECT_EQ(h.shell.restarts, 0);
  EXPECT_FALSE(fs::exists(registry_file()));
}

TEST_F(ThisPcTest, SwitchNeedsTheOwnerOnceCounterUsersAreOn) {
  const json to_b = {{"uid", "B"}, {"phone", "912222222222"}};
  const std::string refusal = "not allowed for you: switching shops. Ask the owner";
  act_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(h.call("switch_shop", to_b)), refusal);
  // Locking the counter must not open a way round the right: a locked session gets the same
  // refusal as the cashier.
  ASSERT_TRUE(session_lock(*session));
  EXPECT_EQ(test::error_message(h.call("switch_shop", to_b)), refusal);
  EXPECT_EQ(h.shell.restarts, 0);
  EXPECT_FALSE(fs::exists(registry_file()));
  act_as(perms_preset_owner());
  test::ok_body(h.call("switch_shop", to_b));
  EXPECT_EQ(h.shell.restarts, 1);
}

TEST_F(ThisPcTest, SwitchRefusesAnAccountIdThatIsNotPlain) {
  // The limit is 128 characters, with 129 refused here and 128 accepted at the end. The others
  // hold a line feed, a zero byte, a delete character and a letter outside ASCII.
  for (const std::string& uid : {std::string(129, 'a'), std::string(10'000'000, 'x'), std::string("B\nC"),
                                 std::string("B\0C", 3), std::string("B\x7F"), std::string("B\u0915")}) {
    EXPECT_EQ(test::error_message(h.call("switch_shop", {{"uid", uid}, {"phone", "912222222222"}})), "not a valid account")
        << uid.size();
  }
  EXPECT_EQ(h.shell.restarts, 0);
  EXPECT_FALSE(fs::exists(registry_file()));
  test::ok_body(h.call("switch_shop", {{"uid", std::string(128, 'a')}, {"phone", "912222222222"}}));
}

TEST_F(ThisPcTest, SwitchRefusesAPhoneThatIsNotAPhone) {
  // The literal with the zero byte is split in two because the digits after \0 would otherwise be
  // read as part of an octal escape. Its length of 13 is given so that the string does not end at
  // the zero.
  for (const std::string& phone : {std::string(), std::string("9"), std::string("9122222"), std::string(16, '9'),
                                   std::string(1'000'000, '9'), std::string("91222\0" "2222222", 13),
                                   std::string("0912222222222"), std::string("91 2222 222222"), std::string("++912222222222"),
                                   std::string("91222222222x")}) {
    EXPECT_EQ(test::error_message(h.call("switch_shop", {{"uid", "B"}, {"phone", phone}})), "not a valid phone number")
        << phone.substr(0, 20);
  }
  EXPECT_EQ(h.shell.restarts, 0);
  EXPECT_FALSE(fs::exists(registry_file()));
  // Nor may a refused phone leave a shop folder behind.
  EXPECT_FALSE(fs::exists(root / "shops"));
  // One leading plus is allowed, unlike the two in the list above.
  test::ok_body(h.call("switch_shop", {{"uid", "B"}, {"phone", "+14155550123"}}));
  EXPECT_EQ(h.shell.restarts, 1);
}

TEST_F(ThisPcTest, SwitchToAKnownShopReusesItsFolder) {
  write_registry(Registry{.shops = {ShopEntry{.folder = "aa11", .uid = "B", .phone = "912222222222"}}});
  set(setting_key::kAccountUid, "A");
  add_bill(100);
  auto r = h.call("switch_shop", {{"uid", "B"}, {"phone", "913333333333"}});
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(h.shell.restarts, 1);
  auto reg = registry();
  EXPECT_EQ(reg.active, "aa11");
  ASSERT_TRUE(reg.pending);
  // The phone from the call goes into the pending switch, and the stored entry keeps its own until
  // then. The shop being left is added to the registry as well, since it has an account and a
  // bill.
  EXPECT_EQ(*reg.pending, (PendingSwitch{"B", "913333333333"}));
  ASSERT_EQ(reg.shops.size(), 2u);
  EXPECT_EQ(reg.shops[0].phone, "912222222222");
  EXPECT_EQ(reg.shops[1].uid, "A");
  // A known account must be found by its id, so no new folder is made.
  EXPECT_FALSE(fs::exists(root / "shops"));
}

TEST_F(ThisPcTest, SwitchToANewAccountMakesItsFolderAndThePendingPhoneIsTakenOnce) {
  test::ok_body(h.call("switch_shop", {{"uid", "B"}, {"phone", "912222222222"}}));
  auto reg = registry();
  EXPECT_TRUE(std::regex_match(reg.active, std::regex("[0-9a-f]{12}"))) << reg.active;
  EXPECT_TRUE(fs::is_directory(root / "shops" / reg.active));
  // The shop being left has neither an account nor bills, so the new one is the sole entry.
  ASSERT_EQ(reg.shops.size(), 1u);
  EXPECT_EQ(reg.shops[0], (ShopEntry{.folder = reg.active, .uid = "B", .phone = "912222222222"}));

  EXPECT_EQ(h.call("take_pending_switch", {{"uid", "B"}}).json, R"("912222222222")");
  // Taking the phone clears it from the registry, so a second call finds nothing.
  EXPECT_EQ(h.call("take_pending_switch", {{"uid", "B"}}).json, "null");
  EXPECT_FALSE(registry().pending);
}

TEST_F(ThisPcTest, APendingSwitchForAnotherAccountIsDropped) {
  write_registry(Registry{.pending = PendingSwitch{"B", "912222222222"}});
  // Asking for the wrong account gets nothing and also removes the pending switch, so the account
  // it was meant for finds nothing afterwards.
  EXPECT_EQ(h.call("take_pending_switch", {{"uid", "C"}}).json, "null");
  EXPECT_FALSE(registry().pending);
  EXPECT_EQ(h.call("take_pending_switch", {{"uid", "B"}}).json, "null");
}

}  // namespace
}  // namespace tv
