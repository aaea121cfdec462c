/*
 * Exercises counter users end to end: the rights presets and their clean-up, PIN hashing, the
 * commands that save, unlock and lock, and the checks that stop a bill or a command. Plain tests
 * call the functions directly. Fixture tests send commands through the harness, then read the
 * reply, the database and the in-memory session to see that all three agree. Database and session
 * last for one test, so steps build on each other: the first user saved becomes the owner and is
 * logged in, and later saves depend on that login. Tests of the wrong-PIN wait replace the clock,
 * so nothing sleeps.
 */
#include <gtest/gtest.h>

#include "db/audit.h"
#include "db/mod.h"
#include "ipc/args_catalog.h"
#include "users/users.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

// Moves only when a test says so.
struct FakeClock {
  // The lambda captures this, so the object must stay at one address while it is installed; the
  // atomic member already rules out copies. The destructor uninstalls the lambda before ms goes
  // away.
  FakeClock() { platform::set_test_clock([this] { return ms.load(); }); }
  ~FakeClock() { platform::set_test_clock({}); }
  void advance(int64_t d) { ms += d; }
  std::atomic<int64_t> ms = 1'700'000'000'000;
};

// Goes through CounterUser and its own writer, so the form uses the same field names as the
// replies. The dump and parse turn the ordered JSON into the plain json type that the helpers
// take. An id of nullopt asks for a new user.
json user_json(std::optional<int64_t> id, const std::string& name, const Perms& p, bool active = true,
               const std::string& phone = "") {
  CounterUser u{.id = id, .name = name, .perms = p, .is_active = active, .staff_phone = phone};
  return json::parse(ipc::ojson(u).dump());
}

// A missing pin and an empty one are different inputs. With nullopt the key is left out, which
// keeps the PIN of an existing user and gives "set a PIN" for a new one; "" is sent and fails the
// digit rule.
json form(json user, std::optional<std::string> pin) {
  json f{{"user", std::move(user)}};
  if (pin) f["pin"] = *pin;
  return f;
}

class UsersTest : public test::CommandTest {
 protected:
  Reply save(json f) { return h.call("save_user", {{"form", std::move(f)}}); }

  // Saves through the command and answers the new id.
  int64_t add(const std::string& name, const Perms& p, const std::string& pin, const std::string& phone = "") {
    auto r = save(form(user_json(std::nullopt, name, p, true, phone), pin));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    // A reply object without an id gives 0.
    EXPECT_TRUE(r.ok) << r.json;
    return test::body(r).value("id", int64_t(0));
  }

  Reply unlock(int64_t id, const std::string& pin) { return h.call("unlock_counter", {{"id", id}, {"pin", pin}}); }

  std::string message(const Reply& r) {
    EXPECT_FALSE(r.ok) << r.json;
    // Errors come in two shapes: an object with code and message, or a bare string when an
    // argument cannot be read. value() throws on anything but an object, so the second shape is
    // dumped and shows up in the failed comparison.
    auto b = test::body(r);
    return b.is_object() ? b.value("message", "") : b.dump();
  }

  // An owner (PIN 1111), logged in, and a cashier (PIN 2222).
  void owner_and_cashier() {
    // The order matters. The first save creates the owner and logs it in, and that login is what
    // allows the second save. Afterwards the owner is still the one logged in.
    owner = add("Asha", perms_preset_owner(), "1111");
    cashier = add("Ravi", perms_preset_cashier(), "2222");
  }

  int64_t owner = 0, cashier = 0;
};

TEST(PermsTest, PresetsAndTheirJson) {
  // The text comes from ordered JSON, so the order of the keys is checked along with their values.
  EXPECT_EQ(ipc::ojson(perms_preset_owner()).dump(),
            R"({"role":"owner","modes":["CASH","UPI","UDHAAR"],"maxDisc":100.0,"returns":true,"reports":true,)"
            R"("cost":true,"inventory":true,"udhaar":true,"edits":"all","editMin":10})");
  Perms manager = perms_preset_owner();
  manager.role = "manager";
  manager.max_disc = 20;
  manager.cost = false;
  EXPECT_EQ(perms_preset_manager(), manager);
  EXPECT_EQ(ipc::ojson(perms_preset_cashier()).dump(),
            R"({"role":"cashier","modes":["CASH","UPI"],"maxDisc":5.0,"returns":false,"reports":false,)"
            R"("cost":false,"inventory":false,"udhaar":false,"edits":"own_recent","editMin":10})");
  // The locked rights also carry the role "cashier", so the role alone does not tell a locked
  // counter from a cashier at work; the empty modes and "none" do.
  EXPECT_EQ(ipc::ojson(perms_locked()).dump(),
            R"({"role":"cashier","modes":[],"maxDisc":0.0,"returns":false,"reports":false,)"
            R"("cost":false,"inventory":false,"udhaar":false,"edits":"none","editMin":10})");
  EXPECT_EQ(perms_default_edits(), "own_recent");
}

TEST(PermsTest, Normalise) {
  // Each case changes one thing in the manager preset, so a difference in the result points to one
  // rule.
  auto with = [](auto change) {
    Perms p = perms_preset_manager();
    change(p);
    return perms_normalise(p);
  };
  using V = std::vector<std::string>;
  // Only neighbouring repeats go: UPI, UPI, CASH, UPI becomes UPI, CASH, UPI, and the last UPI
  // stays because CASH stands between.
  EXPECT_EQ(with([](Perms& p) { p.modes = {"UPI", "UPI", "CASH", "UPI"}; }).modes, (V{"UPI", "CASH", "UPI"}));
  // Modes match by exact case, and CARD and CREDIT_NOTE are not kept in the list. The payment
  // check further down treats those two by rules of their own.
  EXPECT_EQ(with([](Perms& p) { p.modes = {"cash", "CARD", "CREDIT_NOTE"}; }).modes, V{});
  EXPECT_EQ(with([](Perms& p) { p.modes = {"UDHAAR", "CASH", "UDHAAR"}; p.udhaar = false; }).modes, V{"CASH"});
  // Dropping a repeat works on the entries kept, before UDHAAR goes.
  EXPECT_EQ(with([](Perms& p) { p.modes = {"CASH", "UDHAAR", "CASH"}; p.udhaar = false; }).modes,
            (V{"CASH", "CASH"}));
  // The edit window is held within 1 to 1440, so zero and negative values end at 1 and 5000 ends
  // at 1440.
  EXPECT_EQ(with([](Perms& p) { p.edit_min = 0; }).edit_min, 1);
  EXPECT_EQ(with([](Perms& p) { p.edit_min = -7; }).edit_min, 1);
  EXPECT_EQ(with([](Perms& p) { p.edit_min = 5000; }).edit_min, 1440);
  EXPECT_EQ(with([](Perms& p) { p.max_disc = 150; }).max_disc, 100);
  EXPECT_EQ(with([](Perms& p) { p.max_disc = -3; }).max_disc, 0);
  // Comparisons with NaN are false, so a plain clamp would let it through; it has to end as 0, the
  // strictest limit.
  EXPECT_EQ(with([](Perms& p) { p.max_disc = std::nan(""); }).max_disc, 0);
  // A word that is not known exactly, capitals included, falls back to the least right.
  EXPECT_EQ(with([](Perms& p) { p.edits = "ALL"; }).edits, "none");
  EXPECT_EQ(with([](Perms& p) { p.edits = "own"; }).edits, "own");
  // "owner" cannot be gained through a rights value: it becomes "cashier", as does a misspelt
  // role, while "manager" passes unchanged.
  EXPECT_EQ(with([](Perms& p) { p.role = "owner"; }).role, "cashier");
  EXPECT_EQ(with([](Perms& p) { p.role = "Manager"; }).role, "cashier");
  EXPECT_EQ(with([](Perms&) {}).role, "manager");
}

TEST(PermsTest, FromCloud) {
  // Values of the wrong type are dropped one by one without rejecting the rest: the 5 leaves
  // modes, and "yes" and 1 do not count as true. The text has no returns key, yet returns is
  // expected to be true, with true passed as the second argument.
  Perms p = perms_from_cloud(json::parse(R"({"role":"manager","modes":["CASH",5,"UDHAAR"],"maxDisc":12.5,
      "reports":true,"cost":"yes","inventory":1,"udhaar":true,"edits":"own","editMin":30})"),
                             true);
  EXPECT_EQ(p.role, "manager");
  EXPECT_EQ(p.modes, (std::vector<std::string>{"CASH", "UDHAAR"}));
  EXPECT_EQ(p.max_disc, 12.5);
  EXPECT_TRUE(p.returns && p.reports && p.udhaar);
  EXPECT_FALSE(p.cost || p.inventory);
  EXPECT_EQ(p.edits, "own");
  EXPECT_EQ(p.edit_min, 30);

  // A null value is accepted and gives a cashier with no modes and no edits, not an error.
  Perms none = perms_from_cloud(json(nullptr), false);
  EXPECT_EQ(none.role, "cashier");
  EXPECT_TRUE(none.modes.empty());
  EXPECT_EQ(none.edits, "none");
  EXPECT_EQ(none.edit_min, 10);
  // A fraction or a negative number counts as no value and gives the default 10. This differs from
  // perms_normalise, which would turn -4 into 1.
  EXPECT_EQ(perms_from_cloud(json{{"editMin", 2.5}}, false).edit_min, 10);
  EXPECT_EQ(perms_from_cloud(json{{"editMin", -4}}, false).edit_min, 10);
  EXPECT_EQ(perms_from_cloud(json{{"maxDisc", 300}, {"role", "owner"}}, false).max_disc, 100);
  EXPECT_EQ(perms_from_cloud(json{{"role", "owner"}}, false).role, "cashier");
}

TEST(PinHashTest, MatchesAnIndependentComputation) {
  // Computed with another SHA-256 implementation: sha256(salt + ":" + pin),
  // then 20,000 rounds over the raw 32-byte digest.
  EXPECT_EQ(pin_hash("00112233445566778899aabbccddeeff", "0427"),
            "09fbe619ee790ced4c25ac78d6f3d0d0ec93a93b71a9e9987ffbf99dadb874b6");
  EXPECT_EQ(pin_hash("ffeeddccbbaa99887766554433221100", "123456"),
            "b1fb72244de9f7b18cb91a75ad65666597616a0c8f765754c7b15c79f1acf748");
  EXPECT_EQ(pin_hash("", "123456"), "c605be55dd4ae6afc6909eca5a20adb01797deaeee106a598a6fba6c90fbfa45");
}

TEST_F(UsersTest, StoredRightsAreReadStrictlyAndCleaned) {
  // role goes into the row's role column and text into perms_json; want is what reading the row
  // must give.
  struct Case {
    const char* role;
    std::string text;
    Perms want;
  };
  // Named for the eight keys in its text. edits and editMin are absent there and take their
  // defaults, "own_recent" and 10.
  Perms eight = perms_preset_cashier();
  eight.edits = "own_recent";
  Perms manager_text = perms_preset_manager();
  // One fault rejects the whole text and gives the locked rights: a missing key, 10.0 where a
  // whole number belongs, a second value after the object, or a repeated key even when both values
  // agree. Unknown keys and white space around the object are accepted. For rows that are not the
  // owner's, the role comes from the text and not from the column. An owner row ignores its text
  // entirely, so even locked rights stored there give the full preset.
  const Case cases[] = {
      {"cashier", "{}", perms_locked()},
      {"cashier", "not json", perms_locked()},
      {"cashier", R"({"role":"cashier","modes":["CASH","UPI"],"maxDisc":5,"returns":false,"reports":false,
         "cost":false,"inventory":false,"udhaar":false})",
       eight},
      {"cashier", R"({"role":"cashier","modes":[],"maxDisc":5,"returns":false,"reports":false,"cost":false,
         "inventory":false,"udhaar":false,"editMin":10.0})",
       perms_locked()},
      {"cashier", R"({"role":"cashier","modes":[],"maxDisc":5,"returns":false,"reports":false,"cost":false,
         "inventory":false,"udhaar":false} {})",
       perms_locked()},
      {"manager", R"({"role":"owner","modes":["CASH","UPI","UDHAAR"],"maxDisc":100,"returns":true,"reports":true,
         "cost":true,"inventory":true,"udhaar":true,"edits":"all","editMin":10})",
       [] {
         // The text claims "owner" in a row that is not the owner's: the role drops to "cashier",
         // but the other rights in the text stay.
         Perms p = perms_preset_owner();
         p.role = "cashier";
         return p;
       }()},
      {"cashier", perms_to_text(manager_text), manager_text},
      {"cashier", R"({"role":"manager","role":"manager","modes":[],"maxDisc":5,"returns":false,"reports":false,
         "cost":false,"inventory":false,"udhaar":false})",
       perms_locked()},
      {"cashier", " \n" + perms_to_text(manager_text).insert(1, R"("later":{"a":[1,{"b":null}]},)") + " \r\n",
       manager_text},
      {"owner", "", perms_preset_owner()},
      {"owner", perms_to_text(perms_locked()), perms_preset_owner()},
  };
  for (const auto& c : cases) {
    // Written with plain SQL, because the save command cleans rights first and would not store
    // most of these texts. Each row is deleted after its check, so front() is the row of the
    // current case.
    auto ins = Stmt::prepare(t.conn(),
                             "INSERT INTO counter_users (name, role, pin_hash, pin_salt, perms_json, created_at) "
                             "VALUES ('x', ?1, '', '', ?2, 0)");
    ins->bind(1, c.role).bind(2, c.text);
    ASSERT_TRUE(ins->exec());
    auto rows = counter_users_list(t.conn());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().perms, c.want) << c.role << " " << c.text;
    ASSERT_TRUE(exec_batch(t.conn(), "DELETE FROM counter_users"));
  }
}

TEST_F(UsersTest, FirstUserBecomesTheLoggedInOwner) {
  // The form asks for an inactive cashier with an untidy name. The first user is stored as an
  // active owner regardless, and runs of white space in the name shrink to one space.
  auto r = save(form(user_json(std::nullopt, "  Asha \t  Devi ", perms_preset_cashier(), false, ""), "0427"));
  ASSERT_TRUE(r.ok) << r.json;
  auto u = test::body(r);
  EXPECT_EQ(u["name"], "Asha Devi");
  EXPECT_EQ(u["perms"]["role"], "owner");
  EXPECT_EQ(u["isActive"], true);
  int64_t id = u["id"];
  EXPECT_EQ(count("SELECT COUNT(*) FROM counter_users WHERE role = 'owner' AND length(pin_hash) = 64 AND "
                  "length(pin_salt) = 32"),
            1);

  // No unlock was sent: the save itself logged the owner in and wrote the user.unlock row that is
  // counted below.
  auto info = test::body(h.call("session_info"));
  EXPECT_EQ(info["usersEnabled"], true);
  EXPECT_EQ(info["locked"], false);
  EXPECT_EQ(info["user"]["id"], id);
  EXPECT_EQ(info["perms"]["role"], "owner");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'user.unlock' AND entity_id = " + std::to_string(id)),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'user.save' AND detail_json = "
                  "'{\"name\":\"Asha Devi\",\"pin_changed\":true}'"),
            1);

  // The owner can log in with the PIN chosen, leading zero kept.
  ASSERT_TRUE(h.call("lock_counter").ok);
  EXPECT_EQ(test::body(h.call("session_info"))["locked"], true);
  EXPECT_TRUE(unlock(id, "0427").ok);
  // "427" is not refused for its length here; it is compared and counted as a wrong PIN. The digit
  // rule belongs to saving.
  EXPECT_EQ(message(unlock(id, "427")), "wrong PIN");
}

TEST_F(UsersTest, SaveChecksTheForm) {
  struct Case {
    json form;
    std::string message;
  };
  // These run on an empty table. U+3000 is white space, so that name is blank. Digits must be
  // ASCII, so the Arabic-Indic ones fail. A staff number is refused until an owner exists, and an
  // id that matches no row is "not found" and does not create one.
  const Case before_owner[] = {
      {form(user_json(std::nullopt, " \t\u3000", perms_preset_owner()), "1234"), "name is required"},
      {form(user_json(std::nullopt, "A", perms_preset_owner()), "12a4"), "PIN must be 4 to 6 digits"},
      {form(user_json(std::nullopt, "A", perms_preset_owner()), "123"), "PIN must be 4 to 6 digits"},
      {form(user_json(std::nullopt, "A", perms_preset_owner()), "1234567"), "PIN must be 4 to 6 digits"},
      {form(user_json(std::nullopt, "A", perms_preset_owner()), ""), "PIN must be 4 to 6 digits"},
      {form(user_json(std::nullopt, "A", perms_preset_owner()), "١٢٣٤"), "PIN must be 4 to 6 digits"},
      {form(user_json(std::nullopt, "A", perms_preset_owner()), std::nullopt), "set a PIN"},
      {form(user_json(std::nullopt, "A", perms_preset_owner(), true, "+919800000001"), "1234"),
       "set the owner's PIN first"},
      {form(user_json(7, "A", perms_preset_owner()), "1234"), "not found"},
  };
  for (const auto& c : before_owner) EXPECT_EQ(message(save(c.form)), c.message) << c.form.dump();
  EXPECT_EQ(count("SELECT COUNT(*) FROM counter_users"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);

  owner_and_cashier();
  // The spaces around the number are trimmed before storing; otherwise the next save, which sends
  // it bare, would not be caught as a duplicate.
  int64_t staff = add("Meena", perms_preset_cashier(), "333333", " +919800000001 ");
  EXPECT_EQ(message(save(form(user_json(std::nullopt, "B", perms_preset_cashier(), true, "+919800000001"), "4444"))),
            "this staff member already has a PIN on this PC");
  // Saving a user again with its own number is no duplicate, so the check has to leave out the row
  // being saved.
  auto again = save(form(user_json(staff, "Meena", perms_preset_cashier(), true, "+919800000001"), std::nullopt));
  EXPECT_TRUE(again.ok) << again.json;
  EXPECT_EQ(test::body(again)["staffPhone"], "+919800000001");

  // A staff number follows the rule of every other international number.
  const std::string before = test::fingerprint(t.conn());
  // The bad forms are a lone plus, seven digits without a plus, a zero right after the plus,
  // spaces inside, sixteen digits and a million digits. substr keeps the failure output short for
  // the last one.
  for (const std::string& phone : {std::string("+"), std::string("1234567"), std::string("+0919800000001"),
                                   std::string("+91 98000 00001"), std::string("9198000000011234"),
                                   std::string(1'000'000, '9')})
    EXPECT_EQ(message(save(form(user_json(staff, "Meena", perms_preset_cashier(), true, phone), std::nullopt))),
              "staff:bad_phone")
        << phone.substr(0, 20);
  EXPECT_EQ(test::fingerprint(t.conn()), before);
}

TEST_F(UsersTest, WhatASaveStores) {
  owner_and_cashier();
  // Hash and salt are joined, so a change to either shows up in one comparison.
  auto hash_of = [&](int64_t id) {
    auto st = Stmt::prepare(t.conn(), "SELECT pin_hash || pin_salt FROM counter_users WHERE id = ?1");
    st->bind(1, id);
    EXPECT_TRUE(*st->step());
    return st->col_text(0);
  };

  // A second user whose form claims the owner role is stored as a cashier.
  int64_t claimed = add("Zed", perms_preset_owner(), "5555");
  auto list = test::body(h.call("list_users"));
  // Index 2 is Zed: the owner comes first, then Ravi and Zed by name.
  EXPECT_EQ(list[2]["perms"]["role"], "cashier");
  EXPECT_EQ(count("SELECT COUNT(*) FROM counter_users WHERE role = 'owner'"), 1);

  // Owner row: other rights, switched off and a staff number are ignored.
  std::string owner_pin = hash_of(owner);
  auto r = save(form(user_json(owner, "Asha", perms_preset_cashier(), false, "+919811111111"), std::nullopt));
  ASSERT_TRUE(r.ok) << r.json;
  // The expected user takes the same way through the reply writer and parser, so both sides have
  // the same form. It has no staff number, which shows that the one sent was dropped.
  EXPECT_EQ(test::body(r), test::body(reply_value(ipc::ojson(CounterUser{
                               .id = owner, .name = "Asha", .perms = perms_preset_owner(), .is_active = true}))));
  EXPECT_EQ(hash_of(owner), owner_pin);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'user.save' AND detail_json = "
                  "'{\"name\":\"Asha\",\"pin_changed\":false}'"),
            1);

  // Another row takes the form's rights (cleaned), active flag and a new PIN.
  Perms p = perms_preset_manager();
  // Above the top of the range, so the clean-up has to store 100.
  p.max_disc = 250;
  std::string cashier_pin = hash_of(cashier);
  r = save(form(user_json(cashier, "Ravi K", p, false), "9999"));
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(test::body(r)["perms"]["maxDisc"], 100.0);
  EXPECT_EQ(test::body(r)["perms"]["role"], "manager");
  EXPECT_EQ(test::body(r)["isActive"], false);
  EXPECT_NE(hash_of(cashier), cashier_pin);
  // The role column still says 'cashier' although the rights say manager: the manager role is kept
  // in perms_json.
  EXPECT_EQ(count("SELECT COUNT(*) FROM counter_users WHERE role = 'cashier' AND id = " + std::to_string(cashier)), 1);

  // Names split at any Unicode white space; other scripts are kept whole.
  auto hindi = save(form(user_json(std::nullopt, "\u00a0राम\u2003 लाल\n", perms_preset_cashier(), false), "1234"));
  ASSERT_TRUE(hindi.ok) << hindi.json;
  EXPECT_EQ(test::body(hindi)["name"], "राम लाल");
  EXPECT_EQ(test::body(hindi)["isActive"], true);  // a new user is always active
  // Removed so that the list below has three rows to order.
  ASSERT_TRUE(exec_batch(t.conn(), "DELETE FROM counter_users WHERE name = 'राम लाल'"));

  // Owner first, then active users by name, then inactive ones.
  list = test::body(h.call("list_users"));
  // Ravi K would come before Zed by name, but he is inactive now, so Zed moves ahead of him.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], owner);
  EXPECT_EQ(list[1]["id"], claimed);
  EXPECT_EQ(list[2]["id"], cashier);
}

TEST_F(UsersTest, AFailedPinWriteLeavesNoUser) {
  // The PIN is written after the row is inserted; a failure in between must
  // not leave an owner who has no PIN.
  ASSERT_TRUE(exec_batch(t.conn(),
                         "CREATE TEMP TRIGGER fail_pin BEFORE UPDATE OF pin_hash ON counter_users "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  auto r = save(form(user_json(std::nullopt, "Asha", perms_preset_owner()), "1234"));
  EXPECT_EQ(test::body(r), json::parse(R"({"code":"db","message":"database: disk full"})"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM counter_users"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(test::body(h.call("session_info"))["usersEnabled"], false);

  ASSERT_TRUE(exec_batch(t.conn(), "DROP TRIGGER fail_pin"));
  r = save(form(user_json(std::nullopt, "Asha", perms_preset_owner()), "1234"));
  ASSERT_TRUE(r.ok) << r.json;
  // The second try still counts as the first user. A row left behind by the failed save would have
  // made this one a cashier.
  EXPECT_EQ(test::body(r)["perms"]["role"], "owner");
}

// The first owner's save is the user, its PIN, its audit row and the login's:
// the last of them failing leaves the counter as it was, not logged in.
TEST_F(UsersTest, AFailedLoginRowKeepsNoUser) {
  // This save writes two rows to audit_log, user.save and then user.unlock, and the failure is
  // meant for the second.
  expect_nothing_kept("save_user", {{"form", form(user_json(std::nullopt, "Asha", perms_preset_owner()), "1234")}},
                      "audit_log", "INSERT", 1);
  EXPECT_EQ(test::body(h.call("session_info"))["usersEnabled"], false);
  // The session lives in memory, where a database rollback does not reach it. A user id left there
  // would point to a row that no longer exists.
  EXPECT_EQ(session_user_id(*session), std::nullopt);
  owner_and_cashier();
  // Changing an existing user logs nobody in, so here the failing audit row is the save's own, and
  // the old name has to survive.
  expect_nothing_kept("save_user", {{"form", form(user_json(cashier, "Ravi Kumar", perms_preset_manager()), "3333")}},
                      "audit_log");
  EXPECT_EQ(text("SELECT name FROM counter_users WHERE id = " + std::to_string(cashier)), "Ravi");
}

TEST_F(UsersTest, WrongPinsWaitThirtySeconds) {
  FakeClock clock;
  owner_and_cashier();
  // The fifth wrong PIN is still answered as wrong but starts the wait, so the sixth try is
  // refused without looking at its correct PIN.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(message(unlock(cashier, "0000")), "wrong PIN") << i;
  EXPECT_EQ(message(unlock(cashier, "2222")), "too many wrong PINs, wait 30 seconds");
  clock.advance(29'999);
  // The wait holds for the whole counter, not for one user: the owner is refused for the cashier's
  // mistakes. It is still on at 29,999 ms and over at exactly 30,000.
  EXPECT_EQ(message(unlock(owner, "1111")), "too many wrong PINs, wait 30 seconds");
  clock.advance(1);
  auto r = unlock(cashier, "2222");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(test::body(r)["user"]["id"], cashier);
  EXPECT_EQ(session->wrong_pins, 0u);
  // The refused attempts wrote no audit row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'user.pin_wrong'"), 5);

  // Once five are counted, each further wrong PIN starts a new wait.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(message(unlock(cashier, "0000")), "wrong PIN");
  // The end of a wait does not reset the count, only a good login does. The sixth wrong PIN
  // therefore starts a new wait at once, and 10 seconds later the right PIN is still refused.
  clock.advance(30'000);
  EXPECT_EQ(message(unlock(cashier, "0000")), "wrong PIN");
  clock.advance(10'000);
  EXPECT_EQ(message(unlock(cashier, "2222")), "too many wrong PINs, wait 30 seconds");
}

// A restart (a shop switch and back, a link) makes a new session on the
// same database: the count and the wait carry over.
TEST_F(UsersTest, TheWrongPinWaitOutlivesARestart) {
  FakeClock clock;
  owner_and_cashier();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(message(unlock(owner, "0000")), "wrong PIN");
  // Each restart keeps its states for as long as its dispatcher lives.
  std::vector<std::unique_ptr<States>> kept;
  // Builds a new session and harness over the same database, so anything that carries over must
  // have been stored there. The States sit behind unique_ptr, so the reference s stays good when
  // the vector grows. kept is declared before the harnesses and so is destroyed after them.
  auto restart = [&] {
    auto next = std::make_shared<CounterSession>();
    auto& s = *kept.emplace_back(std::make_unique<States>());
    s.put(t.db);
    s.put(next);
    return std::make_pair(next, std::make_unique<test::Harness>(s));
  };
  auto [s1, h1] = restart();
  EXPECT_EQ(message(h1->call("unlock_counter", {{"id", owner}, {"pin", "0000"}})), "wrong PIN");
  // Four wrong PINs read back from the database plus this one make five, which starts the wait.
  EXPECT_EQ(s1->wrong_pins, 5u);
  clock.advance(10'000);
  auto [s2, h2] = restart();
  EXPECT_EQ(message(h2->call("unlock_counter", {{"id", owner}, {"pin", "1111"}})),
            "too many wrong PINs, wait 30 seconds");
  // 10,000 + 19,999 = 29,999 ms since the fifth wrong PIN, one short of the end. The two restarts
  // in between neither shorten nor renew the wait.
  clock.advance(19'999);
  auto [s3, h3] = restart();
  EXPECT_EQ(message(h3->call("unlock_counter", {{"id", owner}, {"pin", "1111"}})),
            "too many wrong PINs, wait 30 seconds");
  clock.advance(1);
  ASSERT_TRUE(h3->call("unlock_counter", {{"id", owner}, {"pin", "1111"}}).ok);
  // A good login removes the stored count, so the next session starts from zero and its first
  // wrong PIN makes 1.
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'login.wrong_pins'"), 0);
  auto [s4, h4] = restart();
  EXPECT_EQ(message(h4->call("unlock_counter", {{"id", owner}, {"pin", "0000"}})), "wrong PIN");
  EXPECT_EQ(s4->wrong_pins, 1u);

  // A wait stored under a clock that was later set back lasts one wait at most.
  ASSERT_TRUE(setting_set(t.conn(), kWrongPinsSetting, R"({"count":9,"waitUntilMs":9000000000000})"));
  auto [s5, h5] = restart();
  EXPECT_EQ(message(h5->call("unlock_counter", {{"id", owner}, {"pin", "1111"}})),
            "too many wrong PINs, wait 30 seconds");
  clock.advance(30'000);
  EXPECT_TRUE(h5->call("unlock_counter", {{"id", owner}, {"pin", "1111"}}).ok);
}

TEST_F(UsersTest, UnknownSwitchedOffAndPinlessUsersCannotLogIn) {
  owner_and_cashier();
  // An unknown id gets the same answer as a wrong PIN, so the reply does not tell which users
  // exist. It also counts towards the wait and is logged under the id that was tried.
  EXPECT_EQ(message(unlock(987, "1111")), "wrong PIN");
  EXPECT_EQ(session->wrong_pins, 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'user.pin_wrong' AND entity = 'counter_user' "
                  "AND entity_id = 987"),
            1);
  // Inserted with SQL, because saving a new user demands a PIN. Neither an empty PIN nor the hash
  // text itself may open such a row.
  ASSERT_TRUE(exec_batch(t.conn(), "INSERT INTO counter_users (name, role, pin_hash, pin_salt, created_at) "
                                   "VALUES ('NoPin', 'cashier', '', '', 0)"));
  int64_t nopin = sqlite3_last_insert_rowid(t.conn());
  EXPECT_EQ(message(unlock(nopin, "")), "wrong PIN");
  EXPECT_EQ(message(unlock(nopin, pin_hash("", ""))), "wrong PIN");

  // Switching the logged-in cashier off locks the counter without lock_counter.
  ASSERT_TRUE(unlock(cashier, "2222").ok);
  EXPECT_EQ(session_user_id_text(*session), "user:" + std::to_string(cashier));
  EXPECT_EQ(*session_user_name(*session, t.conn()), "Ravi");
  // The owner has to take over first, since a cashier may not save users.
  ASSERT_TRUE(unlock(owner, "1111").ok);
  ASSERT_TRUE(save(form(user_json(cashier, "Ravi", perms_preset_cashier(), false), std::nullopt)).ok);
  EXPECT_EQ(message(unlock(cashier, "2222")), "wrong PIN");
  ASSERT_TRUE(exec_batch(t.conn(), ("UPDATE counter_users SET is_active = 1 WHERE id = " + std::to_string(cashier)).c_str()));
  ASSERT_TRUE(unlock(cashier, "2222").ok);
  // Done with SQL, because saving would need the owner to log in and would end the cashier's
  // session. The session still holds the cashier's id, and session_info must notice that the row
  // is now inactive.
  ASSERT_TRUE(exec_batch(t.conn(), ("UPDATE counter_users SET is_active = 0 WHERE id = " + std::to_string(cashier)).c_str()));
  auto info = test::body(h.call("session_info"));
  EXPECT_EQ(info["locked"], true);
  EXPECT_EQ(info["user"], nullptr);
  EXPECT_EQ(info["perms"], test::body(reply_value(ipc::ojson(perms_locked()))));
  // With nobody validly logged in, the name falls back to "Owner".
  EXPECT_EQ(*session_user_name(*session, t.conn()), "Owner");
}

TEST_F(UsersTest, TheGate) {
  // No counter user: everything is allowed, owner-only commands included.
  EXPECT_EQ(*session_perms(*session, t.conn()), perms_preset_owner());
  EXPECT_TRUE(h.call("set_display_on_start", {{"on", true}}).ok);
  EXPECT_TRUE(h.call("audit_log", {{"limit", 5}, {"offset", 0}}).ok);
  EXPECT_EQ(session_user_id_text(*session), "");
  EXPECT_EQ(*session_user_name(*session, t.conn()), "Owner");

  owner_and_cashier();
  ASSERT_TRUE(h.call("lock_counter").ok);
  auto info = test::body(h.call("session_info"));
  EXPECT_EQ(info, json::parse(R"({"usersEnabled":true,"locked":true,"user":null,"perms":{"role":"cashier",
      "modes":[],"maxDisc":0.0,"returns":false,"reports":false,"cost":false,"inventory":false,"udhaar":false,
      "edits":"none","editMin":10}})"));
  EXPECT_TRUE(h.call("list_users").ok);  // the lock screen needs it
  EXPECT_TRUE(h.call("user_presets").ok);

  ASSERT_TRUE(unlock(cashier, "2222").ok);
  // Counted after the unlock, which writes an audit row of its own, so any growth from here on
  // comes from the refused commands.
  int64_t users = count("SELECT COUNT(*) FROM counter_users");
  int64_t rows = count("SELECT COUNT(*) FROM audit_log");
  struct Case {
    const char* command;
    json args;
    const char* area;
  };
  // The second case is a cashier raising their own rights. The display setting was switched on
  // earlier, so a refused command that still did its work would show as a changed value.
  const Case refused[] = {
      {"save_user", {{"form", form(user_json(std::nullopt, "Eve", perms_preset_manager()), "7777")}}, "counter users"},
      {"save_user", {{"form", form(user_json(cashier, "Ravi", perms_preset_manager()), std::nullopt)}}, "counter users"},
      {"audit_log", {{"limit", 50}, {"offset", 0}}, "the activity log"},
      {"set_display_on_start", {{"on", false}}, "shop settings"},
  };
  for (const auto& c : refused) {
    auto r = h.call(c.command, c.args);
    EXPECT_EQ(test::body(r), json({{"code", "invalid"},
                                   {"message", std::string("not allowed for you: ") + c.area + ". Ask the owner"}}))
        << c.command;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM counter_users"), users);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), rows);
  // Both refused saves carried manager rights, so this would find a trace of either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM counter_users WHERE perms_json LIKE '%manager%'"), 0);
  EXPECT_EQ(**setting_get(t.conn(), setting_key::kDisplayOnStart), "1");
  EXPECT_EQ(*session_perms(*session, t.conn()), perms_preset_cashier());
}

TEST(RightsTest, PaymentModes) {
  const Perms cashier = perms_preset_cashier(), locked = perms_locked(), owner = perms_preset_owner();
  const std::string refusal = "not allowed for you: this payment mode. Ask the owner";
  struct Case {
    // Held by reference, so the rights must be named objects that outlive the table.
    const Perms& perms;
    const char* mode;
    bool allowed;
  };
  // Some modes follow rules of their own. CARD passes for the cashier, whose list is CASH and UPI,
  // but fails with an empty list. CREDIT_NOTE passes even when locked. A mode that is not known,
  // or is written in another case, is refused, even for the owner.
  const Case cases[] = {
      {cashier, "CASH", true},      {cashier, "UPI", true},        {cashier, "CARD", true},
      {cashier, "UDHAAR", false},   {cashier, "cash", false},      {locked, "CREDIT_NOTE", true},
      {locked, "CASH", false},      {locked, "CARD", false},       {owner, "UDHAAR", true},
      {owner, "CHEQUE", false},
  };
  for (const auto& c : cases) {
    auto st = check_payment_mode_right(c.perms, c.mode, "this payment mode");
    EXPECT_EQ(st.ok(), c.allowed) << c.mode;
    if (!st) {
      EXPECT_EQ(st.error().message(), refusal);
    }
  }
}

TEST(RightsTest, DiscountLimit) {
  Perms five = perms_preset_cashier();  // maxDisc 5
  struct Case {
    int64_t subtotal, discount, coupon;
    bool allowed;
  };
  // 5% of 100000 is 5000, and one paisa of tolerance allows 5001 but not 5002. The coupon's share
  // is taken off first: 7000 - 2000 = 5000 passes, 7002 - 2000 = 5002 does not. A negative coupon
  // counts as 0, or 5001 with -300 would fail as 5301. With a subtotal of zero or less, any
  // discount left after the coupon is refused, tolerance or not. For 99 the limit is 4.95 + 1 =
  // 5.95, unrounded, so 5 passes and 6 fails.
  const Case cases[] = {
      {100000, 5000, 0, true},     {100000, 5001, 0, true},  {100000, 5002, 0, false},
      {100000, 7000, 2000, true},  {100000, 7002, 2000, false}, {100000, 5001, -300, true},
      {100000, 5002, -300, false}, {0, 1, 0, false},         {-5, 1, 0, false},
      {0, 0, 0, true},             {0, 500, 800, true},      {100000, -50, 0, true},
      {99, 5, 0, true},            {99, 6, 0, false},
  };
  for (const auto& c : cases) {
    auto st = check_discount_right(five, c.subtotal, c.discount, c.coupon);
    EXPECT_EQ(st.ok(), c.allowed) << c.subtotal << " " << c.discount << " " << c.coupon;
    if (!st) {
      EXPECT_EQ(st.error().message(), "not allowed for you: this much discount. Ask the owner");
    }
  }
  // 7000 less the 2000 coupon is 5000, within the cashier's limit, so the changes below fail for
  // one reason each: first the mode, then the discount once the coupon is gone.
  BillDraft draft{.subtotal_paise = 100000, .discount_paise = 7000, .payment_mode = "CARD"};
  draft.extra.coupon_discount_paise = 2000;
  EXPECT_TRUE(check_bill_rights(five, draft));
  draft.payment_mode = "UDHAAR";
  EXPECT_EQ(check_bill_rights(five, draft).error().message(), "not allowed for you: this payment mode. Ask the owner");
  draft.payment_mode = "CASH";
  draft.extra.coupon_discount_paise = 0;
  EXPECT_EQ(check_bill_rights(five, draft).error().message(), "not allowed for you: this much discount. Ask the owner");
  // The tolerance of one paisa applies at 100% as well, so the owner may reach 100001. The locked
  // rights, at 0%, are refused at 2.
  EXPECT_TRUE(check_discount_right(perms_preset_owner(), 100000, 100001, 0));
  EXPECT_FALSE(check_discount_right(perms_preset_owner(), 100000, 100002, 0));
  EXPECT_FALSE(check_discount_right(perms_locked(), 100000, 2, 0));
}

TEST_F(UsersTest, PresetsCommandAndArgumentErrors) {
  auto r = h.call("user_presets");
  ASSERT_TRUE(r.ok);
  auto list = test::body(r);
  // The owner preset is not offered, since a later user cannot take that role anyway.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["role"], "manager");
  EXPECT_EQ(list[1]["role"], "cashier");
  // 1.5 is no integer id, so the call fails while its arguments are read, before any PIN is
  // compared. The reply is then a bare string, not an object with code and message.
  auto bad = h.call("unlock_counter", {{"id", 1.5}, {"pin", "1234"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(test::body(bad).is_string());
  EXPECT_EQ(test::body(h.call("lock_counter")), json(nullptr));
}

// The right and the work share one hold of the lock: a command that let the
// lock go after its check would take it again after another caller had it
// (who may have locked the counter or handed it over). Here the next taking
// of the lock after the check fails, which only such a command meets.
TEST_F(UsersTest, RightsAreCheckedInTheHoldThatDoesTheWork) {
  Db& db = *states.get<Db>();
  struct Ctx {
    Db* db;
    bool checked = false;
  } ctx{&db};
  // A lambda without captures converts to the C callback that SQLite wants, so its state travels
  // through the void pointer. For this event p is the statement that is starting. The first one to
  // read counter_users marks the rights check, and the flag is set while the command still holds
  // the lock.
  auto watch = [](unsigned, void* c, void* p, void*) -> int {
    auto* x = static_cast<Ctx*>(c);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
    if (sql && std::string_view(sql).find("FROM counter_users") != std::string_view::npos) {
      x->checked = true;
      x->db->poisoned = true;  // stands for another caller between two holds
    }
    return 0;
  };
  ProductForm f;
  f.name = "Tea";
  f.unit = "Pcs";
  f.price_paise = 1000;
  f.track_stock = true;
  const json product = ipc::write_value(f);
  // These commands run before the trace is installed. Their replies are sent back as arguments
  // below, so the saves get complete, valid values.
  const json saved = test::ok_body(call("save_product", {{"product", product}}));
  const json print = test::ok_body(call("print_settings"));
  const json label = test::ok_body(call("label_settings"));
  const json grow = test::ok_body(call("grow_settings"));
  json edit = saved;
  edit["name"] = "Tea 250 g";
  // delete_product stands last because save_product and adjust_stock need the product to exist.
  const std::vector<std::pair<std::string, json>> calls = {
      {"save_product", {{"product", edit}}},
      {"adjust_stock", {{"change", {{"productId", saved["id"]}, {"mode", "ADD"}, {"qty", 4}, {"note", ""}}}}},
      {"style_stock_in", {{"cells", json::array()}, {"note", ""}}},
      {"save_print_settings", {{"settings", print}}},
      {"save_label_settings", {{"settings", label}}},
      {"grow_save_settings", {{"settings", grow}}},
      {"feedback_list", {{"filter", "all"}}},
      {"crm_profile", {{"id", 1}}},
      {"set_update_channel", {{"channel", "pilot"}}},
      {"clear_problems", json::object()},
      {"delete_product", {{"id", saved["id"]}}},
  };
  for (const auto& [name, args] : calls) {
    ctx.checked = false;
    sqlite3_trace_v2(t.conn(), SQLITE_TRACE_STMT, watch, &ctx);
    const Reply r = call(name, args);
    // Removes the callback before the flag is cleared, so later statements cannot set it again.
    sqlite3_trace_v2(t.conn(), 0, nullptr, nullptr);
    {
      // Clears the flag under the mutex it is guarded by; the block ends the hold before the next
      // command needs it.
      std::lock_guard lk(db.mutex);
      db.poisoned = false;
    }
    // Without this, a command that never checked any right would pass, because the lock would
    // never have been made to fail for it. The second expectation shows that the command did not
    // take the lock again after its check.
    EXPECT_TRUE(ctx.checked) << name;
    EXPECT_TRUE(r.ok) << name << ": " << r.json;
  }
}

}  // namespace
}  // namespace tv
