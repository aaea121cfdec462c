// Points into credit notes, rewards, and the one-time codes that guard
// both, through the commands on a real database and the real WhatsApp queue.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include "command/crash_log.h"
#include "command/states.h"
#include "fakes/cloud_api.h"
#include "loyalty/otp.h"
#include "platform/clock.h"
#include "support.h"
#include "wa/linked.h"
#include "wa/settings.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::ok_body;

// Tests how loyalty points turn into credit notes and reward coupons, and how a one-time code
// stands in the way when the settings ask for one. The tests mostly go through named commands,
// then read the ledger, notes, coupons, audit log and message queue back with SQL. The fixture and
// the commands share one clock, one store of pending codes and one bridge, so a test can move time
// or drop the link and see the effect at once. Points work out at 100 paise each, and a bill takes
// at most half its total in points.
constexpr int64_t kRedeemNow = 1'750'000'000'000;

// Starts with codes switched off, so a plain redeem() works until a test calls codes_on().
// Customer 7 has 120 points and a full mobile number. Customer 8 has 500 points but a five-digit
// phone, which makes the missing-number refusal reachable without running short of points.
class Redeem : public test::CommandTest {
 protected:
  void SetUp() override {
    // The clock reads the fixture's own field, so raising `now` in a test moves time for the code
    // under test too.
    platform::set_test_clock([this] { return now; });
    // The same objects stay in the fixture's fields, which lets tests look at `otps->pending` and
    // change the link status behind the commands.
    states.put(otps);
    states.put(bridge);
    states.put(std::make_shared<DataDir>(DataDir{root}));
    exec("INSERT INTO customers (id, name, phone) VALUES (7, 'Asha', '98765 43210'), (8, 'Ravi', '12345')");
    exec("INSERT INTO loyalty_members (customer_id, status) VALUES (7, 'in'), (8, 'in')");
    exec("INSERT INTO loyalty_txns (customer_id, points, at, note) VALUES (7, 120, " + std::to_string(kRedeemNow) +
         ", 'bonus'), (8, 500, " + std::to_string(kRedeemNow) + ", 'bonus')");
    codes_off();
  }
  // The clock's lambda holds `this`, so it must be taken out before the fixture is destroyed.
  void TearDown() override { platform::set_test_clock({}); }
  void codes_off() { set("loyalty.json", R"({"enabled":true,"otpWhatsapp":false,"expiryMonths":0})"); }
  // Codes by the queue (bridge `link`) and by the Cloud API.
  void codes_on(const std::string& link) {
    set("loyalty.json", R"({"enabled":true,"otpWhatsapp":true,"otpApi":true,"expiryMonths":0})");
    // The mode is "linked", yet the Cloud API fields are filled as well: both ways must be usable
    // at once for the tests that expect one to fail and the other to carry the code. An ASSERT
    // that fails in here leaves only this helper, not the test that called it.
    WaSettings wa;
    wa.mode = "linked";
    wa.cloud.phone_number_id = "1234";
    wa.cloud.access_token = "token";
    wa.cloud.otp.name = "points_code";
    ASSERT_TRUE(save_wa_settings(conn(), wa));
    // The link status belongs to the bridge's shared state, so it is written under that state's
    // mutex.
    std::lock_guard lk(bridge->state->mu);
    bridge->state->link.status = link;
  }
  // Sums the ledger rows directly instead of asking a command, so a wrong total in the code under
  // test can't hide itself. With no rows it gives 0.
  int64_t balance(int64_t customer = 7) {
    return count("SELECT COALESCE(SUM(points), 0) FROM loyalty_txns WHERE customer_id = " + std::to_string(customer));
  }
  // The bill is json rather than a number so that a test can also pass null.
  Reply redeem(int64_t points, json bill) {
    return call("redeem_points", {{"customerId", 7}, {"points", points}, {"billPaise", std::move(bill)}});
  }
  // A send whose code is 4-byte 0x00000bb8 → "003000".
  Result<OtpChallenge> send(int64_t points) {
    // Calls send_otp directly because the command offers no place to pass scripted random bytes.
    // Draws of 4 bytes get the fixed code; other sizes are filled with a counter that goes up on
    // each draw, so a second challenge gets a different id from the first.
    platform::RandomSource scripted = [this](void* out, size_t n) {
      static const uint8_t code[4] = {0, 0, 0x0b, 0xb8};
      std::memset(out, ++draws, n);  // each challenge its own id
      if (n == 4) std::memcpy(out, code, 4);
    };
    return send_otp(*t.db, *otps, *bridge, root / "wa-media", h.shell, 7, points, 10'000, scripted);
  }
  // The points default to 50 to match send(50); another amount is refused even with the right
  // code.
  Reply use_code(const std::string& challenge, const std::string& code, int64_t points = 50) {
    return call("redeem_points_otp", {{"customerId", 7},
                                      {"points", points},
                                      {"billPaise", 10'000},
                                      {"challengeId", challenge},
                                      {"code", code}});
  }
  int64_t now = kRedeemNow;
  uint8_t draws = 0;
  std::shared_ptr<Otps> otps = std::make_shared<Otps>();
  std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>(Bridge{new_bridge()});
};

TEST_F(Redeem, PointsBecomeAPointsNoteWithinTheBillsShare) {
  auto note = ok_body(redeem(50, 10'000));
  const int64_t row = count("SELECT id FROM loyalty_txns WHERE note = 'redeemed'");
  EXPECT_EQ(note["number"], "PTS-" + std::to_string(row));
  EXPECT_EQ(note["amountPaise"], 5'000);
  EXPECT_EQ(text("SELECT reason || ' ' || by_user FROM loyalty_txns WHERE note = 'redeemed'"),
            "PTS-" + std::to_string(row) + " Owner");
  EXPECT_EQ(balance(), 70);
  // Lifts the balance from 70 back to 120, so the refusal of 60 points below comes from the bill
  // and not from a lack of points. Half of 10,000 paise is 5,000, which is 50 points, and 50 is
  // also the least that can be used.
  exec("INSERT INTO loyalty_txns (customer_id, points, at, note) VALUES (7, 50, 0, 'bonus')");

  EXPECT_EQ(error_message(redeem(60, 10'000)), "can use 50 to 50 points on this bill");
  for (const json& bill : {json(nullptr), json(0)})
    EXPECT_EQ(error_message(redeem(50, bill)), "give the bill's amount to use points on it") << bill;
  EXPECT_EQ(error_message(call("redeem_points", {{"customerId", 7}, {"points", 50}})),
            "give the bill's amount to use points on it");

  // Giving the note back returns the points; a used note or another kind stays.
  ASSERT_TRUE(call("loyalty_unredeem", {{"creditNoteId", note["id"]}}).ok);
  EXPECT_EQ(balance(), 170);
  EXPECT_EQ(text("SELECT action || ' ' || detail_json FROM audit_log ORDER BY id DESC LIMIT 1"),
            R"(points.unredeem {"note":"PTS-)" + std::to_string(row) + R"(","points":50})");
  // The balance goes from 170 to 120 here and must stay there. One paisa spent is enough to keep a
  // note from being given back.
  auto used = ok_body(redeem(50, 10'000));
  exec("UPDATE credit_notes SET used_paise = 1 WHERE id = " + std::to_string(used["id"].get<int64_t>()));
  exec("INSERT INTO credit_notes (id, number, customer_id, bill_id, amount_paise, created_at) VALUES "
       "(90, 'CN-5', 7, 5, 100, 0)");
  // A spent note, a note of another kind and an id that doesn't exist all answer ok but change
  // nothing. The two notes left are the spent one and 90; the note given back earlier is gone.
  for (int64_t id : {used["id"].get<int64_t>(), int64_t{90}, int64_t{999}}) {
    EXPECT_TRUE(call("loyalty_unredeem", {{"creditNoteId", id}}).ok) << id;
  }
  EXPECT_EQ(balance(), 120);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 2);
}

TEST_F(Redeem, ABillTakesNoMoreOfAPointsNoteThanTheShare) {
  // The note is worth 5,000 paise, half of the 10,000 bill it was made for, but it is then used on
  // a bill of 9,000. The share is worked out again at saving: half of 9,000 is 4,500, so 5,000 is
  // refused and exactly 4,500 passes.
  auto note = ok_body(redeem(50, 10'000));
  json draft = {{"lines", {{{"productId", 0}, {"name", "Tea"}, {"variant", ""}, {"pricePaise", 9'000}, {"qty", 1},
                            {"discount", 0}, {"discountType", "FIXED"}, {"totalPaise", 9'000}}}},
                {"subtotalPaise", 9'000}, {"discountPaise", 0}, {"taxPaise", 0}, {"addedTaxPaise", 0},
                {"roundOffPaise", 0}, {"totalPaise", 9'000}, {"paymentMode", "CASH"}, {"cashGivenPaise", 0},
                {"customerId", 7}, {"creditNoteId", note["id"]}, {"creditPaise", 5'000},
                {"extra", {{"paidNowPaise", 0}, {"prevDuePaise", 0}, {"gstOff", false}, {"buyerName", ""},
                           {"buyerGstin", ""}}}};
  EXPECT_EQ(error_message(call("save_bill", {{"draft", draft}})), "points can pay at most 50% of the bill");
  draft["creditPaise"] = 4'500;
  EXPECT_TRUE(call("save_bill", {{"draft", draft}}).ok);
}

TEST_F(Redeem, RewardsAreGuardedLikeRedemption) {
  exec("INSERT INTO coupons (id, code, title, kind, flat_paise, reward_points) VALUES (3, 'TEA', 'Free tea', "
       "'flat', 2000, 100)");
  const json args = {{"customerId", 7}, {"rewardId", 3}};
  expect_nothing_kept("loyalty_issue_reward", args, "audit_log");

  codes_on("connected");
  EXPECT_EQ(error_message(call("loyalty_issue_reward", args)), "the customer's OTP is needed to use points");
  // One coupon is the reward's own row, so neither the refused call nor the one before it left an
  // issued coupon behind. The 120 points are untouched as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM coupons"), 1);
  EXPECT_EQ(balance(), 120);

  codes_off();
  auto issued = ok_body(call("loyalty_issue_reward", args));
  EXPECT_EQ(issued["code"].get<std::string>().substr(0, 2), "RW");
  EXPECT_EQ(issued["customerName"], "Asha");
  EXPECT_EQ(text("SELECT reason FROM loyalty_txns WHERE note = 'reward'"),
            "Free tea (" + issued["code"].get<std::string>() + ")");
  EXPECT_EQ(balance(), 20);

  act_as(perms_preset_cashier());
  ASSERT_TRUE(session_lock(*session));
  EXPECT_EQ(error_message(call("loyalty_issue_reward", args)), "not allowed for you: rewards. Ask the owner");
}

TEST_F(Redeem, ALockedCounterUsesNoPointsAndSetsNoMember) {
  const json note = ok_body(redeem(50, 10'000));
  act_as(perms_preset_cashier());
  ASSERT_TRUE(session_lock(*session));
  // Taken after the first redemption and the lock, so the comparison at the end covers just the
  // four refused calls.
  const std::string before = test::fingerprint(conn());
  const std::string points = "not allowed for you: using points. Ask the owner";
  EXPECT_EQ(error_message(redeem(50, 10'000)), points);
  // The challenge id is made up, yet the answer is about permission: that check comes before the
  // code is looked at.
  EXPECT_EQ(error_message(use_code("any", "003000")), points);
  EXPECT_EQ(error_message(call("loyalty_unredeem", {{"creditNoteId", note["id"]}})), points);
  EXPECT_EQ(error_message(call("loyalty_set_member", {{"customerId", 8}, {"status", "out"}})),
            "not allowed for you: customers. Ask the owner");
  EXPECT_EQ(test::fingerprint(conn()), before);
}

// A reward has no bill: its code is sent for the reward's points.
TEST_F(Redeem, ARewardsCodeNeedsNoBill) {
  // Reward 3 costs 100 points and is within Asha's 120; reward 4 costs 500 and is not.
  exec("INSERT INTO coupons (id, code, title, kind, flat_paise, reward_points) VALUES (3, 'TEA', 'Free tea', "
       "'flat', 2000, 100), (4, 'SHIRT', 'Shirt', 'flat', 50000, 500)");
  platform::RandomSource scripted = [](void* out, size_t n) {
    static const uint8_t code[4] = {0, 0, 0x0b, 0xb8};
    std::memset(out, 9, n);
    if (n == 4) std::memcpy(out, code, 4);
  };
  auto reward_code = [&](int64_t reward) {
    return send_reward_otp(*t.db, *otps, *bridge, root / "wa-media", h.shell, 7, reward, scripted);
  };
  auto off = reward_code(3);
  EXPECT_EQ(off ? "" : off.error().message(), "OTP for redeeming points is not switched on");

  codes_on("connected");
  auto short_of_points = reward_code(4);
  EXPECT_EQ(short_of_points ? "" : short_of_points.error().message(), "needs 500 points; Asha has 120");
  // Works straight after the refusal with the clock unmoved, so a refusal for too few points
  // starts no waiting time.
  auto sent = reward_code(3);
  ASSERT_TRUE(sent) << sent.error().message();
  // rfind with position 0 can match only at the start, so this checks how the message begins.
  EXPECT_EQ(text("SELECT body FROM wa_messages WHERE kind = 'otp'").rfind("003000 is your OTP to use 100 loyalty points", 0), 0u);
  auto issued = ok_body(call("loyalty_issue_reward",
                             {{"customerId", 7}, {"rewardId", 3}, {"challengeId", sent->challenge_id}, {"code", "003000"}}));
  EXPECT_EQ(issued["title"], "Free tea");
  EXPECT_EQ(balance(), 20);
  EXPECT_TRUE(otps->pending.empty());
}

TEST_F(Redeem, CodeWaysFollowTheSettingsAndTheLink) {
  EXPECT_EQ(error_message(call("loyalty_otp_send", {{"customerId", 7}, {"points", 50}, {"billPaise", 10'000}})),
            "OTP for redeeming points is not switched on");
  codes_on("disconnected");
  auto info = ok_body(call("loyalty_otp_info"));
  // "whatsapp" is true although the link is down: the answer follows the settings, and a dead link
  // shows up only when a code is sent.
  EXPECT_EQ(info, (json{{"required", true}, {"whatsapp", true}, {"api", true}, {"apiMissingSetup", false}}));
  EXPECT_EQ(error_message(redeem(50, 10'000)), "the customer's OTP is needed to use points");
  EXPECT_EQ(error_message(call("loyalty_otp_send", {{"customerId", 7}, {"points", 50}, {"billPaise", nullptr}})),
            "give the bill's amount to use points on it");
  // The bill is large enough for 50 points and customer 8 has 500, which leaves the short phone
  // number as the reason to refuse.
  EXPECT_EQ(error_message(call("loyalty_otp_send", {{"customerId", 8}, {"points", 50}, {"billPaise", 100'000}})),
            "this customer has no mobile number for the OTP");

  // The bridge is down and the Cloud API refuses: both ways fail, in order.
  {
    test::FakeCloudApi api;
    api.route();
    api.answer(test::FakeCloudApi::Endpoint::Messages, test::FakeCloudApi::token_expired("Session expired"));
    const std::string failed =
        error_message(call("loyalty_otp_send", {{"customerId", 7}, {"points", 50}, {"billPaise", 10'000}}));
    EXPECT_EQ(failed, "the OTP could not be sent: WhatsApp is not connected (Settings \u2192 WhatsApp); "
                      "Business API setup: Session expired");
    // A code that reached nobody leaves no challenge and no queued message. The next send, at the
    // same clock time, therefore isn't told to wait.
    EXPECT_TRUE(otps->pending.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM wa_messages"), 0);
  }
  // The bridge is down and the Cloud API up: the code goes by the API alone.
  {
    test::FakeCloudApi api;
    api.route();
    auto sent = send(50);
    ASSERT_TRUE(sent) << sent.error().message();
    // Each way is reported in the order tried, with its own reason on failure; one success is
    // enough for the send to succeed.
    EXPECT_EQ(sent->ways, (std::vector<OtpWay>{{"whatsapp", false, "WhatsApp is not connected (Settings \u2192 WhatsApp)"},
                                               {"api", true, ""}}));
    EXPECT_EQ(otps->pending.size(), 1u);
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(api.requests()[0].json()["template"]["name"], "points_code");
  }

  // A ten-digit number gets 91 in front, a leading 0 is dropped first, and spaces, dashes and the
  // plus sign go. The mask leaves out the 91 and shows the first two and last two digits. A number
  // too short for this passes through both unchanged.
  for (const auto& [typed, form, masked] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"98765 43210", "919876543210", "98XXXXXX10"},
           {"09876543210", "919876543210", "98XXXXXX10"},
           {"+91 98765-43210", "919876543210", "98XXXXXX10"},
           {"1234", "1234", "1234"}}) {
    EXPECT_EQ(otp_phone(typed), form) << typed;
    EXPECT_EQ(mask_phone(otp_phone(typed)), masked) << typed;
  }
  EXPECT_EQ(otp_message_text("003000", 50, "  "), "003000 is your OTP to use 50 loyalty points. Valid for 10 "
                                                   "minutes. Tell it only at the shop counter.");
}

TEST_F(Redeem, ACodeIsPausedTriedFiveTimesAndNeverKept) {
  codes_on("connected");
  // The crash log and stderr must be redirected before the first send, or the search for the code
  // at the end would miss what was written earlier.
  CrashLogRedirect crash_log(root);
  testing::internal::CaptureStderr();
  auto sent = send(50);
  ASSERT_TRUE(sent) << sent.error().message();
  ASSERT_FALSE(sent->ways.empty());
  EXPECT_EQ(sent->ways[0], (OtpWay{"whatsapp", true, ""}));
  EXPECT_EQ(sent->phone, "98XXXXXX10");
  EXPECT_EQ(sent->expires_at, kRedeemNow + 600'000);
  EXPECT_EQ(text("SELECT kind || ' ' || to_phone FROM wa_messages"), "otp 919876543210");

  now += 10'000;
  auto again = send(50);
  // Ten seconds have passed since the first send. The later step of 30,000 ms brings that to 40
  // seconds, beyond the wait named here.
  EXPECT_EQ(again ? "" : again.error().message(), "wait 21 seconds before sending a new OTP");

  // A wrong amount doesn't use up a try: the first wrong code after it still says 4 left.
  EXPECT_EQ(error_message(use_code(sent->challenge_id, "003000", 60)),
            "This OTP was sent for 50 points. Send a new OTP for this amount.");
  for (int left : {4, 3, 2, 1})
    EXPECT_EQ(error_message(use_code(sent->challenge_id, "123456")), "Wrong OTP. " + std::to_string(left) + " tries left.");
  EXPECT_EQ(error_message(use_code(sent->challenge_id, "123456")), "Wrong OTP. Too many wrong codes: send a new OTP.");
  // The fifth wrong code ends the challenge, so even the right code is now answered as expired
  // although the ten minutes haven't passed.
  EXPECT_EQ(error_message(use_code(sent->challenge_id, "003000")), "This OTP has expired. Send a new one.");

  now += 30'000;
  auto fresh = send(50);
  ASSERT_TRUE(fresh);
  // Spaces around the typed code are ignored.
  auto note = ok_body(use_code(fresh->challenge_id, " 003000 "));
  EXPECT_EQ(note["amountPaise"], 5'000);
  EXPECT_NE(text("SELECT detail_json FROM audit_log WHERE action = 'points.redeem'").find(R"("otp":true)"),
            std::string::npos);
  EXPECT_TRUE(otps->pending.empty());

  // The queued message has to contain the code, so wa_messages is not searched. Stderr, the .log
  // files under the data folder and the audit details are.
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find("003000"), std::string::npos) << logged;
  for (const auto& file : fs::recursive_directory_iterator(root)) {
    if (!file.is_regular_file() || file.path().extension() != ".log") continue;
    std::ifstream in(file.path());
    const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines.find("003000"), std::string::npos) << file.path();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE detail_json LIKE '%003000%'"), 0);
}

}  // namespace
}  // namespace tv
