/*
 * Runs the account, device and staff commands by name against a test database and a fake HTTP
 * service, checking the reply, what was stored and what was sent. AccountTest points the service
 * address at the fake; StaffTest builds on it and links the shop to an account, which the staff
 * sync requires. Tests seed settings or users, call a command, then read back settings, rows,
 * audit entries or the requests the fake recorded. The request counts matter as much as the error
 * texts, since they show whether a refusal came before the network was used.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "account/account.h"
#include "users/users.h"
#include "fakes/account_service.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;
using namespace std::chrono_literals;

// Over the 20 bytes the device and staff commands ask of an idToken; a shorter one is refused
// before a request is made.
const std::string kToken = "token-for-owner-0123456789";  // 26 bytes

// Gives each test a known install id and its own fake service, so recorded requests start at none.
class AccountTest : public test::CommandTest {
 protected:
  void SetUp() override {
    set(setting_key::kInstallId, "0123456789abcdef");
    set(kAccountUrlSetting, fake.url());
  }
  // The clock and the HTTP factory are hooks outside the fixture; left set, they would carry over
  // into the next test.
  void TearDown() override {
    platform::set_test_clock({});
    platform::set_test_http_factory({});
  }
  std::string get(std::string_view k) { return setting_get(t.conn(), k)->value_or("<none>"); }
  // Writes the row directly, past the billing commands, since the link rules tested here depend
  // only on a bill being there.
  void add_bill(int deleted = 0) {
    auto st = Stmt::prepare(t.conn(),
                            "INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, is_deleted) "
                            "VALUES (1, 100, 100, 'CASH', ?1)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind(1, deleted).exec());
  }
  json status() { return test::ok_body(h.call("account_status")); }

  test::FakeAccountService fake;
};

TEST_F(AccountTest, FreshStatusHasOnlyTheInstallId) {
  // Compares the whole text, so the field names, their order and the empty strings for unset
  // values are all fixed here.
  EXPECT_EQ(h.call("account_status").json,
            R"({"uid":"","phone":"","deviceCode":"","deviceStatus":"","installId":"0123456789abcdef"})");
}

TEST_F(AccountTest, LinkKeepsTheUidAsGivenAndRefusesABlankOne) {
  // The last one is the ideographic space, so blank means Unicode white space and not only the
  // ASCII kind.
  for (const char* blank : {"", "   ", "\t\n", "\u3000"})
    EXPECT_EQ(test::error_message(h.call("link_account", {{"uid", blank}, {"phone", "919876543210"}})), "no account") << blank;
  EXPECT_EQ(get(setting_key::kAccountUid), "<none>");

  platform::set_test_clock([] { return int64_t{1700000000000}; });
  auto s = test::ok_body(h.call("link_account", {{"uid", " A "}, {"phone", "919876543210"}}));
  // Trimming only decides whether the uid is blank; the uid itself is stored with its spaces.
  EXPECT_EQ(s["uid"], " A ");
  EXPECT_EQ(s["phone"], "919876543210");
  EXPECT_EQ(get(setting_key::kAccountLinkedAt), "1700000000000");
}

TEST_F(AccountTest, RelinkingTheSameAccountRefreshesOnlyThePhone) {
  platform::set_test_clock([] { return int64_t{1000}; });
  test::ok_body(h.call("link_account", {{"uid", "A"}, {"phone", "911111111111"}}));
  set(setting_key::kDeviceCode, "K12");
  set(setting_key::kDeviceStatus, "active");
  // The clock moves on so that a rewritten link time would show: it has to stay 1000, the time of
  // the first link.
  platform::set_test_clock([] { return int64_t{2000}; });
  auto s = test::ok_body(h.call("link_account", {{"uid", "A"}, {"phone", "912222222222"}}));
  EXPECT_EQ(s["phone"], "912222222222");
  EXPECT_EQ(s["deviceCode"], "K12");
  EXPECT_EQ(s["deviceStatus"], "active");
  EXPECT_EQ(get(setting_key::kAccountLinkedAt), "1000");
}

TEST_F(AccountTest, AnotherAccountIsRefusedOnceBillsExistEvenDeletedOnes) {
  test::ok_body(h.call("link_account", {{"uid", "A"}, {"phone", "911111111111"}}));
  set(setting_key::kDeviceCode, "K12");
  // The deleted bill is the only one, so the refusal below shows that deleted bills count.
  add_bill(/*deleted=*/1);
  auto r = h.call("link_account", {{"uid", "B"}, {"phone", "912222222222"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(test::body(r), (json{{"code", "conflict"},
                                 {"message", "this computer already has another shop's bills; log in with that "
                                             "shop's number"}}));
  // The refusal comes before any write, or is undone: uid, phone and device code are all still
  // those of the first account.
  auto s = status();
  EXPECT_EQ(s["uid"], "A");
  EXPECT_EQ(s["phone"], "911111111111");
  EXPECT_EQ(s["deviceCode"], "K12");
}

TEST_F(AccountTest, ALockedCounterRelinksOnlyTheShopsOwnAccount) {
  test::ok_body(h.call("link_account", {{"uid", "A"}, {"phone", "911111111111"}}));
  // Adding a user while nobody is signed in is what locks the counter for the calls below.
  add_user("Owner", perms_preset_owner(), "1111");
  // Signing in again comes before the lock screen.
  EXPECT_EQ(test::ok_body(h.call("link_account", {{"uid", "A"}, {"phone", "912222222222"}}))["phone"],
            "912222222222");
  EXPECT_EQ(test::error_message(h.call("link_account", {{"uid", "B"}, {"phone", "913333333333"}})),
            "not allowed for you: linking the shop to an account. Ask the owner");
  EXPECT_EQ(status()["uid"], "A");
  // Someone is signed in now and there are no bills, so another account is accepted, even from a
  // cashier.
  act_as(perms_preset_cashier());
  EXPECT_EQ(test::ok_body(h.call("link_account", {{"uid", "B"}, {"phone", "913333333333"}}))["uid"], "B");
}

// The shop has no account yet, so this would be a first link, and the locked counter refuses that
// as well.
TEST_F(AccountTest, ALockedCounterLinksNoUnlinkedShop) {
  add_bill();
  add_user("Owner", perms_preset_owner(), "1111");
  EXPECT_EQ(test::error_message(h.call("link_account", {{"uid", "B"}, {"phone", "913333333333"}})),
            "not allowed for you: linking the shop to an account. Ask the owner");
  EXPECT_EQ(status()["uid"], "");
}

TEST_F(AccountTest, AnotherAccountWithoutBillsDropsTheOldRegistration) {
  platform::set_test_clock([] { return int64_t{1000}; });
  test::ok_body(h.call("link_account", {{"uid", "A"}, {"phone", "911111111111"}}));
  set(setting_key::kDeviceCode, "K12");
  set(setting_key::kDeviceStatus, "active");
  platform::set_test_clock([] { return int64_t{5000}; });
  auto s = test::ok_body(h.call("link_account", {{"uid", "B"}, {"phone", "912222222222"}}));
  EXPECT_EQ(s["uid"], "B");
  // The code and status belonged to the old account's registration, so they are emptied along with
  // the change of uid, and the link time is new.
  EXPECT_EQ(s["deviceCode"], "");
  EXPECT_EQ(s["deviceStatus"], "");
  EXPECT_EQ(get(setting_key::kAccountLinkedAt), "5000");
}

TEST_F(AccountTest, ALinkOrARegistrationIsWholeOrNothing) {
  // The last arguments pick the write that fails: the table, the kind of statement and how many
  // such writes pass first. A link stores several settings, so failing a later one shows whether
  // the earlier ones are undone.
  expect_nothing_kept("link_account", {{"uid", "A"}, {"phone", "911111111111"}}, "settings", "INSERT", 2);
  ASSERT_TRUE(h.call("link_account", {{"uid", "A"}, {"phone", "911111111111"}}).ok);
  set(setting_key::kDeviceCode, "K12");
  set(setting_key::kDeviceStatus, "active");
  // Another account: the registration is dropped, then the new uid written.
  expect_nothing_kept("link_account", {{"uid", "B"}, {"phone", "912222222222"}}, "settings", "UPDATE", 4);
  EXPECT_EQ(get(setting_key::kAccountUid), "A");
  EXPECT_EQ(get(setting_key::kDeviceCode), "K12");

  set(setting_key::kDeviceStatus, "removed");
  // With the status present and the code gone, registering updates one row and inserts the other.
  // Failing the insert must also bring the status back to "removed".
  ASSERT_TRUE(setting_delete(conn(), setting_key::kDeviceCode));
  expect_nothing_kept("register_device", {{"idToken", kToken}}, "settings", "INSERT");
  EXPECT_EQ(get(setting_key::kDeviceStatus), "removed");
}

TEST_F(AccountTest, AnEmptyLinkTakesAnyAccountAndKeepsTheRegistration) {
  set(setting_key::kAccountUid, "");
  set(setting_key::kDeviceCode, "K12");
  add_bill();
  // An empty uid counts as no link. The bill therefore doesn't block account B, and K12 stays
  // because no other account held it.
  auto s = test::ok_body(h.call("link_account", {{"uid", "B"}, {"phone", "912222222222"}}));
  EXPECT_EQ(s["uid"], "B");
  EXPECT_EQ(s["deviceCode"], "K12");
}

TEST_F(AccountTest, RegistrationStoresTheDeviceCode) {
  auto reg = test::ok_body(h.call("register_device", {{"idToken", kToken}}));
  // K11 is the code the fake hands out when no answer has been set for the path.
  EXPECT_EQ(reg, (json{{"status", "active"}, {"deviceCode", "K11"}}));
  EXPECT_EQ(get(setting_key::kDeviceStatus), "active");
  EXPECT_EQ(get(setting_key::kDeviceCode), "K11");

  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/api/devices/register");
  EXPECT_EQ(reqs[0].authorization, "Bearer " + kToken);
  // The platform is sent as "windows" even though this test runs on Linux, and the body is
  // compared as exact text.
  EXPECT_EQ(reqs[0].body, R"({"installId":"0123456789abcdef","platform":"windows"})");
}

TEST_F(AccountTest, RegistrationNeedsATokenAndAnInstallId) {
  // 19 bytes is one too few and 20 is just enough, so these two calls fix the limit from both
  // sides.
  EXPECT_EQ(test::error_message(h.call("register_device", {{"idToken", std::string(19, 't')}})), "not logged in");
  EXPECT_TRUE(fake.requests().empty());
  test::ok_body(h.call("register_device", {{"idToken", std::string(20, 't')}}));
  EXPECT_EQ(fake.requests().size(), 1u);

  set(setting_key::kInstallId, "");
  // The token is good here, so the refusal comes from the empty install id, and the request count
  // stays at 1.
  EXPECT_EQ(test::error_message(h.call("register_device", {{"idToken", kToken}})), "not logged in");
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(AccountTest, CodesOfAnotherFormAreAnsweredButNotStored) {
  // Each breaks the form in one way: a small letter, no digits, seven digits, two letters. What is
  // stored is one capital letter and one to six digits.
  for (const char* code : {"k12", "K", "K1234567", "KK12"}) {
    set(setting_key::kDeviceCode, "A1");
    set(setting_key::kDeviceStatus, "");
    // The unknown field `extra` doesn't make the reply invalid.
    fake.answer("/api/devices/register", 200, json{{"deviceCode", code}, {"extra", 1}}.dump());
    auto reg = test::ok_body(h.call("register_device", {{"idToken", kToken}}));
    EXPECT_EQ(reg["deviceCode"], code);
    // The registration itself has succeeded, so the status turns active even though the old code
    // A1 stays.
    EXPECT_EQ(get(setting_key::kDeviceStatus), "active") << code;
    EXPECT_EQ(get(setting_key::kDeviceCode), "A1") << code;
  }
  // The reply may also be an array with the fields by position. Z123456 has six digits, the most
  // that is stored.
  fake.answer("/api/devices/register", 200, R"(["Z123456"])");
  EXPECT_EQ(test::ok_body(h.call("register_device", {{"idToken", kToken}}))["deviceCode"], "Z123456");
  EXPECT_EQ(get(setting_key::kDeviceCode), "Z123456");
}

TEST_F(AccountTest, RepliesThatAreNotApiOkStoreNothing) {
  // In turn: the field missing, of the wrong type, not JSON, text after the object, the field
  // given twice, and an empty body. All come with status 200, so the body alone decides.
  for (const char* body : {"{}", R"({"deviceCode":12})", "<html>oops</html>", R"({"deviceCode":"K1"} x)",
                           R"({"deviceCode":"K1","deviceCode":"K2"})", ""}) {
    fake.answer("/api/devices/register", 200, body);
    EXPECT_EQ(test::error_message(h.call("register_device", {{"idToken", kToken}})), "unexpected reply from Tavrelon") << body;
  }
  // The status is missing too, so the reply is read in full before anything is stored.
  EXPECT_EQ(get(setting_key::kDeviceStatus), "<none>");
  EXPECT_EQ(get(setting_key::kDeviceCode), "<none>");
}

TEST_F(AccountTest, StatusCodesOfTheService) {
  struct Case { const char* path; int status; const char* command; std::string text; };
  // 401 reads the same for both commands, but 403 has its own text only for a removal; for a
  // registration it is a server error like 404 or 503.
  const Case cases[] = {
      {"/api/devices/register", 503, "register_device", "Tavrelon server error (503), try again later"},
      {"/api/devices/register", 401, "register_device", "login expired, please log in again"},
      {"/api/devices/register", 403, "register_device", "Tavrelon server error (403), try again later"},
      {"/api/devices/register", 404, "register_device", "Tavrelon server error (404), try again later"},
      {"/api/devices/remove", 401, "remove_device", "login expired, please log in again"},
      {"/api/devices/remove", 403, "remove_device", "only the shop owner can remove a device"},
      {"/api/devices/remove", 500, "remove_device", "Tavrelon server error (500), try again later"},
  };
  for (const auto& c : cases) {
    fake.answer(c.path, c.status, R"({"error":"x"})");
    // Both commands get the same arguments; register_device doesn't mind the install id it has no
    // use for.
    EXPECT_EQ(test::error_message(h.call(c.command, {{"idToken", kToken}, {"installId", "feedc0de"}})), c.text)
        << c.command << " " << c.status;
  }
  EXPECT_EQ(get(setting_key::kDeviceStatus), "<none>");
}

// Once the status has arrived the service has answered; a body cut short
// reads as an empty one.
TEST_F(AccountTest, AStatusWithABodyCutShortIsAnAnswer) {
  struct Case { const char* path; int status; const char* command; const char* text; };
  // A null text stands for success. A removal needs only the status, while a registration needs
  // the code from the body, so the same cut reply with 200 succeeds for one and fails for the
  // other.
  const Case cases[] = {
      {"/api/devices/register", 200, "register_device", "unexpected reply from Tavrelon"},
      {"/api/devices/register", 503, "register_device", "Tavrelon server error (503), try again later"},
      {"/api/devices/register", 401, "register_device", "login expired, please log in again"},
      {"/api/devices/remove", 200, "remove_device", nullptr},
      {"/api/devices/remove", 403, "remove_device", "only the shop owner can remove a device"},
  };
  for (const auto& c : cases) {
    fake.answer_cut(c.path, c.status, R"({"deviceCode":"K77"})");
    auto r = h.call(c.command, {{"idToken", kToken}, {"installId", "feedc0de"}});
    if (c.text) EXPECT_EQ(test::error_message(r), c.text) << c.command << " " << c.status;
    else EXPECT_EQ(r.json, "null") << c.command << " " << c.status;
  }
  // K77 was in the body that was cut, and no part of it may be stored.
  EXPECT_EQ(get(setting_key::kDeviceCode), "<none>");
}

TEST_F(AccountTest, RemovalSucceedsWhenTheDeviceIsAlreadyGone) {
  test::ok_body(h.call("register_device", {{"idToken", kToken}}));
  EXPECT_EQ(h.call("remove_device", {{"idToken", kToken}, {"installId", "0123456789abcdef"}}).json, "null");
  // The fake no longer knows the device and answers 404.
  EXPECT_EQ(h.call("remove_device", {{"idToken", kToken}, {"installId", "0123456789abcdef"}}).json, "null");
  auto reqs = fake.requests();
  // One registration and two removals: the second removal did reach the service, and its 404 was
  // taken as done.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].body, R"({"installId":"0123456789abcdef"})");
  // Neither call gets as far as the service: one has an empty install id, the other a token of 5
  // bytes. The count below stays at 3.
  EXPECT_EQ(test::error_message(h.call("remove_device", {{"idToken", kToken}, {"installId", ""}})), "not logged in");
  EXPECT_EQ(test::error_message(h.call("remove_device", {{"idToken", "short"}, {"installId", "x"}})), "not logged in");
  EXPECT_EQ(fake.requests().size(), 3u);
}

TEST_F(AccountTest, NoAnswerAndNoClient) {
  set(kAccountUrlSetting, "http://127.0.0.1:1");
  // Nothing is expected to listen on port 1 of this machine, so the connection is refused and both
  // commands give the offline text.
  const std::string offline = "no internet: the computer could not reach Tavrelon";
  EXPECT_EQ(test::error_message(h.call("register_device", {{"idToken", kToken}})), offline);
  EXPECT_EQ(test::error_message(h.call("remove_device", {{"idToken", kToken}, {"installId", "x"}})), offline);

  // Here the client can't even be made, which reads differently from being offline: "network: "
  // and the factory's own error.
  platform::set_test_http_factory([](std::chrono::milliseconds) -> Result<std::unique_ptr<platform::HttpClient>> {
    return AppError::invalid("out of handles");
  });
  EXPECT_EQ(test::error_message(h.call("register_device", {{"idToken", kToken}})), "network: out of handles");
  EXPECT_EQ(test::error_message(h.call("remove_device", {{"idToken", kToken}, {"installId", "x"}})), "network: out of handles");
}

TEST_F(AccountTest, TheEnvironmentOverridesTheSetting) {
  set(kAccountUrlSetting, "http://127.0.0.1:1");
  Reply reg;
  {
    // The setting points to a dead address, so a request reaching the fake can only come from the
    // environment. The added slash must not be doubled in the path checked below.
    test::FakeEnv env({{kAccountUrlEnv, fake.url() + "/"}});
    reg = h.call("register_device", {{"idToken", kToken}});
  }
  EXPECT_TRUE(reg.ok) << reg.json;
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].path, "/api/devices/register");
  // The variable is gone once its block ends, and the setting counts again.
  EXPECT_EQ(*account_base_url(t.conn()), "http://127.0.0.1:1");
  // An empty setting is treated like a missing one and gives the default address.
  ASSERT_TRUE(setting_set(t.conn(), kAccountUrlSetting, ""));
  EXPECT_EQ(*account_base_url(t.conn()), kAccountUrlDefault);
}

TEST_F(AccountTest, OtherCommandsRunWhileTheServiceIsSlow) {
  // The service answers only when the test lets it, however slow the machine.
  fake.hold();
  // The callback holds `slow` by reference, so the test has to stay in scope until the reply has
  // come.
  std::promise<Reply> slow;
  ASSERT_TRUE(h.dispatcher.dispatch(Call{.name = "register_device", .payload = json{{"idToken", kToken}}},
                                    [&](Reply r) { slow.set_value(std::move(r)); }));
  auto answer = slow.get_future();
  // Waits until the command is in the middle of its request; otherwise the quick call could simply
  // run first and prove nothing. EXPECT goes on after a failure, where ASSERT would return and
  // destroy `slow` too early.
  EXPECT_TRUE(fake.wait_for_requests(1)) << "the registration never reached the service";
  auto quick = h.call("link_account", {{"uid", "A"}, {"phone", "911111111111"}});
  EXPECT_TRUE(quick.ok) << quick.json;
  // A wait of 0 ms only looks: the registration must still be open, which shows that the quick
  // call didn't wait behind it.
  EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout) << "the status waited for the service";
  // Must come before get(), which would otherwise block on a service that is still held.
  fake.release();
  EXPECT_TRUE(answer.get().ok);
  EXPECT_EQ(get(setting_key::kDeviceCode), "K11");
}

TEST_F(AccountTest, DeviceRemovedTurnsOnlyAnActiveRegistration) {
  // A shop that never registered has no active status to turn, so nothing is written, not even an
  // empty value.
  EXPECT_EQ(test::ok_body(h.call("device_removed"))["deviceStatus"], "");
  EXPECT_EQ(get(setting_key::kDeviceStatus), "<none>");
  set(setting_key::kDeviceStatus, "active");
  set(setting_key::kDeviceCode, "K12");
  auto s = test::ok_body(h.call("device_removed"));
  EXPECT_EQ(s["deviceStatus"], "removed");
  // The code outlives the removal; only the status changes, and a second call changes nothing
  // more.
  EXPECT_EQ(s["deviceCode"], "K12");
  EXPECT_EQ(test::ok_body(h.call("device_removed"))["deviceStatus"], "removed");
}

TEST_F(AccountTest, DeviceInfoNamesThisPc) {
  char host[256] = {};
  // One byte less than the buffer, so the zero at its end is kept even for a name that fills it.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  // A Windows variable of that name means nothing here.
  test::FakeEnv env({{"COMPUTERNAME", "COUNTER-1"}});
  auto d = test::ok_body(h.call("device_info"));
  EXPECT_EQ(d["model"], std::string(host));
  // The version is written out, so this line has to change together with the program's version.
  EXPECT_EQ(d["appVersion"], "0.1.5");
  // rfind from position 0 can match only at the start, so this asks whether the text begins with
  // "linux ".
  EXPECT_EQ(d["osVersion"].get<std::string>().rfind("linux ", 0), 0u);
}

TEST(Utf8Lossy, ReplacesWhatIsNotUtf8) {
  EXPECT_EQ(platform::utf8_lossy("ok ₹ é"), "ok ₹ é");
  // The literals are split because "\xffb" would be read as one longer hex escape. In the cases
  // here each bad byte becomes its own U+FFFD: two for the overlong form, three for the surrogate,
  // two for the cut character.
  EXPECT_EQ(platform::utf8_lossy("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(platform::utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(platform::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(platform::utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}


// ---- staff members --------------------------------------------------------

class StaffTest : public AccountTest {
 protected:
  void SetUp() override {
    // The base has to run too: it puts in the install id and the fake's address.
    AccountTest::SetUp();
    set(setting_key::kAccountUid, "owner-uid");
  }
  // Signs in an existing user by PIN through the session the commands check, whereas
  // owner_logged_in brings in an owner of its own.
  void log_in(int64_t id, const std::string& pin) { ASSERT_TRUE(verify_pin(*session, t.conn(), id, pin)); }
  int64_t owner_logged_in() { return act_as(perms_preset_owner()); }
  // The name carries spaces on purpose, so tests can see that it is trimmed before it is sent and
  // stored.
  static json user_json(const std::string& phone, const std::string& role = "cashier") {
    Perms p = role == "manager" ? perms_preset_manager() : perms_preset_cashier();
    return json{{"name", " Sunita "}, {"perms", json::parse(perms_to_text(p))}, {"isActive", true}, {"staffPhone", phone}};
  }
  Reply save(json form) { return h.call("staff_save", {{"idToken", kToken}, {"form", std::move(form)}}); }
  // Reads the table itself, so deactivated users show up too. After owner_logged_in row 0 is the
  // owner, and staff added later start at row 1.
  json staff_rows() {
    json rows = json::array();
    auto st = Stmt::prepare(t.conn(), "SELECT id, name, role, is_active, staff_phone FROM counter_users ORDER BY id");
    while (*st->step())
      rows.push_back({st->col_int(0), st->col_text(1), st->col_text(2), st->col_int(3), st->col_text(4)});
    return rows;
  }
  // Oldest first and only the `user.staff` actions, so entries of other kinds don't disturb the
  // counts.
  std::vector<std::string> audit_actions() {
    std::vector<std::string> out;
    auto st = Stmt::prepare(t.conn(), "SELECT action FROM audit_log WHERE action LIKE 'user.staff%' ORDER BY id");
    while (*st->step()) out.push_back(st->col_text(0));
    return out;
  }
};

TEST_F(StaffTest, ABlankNumberIsRefusedBeforeAnythingElse) {
  set(kAccountUrlSetting, "http://127.0.0.1:1");
  // With a dead address, a request would end in "staff:network", so this error shows that the
  // number is checked first.
  EXPECT_EQ(test::error_message(save({{"user", user_json("  ")}})), "staff:bad_phone");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(StaffTest, OnlyTheOwnerManagesStaff) {
  add_user("Ramesh", perms_preset_owner(), "1111");
  int64_t manager = add_user("Vijay", perms_preset_manager(), "2222");
  const std::string refusal = "not allowed for you: staff. Ask the owner";
  EXPECT_EQ(test::error_message(save({{"user", user_json("+919812345678")}})), refusal);  // locked counter
  log_in(manager, "2222");
  // A manager is refused just like a locked counter: managing staff takes the owner, not merely
  // someone signed in.
  EXPECT_EQ(test::error_message(save({{"user", user_json("+919812345678")}})), refusal);
  EXPECT_EQ(test::error_message(h.call("staff_remove", {{"idToken", kToken}, {"phone", "+919812345678"}})), refusal);
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(StaffTest, WithoutCounterUsersAPinWaitsForTheOwner) {
  // A PIN would create a counter user, and the owner's has to exist first. The refusal comes
  // before the request, so the service doesn't learn of a member this computer then rejects.
  EXPECT_EQ(test::error_message(save({{"user", user_json("+919812345678")}, {"pin", "4321"}})),
            "set the owner's PIN first");
  EXPECT_TRUE(fake.requests().empty());
  // Without a PIN the member goes to the service alone, and no counter user is made.
  EXPECT_EQ(save({{"user", user_json("+919812345678")}}).json, "null");
  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(staff_rows(), json::array());
}

TEST_F(StaffTest, SavingSendsTheUpsertAndMirrorsAUserWithAPin) {
  owner_logged_in();
  EXPECT_EQ(save({{"user", user_json(" +919812345678 ")}}).json, "null");
  // The one row is the owner: this save had no PIN, so it reached only the service.
  EXPECT_EQ(staff_rows().size(), 1u);
  auto saved = test::ok_body(save({{"user", user_json(" +919812345678 ")}, {"pin", "4321"}, {"password", ""}}));
  EXPECT_EQ(saved["staffPhone"], "+919812345678");
  EXPECT_EQ(saved["name"], "Sunita");
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/api/staff/upsert");
  EXPECT_EQ(reqs[0].authorization, "Bearer " + kToken);
  // Compared as text, so the order of the keys and the decimal in 5.0 count. The name and the
  // phone go out trimmed.
  EXPECT_EQ(reqs[0].body,
            R"({"name":"Sunita","perms":{"cost":false,"editMin":10,"edits":"own_recent","inventory":false,)"
            R"("maxDisc":5.0,"modes":["CASH","UPI"],"reports":false,"role":"cashier","udhaar":false},)"
            R"("phone":"+919812345678"})");
  // An empty password that was given is passed on as empty, while the first request, which gave
  // none, has no such key.
  EXPECT_EQ(json::parse(reqs[1].body)["password"], "");
  // Saving again finds the same user by its number.
  auto again = test::ok_body(save({{"user", user_json("+919812345678", "manager")}}));
  EXPECT_EQ(again["id"], saved["id"]);
  EXPECT_EQ(again["perms"]["role"], "manager");
}

TEST_F(StaffTest, TheCloudRightsObject) {
  Perms p = perms_preset_manager();
  p.edits = "own";
  p.edit_min = 30;
  p.returns = true;
  p.max_disc = 12.5;
  // editMin goes out as 0 although edit_min is 30, because the minutes matter only for
  // "own_recent", as the next check shows.
  EXPECT_EQ(staff_request_body(p).dump(),
            R"({"cost":false,"editMin":0,"edits":"own","inventory":true,"maxDisc":12.5,"modes":["CASH","UPI","UDHAAR"],)"
            R"("reports":true,"role":"manager","udhaar":true})");
  p.edits = "own_recent";
  EXPECT_EQ(staff_request_body(p)["editMin"], 30);
  // The service gets "cashier" for an owner, so a staff entry can't carry the owner's role.
  p.role = "owner";
  p.max_disc = 100;
  auto owner = staff_request_body(p);
  EXPECT_EQ(owner["role"], "cashier");
  // A whole number keeps its decimal, so the service sees the same kind of number for 100 as for
  // 12.5.
  EXPECT_EQ(owner["maxDisc"].dump(), "100.0");
  // The right to take returns stays on this computer; the sync test below relies on the same
  // split.
  EXPECT_FALSE(owner.contains("returns"));
}

TEST_F(StaffTest, AnswersOfTheService) {
  owner_logged_in();
  EXPECT_EQ(test::error_message(h.call("staff_save", {{"idToken", std::string(19, 't')},
                                                      {"form", {{"user", user_json("+919812345678")}}}})),
            "staff:login");
  EXPECT_TRUE(fake.requests().empty());
  struct Case { int status; const char* body; const char* want; };
  // A null `want` means success. With 200 the body isn't looked at, and 401 means login whatever
  // the body says. Other statuses pass on the service's own error word, or the status number when
  // that word is empty or can't be read.
  const Case cases[] = {
      {200, "<html>fine</html>", nullptr},
      {401, R"({"error":"bad_phone"})", "staff:login"},
      {409, R"({"error":"bad_phone"})", "staff:bad_phone"},
      {500, "<html>oops</html>", "staff:http_500"},
      {403, R"({"error":""})", "staff:http_403"},
      {502, "", "staff:http_502"},
  };
  for (const auto& c : cases) {
    fake.answer("/api/staff/upsert", c.status, c.body);
    auto r = save({{"user", user_json("+919812345678")}});
    if (c.want) EXPECT_EQ(test::error_message(r), c.want) << c.status;
    else EXPECT_TRUE(r.ok) << r.json;
  }
  fake.answer_cut("/api/staff/upsert", 200, "{}");
  EXPECT_TRUE(save({{"user", user_json("+919812345678")}}).ok);
  // The same reply gave "staff:bad_phone" when whole; cut short, its error word is lost and only
  // the status is left.
  fake.answer_cut("/api/staff/upsert", 409, R"({"error":"bad_phone"})");
  EXPECT_EQ(test::error_message(save({{"user", user_json("+919812345678")}})), "staff:http_409");
  set(kAccountUrlSetting, "http://127.0.0.1:1");
  EXPECT_EQ(test::error_message(save({{"user", user_json("+919812345678")}})), "staff:network");
}

TEST_F(StaffTest, RemovingAGoneNumberStillDeactivatesTheUser) {
  owner_logged_in();
  int64_t staff = add_user("Sunita", perms_preset_cashier(), "4321", "+919812345678");
  // Both statuses with `not_found` mean that the service no longer has the number, so the removal
  // goes on here.
  for (int status : {404, 409}) {
    fake.answer("/api/staff/remove", status, R"({"error":"not_found"})");
    EXPECT_EQ(h.call("staff_remove", {{"idToken", kToken}, {"phone", "+919812345678"}}).json, "null") << status;
  }
  EXPECT_EQ(staff_rows()[1], json::array({staff, "Sunita", "cashier", 0, "+919812345678"}));
  // An inactive user is deactivated and logged again.
  EXPECT_EQ(audit_actions(), (std::vector<std::string>{"user.staff_removed", "user.staff_removed"}));
  EXPECT_EQ(fake.requests().back().body, R"({"phone":"+919812345678"})");

  // No counter user has this number: the call still succeeds, and with nobody to deactivate it
  // logs nothing.
  EXPECT_EQ(h.call("staff_remove", {{"idToken", kToken}, {"phone", "+910000000000"}}).json, "null");
  EXPECT_EQ(audit_actions().size(), 2u);
  // The same 409 with another error word is a real failure, so the word decides and not the status
  // alone.
  fake.answer("/api/staff/remove", 409, R"({"error":"busy"})");
  EXPECT_EQ(test::error_message(h.call("staff_remove", {{"idToken", kToken}, {"phone", "+919812345678"}})), "staff:busy");
  EXPECT_EQ(audit_actions().size(), 2u);
}

TEST_F(StaffTest, SyncFollowsTheCloudList) {
  owner_logged_in();
  Perms cashier = perms_preset_cashier();
  // Set here and cleared in the cloud's rights below, so the end of the test can tell which of the
  // two was kept.
  cashier.returns = true;
  int64_t a = add_user("Sunita", cashier, "4321", "+911111111111");
  int64_t b = add_user("Vijay", perms_preset_cashier(), "5432", "+912222222222");
  // Has no staff phone, so the cloud list must never touch this user.
  add_user("Counter two", perms_preset_cashier(), "6543");
  json manager_rights = json::parse(perms_to_text(perms_preset_manager()));
  manager_rights["returns"] = false;
  // The first number comes twice, removed and then invited, and the live entry has to win. The
  // blank name must not replace the stored one, and the fourth number has no user here.
  json list = json::array({
      {{"phone", "+911111111111"}, {"name", "   "}, {"status", "removed"}, {"perms", nullptr}},
      {{"phone", "+911111111111"}, {"name", "   "}, {"status", "invited"}, {"perms", manager_rights}},
      {{"phone", "+912222222222"}, {"name", "Vijay"}, {"status", "removed"}, {"perms", manager_rights}},
      {{"phone", "+913333333333"}, {"name", "Nobody here"}, {"status", "active"}, {"perms", manager_rights}},
  });
  EXPECT_EQ(h.call("staff_sync", {{"staff", list}}).json, "true");
  auto rows = staff_rows();
  // Still active, still named Sunita, and now with the manager's rights from the list.
  EXPECT_EQ(rows[1], json::array({a, "Sunita", "manager", 1, "+911111111111"}));
  EXPECT_EQ(rows[2], json::array({b, "Vijay", "cashier", 0, "+912222222222"}));
  EXPECT_EQ(rows[3][3], 1);
  // The owner and the three added above: the sync changes existing users and creates none, since
  // the list brings no PIN.
  EXPECT_EQ(rows.size(), 4u);
  auto users = *counter_users_list(t.conn());
  auto sunita = std::find_if(users.begin(), users.end(), [](const CounterUser& u) { return u.name == "Sunita"; });
  // The list said false, so the returns right is the local one, carried over while the other
  // rights were replaced.
  EXPECT_TRUE(sunita->perms.returns);
  EXPECT_EQ(audit_actions(), (std::vector<std::string>{"user.staff_synced", "user.staff_removed"}));

  // The answer tells whether anything changed; the same list again changes nothing and adds no
  // audit entry.
  EXPECT_EQ(h.call("staff_sync", {{"staff", list}}).json, "false");
  EXPECT_EQ(audit_actions().size(), 2u);

  // Being absent from the list counts as being removed, so an empty list deactivates each user who
  // has a staff phone.
  EXPECT_EQ(h.call("staff_sync", {{"staff", json::array()}}).json, "true");
  EXPECT_EQ(staff_rows()[1][3], 0);
  EXPECT_EQ(staff_rows()[3][3], 1);  // a user of this PC only
  EXPECT_EQ(h.call("staff_sync", {{"staff", json::array()}}).json, "false");
}

TEST_F(StaffTest, EachStaffChangeIsWholeOrNothing) {
  owner_logged_in();
  // The audit entry is the write that fails, so the new user has to vanish with it. The service
  // has been told by then; only the local part is undone.
  expect_nothing_kept("staff_save", {{"idToken", kToken}, {"form", {{"user", user_json("+919812345678")}, {"pin", "4321"}}}},
                      "audit_log");
  int64_t a = add_user("Sunita", perms_preset_cashier(), "4321", "+911111111111");
  add_user("Vijay", perms_preset_cashier(), "5432", "+912222222222");
  expect_nothing_kept("staff_remove", {{"idToken", kToken}, {"phone", "+911111111111"}}, "audit_log");
  // Both users leave the list: the second one's audit row fails.
  expect_nothing_kept("staff_sync", {{"staff", json::array()}}, "audit_log", "INSERT", 1);
  // Row 1 is Sunita, so the failed save above left no row before hers, and the failed removal and
  // sync left her active.
  EXPECT_EQ(staff_rows()[1], json::array({a, "Sunita", "cashier", 1, "+911111111111"}));
}

// The cloud download syncs whoever is at the counter, or nobody; only the
// shop's link to the account counts.
TEST_F(StaffTest, SyncNeedsTheLinkedAccountNotACounterRight) {
  add_user("Ramesh", perms_preset_owner(), "1111");
  add_user("Sunita", perms_preset_cashier(), "4321", "+911111111111");
  // This call deactivates Sunita, so the next one, made as a cashier, finds nothing left to
  // change; its "false" is an answer, not a refusal.
  EXPECT_EQ(h.call("staff_sync", {{"staff", json::array()}}).json, "true");  // locked counter
  act_as(perms_preset_cashier());
  EXPECT_EQ(h.call("staff_sync", {{"staff", json::array()}}).json, "false");
  set(setting_key::kDeviceStatus, "removed");
  // The uid is still set here, and in the last check the status is active, so each of the two
  // conditions is seen to refuse on its own.
  EXPECT_EQ(test::error_message(h.call("staff_sync", {{"staff", json::array()}})), "staff:login");
  set(setting_key::kDeviceStatus, "active");
  set(setting_key::kAccountUid, "");
  EXPECT_EQ(test::error_message(h.call("staff_sync", {{"staff", json::array()}})), "staff:login");
}

TEST_F(StaffTest, BadListsDoNotRun) {
  // `perms` may be null, as in the sync test above, but it may not be left out. The list is
  // refused while the arguments are read, before the command runs.
  auto r = h.call("staff_sync", {{"staff", json::array({{{"phone", "+91"}, {"name", "x"}, {"status", ""}}})}});
  EXPECT_EQ(test::body(r), json("invalid args `staff` for command `staff_sync`: missing field `perms`"));
}

}  // namespace
}  // namespace tv
