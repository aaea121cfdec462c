/*
 * Calls the wa_* commands through the command harness and checks the reply, the rows in the
 * database and the "wa-queue" events that reach the shell. The fixture registers the data folder
 * and the bridge that the commands look up, and tests that queue messages save a mode first,
 * because enqueueing is refused while the mode is off. Tests of rights switch the signed-in user
 * and compare a fingerprint of the database from before and after a refused call, which shows that
 * nothing was written. Steps inside a test share one database, so ids and event counts carry on
 * from one step to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "command/states.h"
#include "platform/clock.h"
#include "wa/linked.h"
#include "wa/queue.h"
#include "wa/settings.h"
#include "wa/worker.h"
#include "support.h"

namespace tv {
namespace {

using test::body;
using test::error_message;
using test::ok_body;
using ipc::json;

// The same text answers a missing message right and a locked counter, so both are compared with
// it.
const std::string kMessagesRefused = "not allowed for you: WhatsApp messages. Ask the owner";

class WaCommands : public test::CommandTest {
 protected:
  // Both states must be registered before the first command runs. Pictures are later expected
  // under this "shop" folder.
  WaCommands() {
    states.put(std::make_shared<DataDir>(DataDir{t.dir / "shop"}));
    states.put(std::make_shared<Bridge>(Bridge{new_bridge()}));
  }
  // Saves a fresh settings object, so whatever a test stored before falls back to its default. The
  // three known-customer switches are off so that a number without a customer is still queued. A
  // failed assertion ends only this helper, not the test that called it.
  void mode(const std::string& m) {
    WaSettings s;
    s.mode = m;
    s.linked.known_customers_only = s.webjs.known_customers_only = s.cloud_limits.known_customers_only = false;
    ASSERT_TRUE(save_wa_settings(conn(), s));
  }
  static json msg(const std::string& kind, const std::string& body = "Hello", const std::string& phone = "919876543210") {
    return {{"phone", phone}, {"kind", kind}, {"body", body}};
  }
  Reply enqueue(json messages) { return call("wa_enqueue", {{"messages", std::move(messages)}}); }
  // Counts only events with the payload "null" and no target window, so one that carries data or
  // goes to a single window is left out. The list is read under the shell's own mutex.
  size_t queue_events() {
    std::lock_guard lk(h.shell.mu);
    return std::count_if(h.shell.events.begin(), h.shell.events.end(),
                         [](const auto& e) { return e.event == "wa-queue" && e.payload == "null" && e.window.empty(); });
  }
  int64_t rows() { return count("SELECT count(*) FROM wa_messages"); }
};

TEST_F(WaCommands, EnqueueFollowsTheModeAndAnnounces) {
  // Even an empty list is refused while the mode is off, so the mode decides before the messages
  // matter.
  EXPECT_EQ(error_message(enqueue(json::array())), "automatic WhatsApp is off (Settings \u2192 WhatsApp)");
  EXPECT_EQ(error_message(enqueue(json::array({msg("bill")}))), "automatic WhatsApp is off (Settings \u2192 WhatsApp)");
  EXPECT_EQ(queue_events(), 0u);

  // "webjs" queues on the linked road, with its own known-customers switch.
  WaSettings s;
  s.mode = "webjs";
  s.linked.known_customers_only = false;
  // The two switches differ so that a "not_customer" outcome can only come from the webjs
  // settings, although the rows go to the linked channel.
  s.webjs.known_customers_only = true;
  ASSERT_TRUE(save_wa_settings(conn(), s));
  // Outcomes keep the order of the messages, and an id of 0 means that no row was made. "bill" is
  // held back by the customer switch, "Bill" is invalid because kinds are matched by exact case,
  // and "otp" becomes row 1 with the switch still on.
  auto out = ok_body(enqueue(json::array({msg("bill"), msg("Bill"), msg("otp", "Code 4711", "919800000009")})));
  EXPECT_EQ(out, json::parse(R"([{"id":0,"outcome":"not_customer"},{"id":0,"outcome":"invalid"},{"id":1,"outcome":"queued"}])"));
  EXPECT_EQ(text("SELECT channel FROM wa_messages"), "linked");
  EXPECT_EQ(queue_events(), 1u);
  // With a mode that is on, an empty list succeeds and still sends its event, which takes the
  // count from 1 to 2.
  EXPECT_EQ(ok_body(enqueue(json::array())), json::array());
  EXPECT_EQ(queue_events(), 2u);

  // A bad picture ends the call; the messages before it go with it.
  mode("cloud");
  const int64_t before = rows();
  // The picture stands between two good messages, so a row kept from the first or added by the
  // third would show in the count.
  EXPECT_EQ(error_message(enqueue(json::array({msg("bill"), {{"phone", "919876543210"}, {"kind", "poster"},
                                                              {"image", "data:image/gif;base64,R0lG"}},
                                               msg("bill")}))),
            "the picture must be PNG or JPEG");
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(queue_events(), 2u);
  out = ok_body(enqueue(json::array({{{"phone", "919876543210"}, {"kind", "poster"}, {"image", "data:image/png;base64,"}}})));
  EXPECT_TRUE(text("SELECT media_path FROM wa_messages WHERE id = " + std::to_string(out[0]["id"].get<int64_t>()))
                  .starts_with((t.dir / "shop" / "wa-media" / "wa_").string()));
  // Sorted newest first, so the value compared belongs to the row just queued; the oldest row says
  // "linked".
  EXPECT_EQ(text("SELECT channel FROM wa_messages ORDER BY id DESC"), "cloud");
}

TEST_F(WaCommands, EnqueueRightsFollowTheKind) {
  mode("linked");
  // Each of these is the manager preset with one right taken away, so a refusal can be tied to
  // that right alone.
  Perms no_udhaar = perms_preset_manager();
  no_udhaar.udhaar = false;
  Perms no_reports = perms_preset_manager();
  no_reports.reports = false;
  struct Case { const Perms perms; const char* kind; const char* refusal; };
  // A null refusal means that the call must succeed. Reminders and receipts need udhaar, custom
  // texts and posters need reports, and a test message needs the settings right, which the manager
  // lacks. The null rows show the reverse: losing udhaar does not block a bill, and losing reports
  // does not block a reminder.
  const Case cases[] = {
      {no_udhaar, "reminder", "not allowed for you: udhaar. Ask the owner"},
      {no_udhaar, "receipt", "not allowed for you: udhaar. Ask the owner"},
      {no_reports, "custom", kMessagesRefused.c_str()},
      {no_reports, "poster", kMessagesRefused.c_str()},
      {perms_preset_manager(), "test", "not allowed for you: WhatsApp settings. Ask the owner"},
      {no_udhaar, "bill", nullptr},
      {no_reports, "reminder", nullptr},
      {no_udhaar, "custom", nullptr},
      {perms_preset_cashier(), "otp", nullptr},
      {perms_preset_owner(), "test", nullptr},
  };
  const int64_t owner = act_as(perms_preset_owner());
  int pin = 3000;
  for (const Case& c : cases) {
    // The owner's case signs in as the owner made above. The others add a user, and the running
    // number keeps names and PINs apart, such as "User 3000" and then "User 3001".
    session_open(*session, is_owner(c.perms) ? owner : add_user("User " + std::to_string(pin), c.perms, std::to_string(pin)));
    ++pin;
    // Taken after the sign-in, because adding a user changes the database too and would spoil the
    // comparison.
    const std::string before = test::fingerprint(conn());
    // The refused kind last: nothing of the call is written.
    Reply r = enqueue(json::array({msg("bill"), msg(c.kind, "Hi", "919800000001")}));
    if (c.refusal) {
      EXPECT_EQ(error_message(r), c.refusal) << c.kind;
      EXPECT_EQ(test::fingerprint(conn()), before) << c.kind;
    } else {
      EXPECT_TRUE(r.ok) << c.kind << " " << r.json;
    }
    // Signs the user out before the next case, and after the last case leaves the counter locked
    // for the checks below.
    ASSERT_TRUE(call("lock_counter").ok);
  }

  const std::string before = test::fingerprint(conn());
  EXPECT_EQ(error_message(enqueue(json::array({msg("bill")}))), kMessagesRefused) << "a locked counter";
  EXPECT_EQ(error_message(call("wa_queue", {{"status", ""}, {"limit", 10}})), kMessagesRefused);
  EXPECT_EQ(error_message(call("wa_message", {{"id", 1}})), kMessagesRefused);
  EXPECT_EQ(test::fingerprint(conn()), before);
}

TEST_F(WaCommands, OutboxActionsAndOptOutsNeedTheRight) {
  mode("linked");
  ASSERT_TRUE(enqueue(json::array({msg("bill"), msg("bill", "Again", "919800000001")})).ok);
  act_as(perms_preset_cashier());
  // The enqueue above has already sent its event, so later counts are measured from here.
  const size_t events = queue_events();
  const std::string before = test::fingerprint(conn());
  EXPECT_EQ(error_message(call("wa_queue_action", {{"id", 1}, {"action", "cancel"}})), kMessagesRefused);
  EXPECT_EQ(error_message(call("wa_optout", {{"phone", "+91 98765-43210"}, {"out", true}})), kMessagesRefused);
  EXPECT_EQ(error_message(call("wa_pause", {{"paused", true}})), kMessagesRefused);
  EXPECT_EQ(test::fingerprint(conn()), before);
  EXPECT_EQ(queue_events(), events);
  EXPECT_EQ(ok_body(call("wa_queue", {{"status", "queued"}, {"limit", 300}})).size(), 2u) << "reading needs no right";

  act_as(perms_preset_manager());
  EXPECT_TRUE(ok_body(call("wa_queue_action", {{"id", 1}, {"action", "cancel"}})).is_null());
  EXPECT_EQ(ok_body(call("wa_message", {{"id", 1}}))["status"], "cancelled");
  // An unknown id is answered with null, not with an error.
  EXPECT_TRUE(ok_body(call("wa_message", {{"id", 99}})).is_null());
  // Message 1 is cancelled by now, so it can't be sent at once. The refusal sends no event, which
  // leaves the cancel as the only one counted.
  EXPECT_EQ(error_message(call("wa_queue_action", {{"id", 1}, {"action", "now"}})), "this message can't be changed now");
  EXPECT_EQ(queue_events(), events + 1);

  // The typed number is reduced to 919800000001, the phone of message 2, so that waiting message
  // turns to "skipped" along with the opt-out.
  ASSERT_TRUE(call("wa_optout", {{"phone", "+91 98000-00001"}, {"out", true}}).ok);
  EXPECT_EQ(text("SELECT phone || '|' || reason FROM wa_optout"), "919800000001|stopped by the shop");
  EXPECT_EQ(text("SELECT status FROM wa_messages WHERE id = 2"), "skipped");
  ASSERT_TRUE(call("wa_optout", {{"phone", "919800000001"}, {"out", false}}).ok);
  EXPECT_EQ(count("SELECT count(*) FROM wa_optout"), 0);
  // Only a number a message could be queued to is stored.
  for (const std::string& phone : {std::string(""), std::string("+-"), std::string("1234567"),
                                   std::string("0919800000001"), std::string("9198000000011234"),
                                   std::string(1'000'000, '9')})
    EXPECT_EQ(error_message(call("wa_optout", {{"phone", phone}, {"out", true}})), "not a valid phone number")
        << phone.substr(0, 20);
  // The list above covers no digits at all, seven digits, a leading zero, sixteen digits and a
  // million digits; none of them may leave a row.
  EXPECT_EQ(count("SELECT count(*) FROM wa_optout"), 0);
  // The inner query fixes the order before the texts are joined. The accepted opt-out and opt-in
  // are logged, while the refused calls and the cancel leave no "wa." entry.
  EXPECT_EQ(text("SELECT group_concat(action || ':' || detail_json, ' ') FROM (SELECT * FROM audit_log WHERE action LIKE 'wa.%' ORDER BY id)"),
            R"(wa.optout:{"phone":"919800000001"} wa.optin:{"phone":"919800000001"})");
  // One event each for the cancel, the opt-out and the opt-in.
  EXPECT_EQ(queue_events(), events + 3);
}

TEST_F(WaCommands, SettingsAreTheOwnersAndTheTokenStaysInside) {
  const int64_t manager = act_as(perms_preset_manager());
  json s = ok_body(call("wa_settings"));
  EXPECT_EQ(s["mode"], "off");
  s["mode"] = "cloud";
  s["cloud"]["phoneNumberId"] = "1234 5678";
  s["cloud"]["accessToken"] = "EAAG-secret-token-abcd";
  const std::string before = test::fingerprint(conn());
  EXPECT_EQ(error_message(call("wa_save_settings", {{"settings", s}})),
            "not allowed for you: WhatsApp settings. Ask the owner");
  EXPECT_EQ(test::fingerprint(conn()), before);
  EXPECT_EQ(queue_events(), 0u);

  act_as(perms_preset_owner());
  json saved = ok_body(call("wa_save_settings", {{"settings", s}}));
  // Only the last four characters of the token are shown, after four bullets. The phone number id
  // loses its space when it is saved.
  EXPECT_EQ(saved["cloud"]["accessToken"], "\u2022\u2022\u2022\u2022abcd");
  EXPECT_EQ(saved["cloud"]["phoneNumberId"], "12345678");
  EXPECT_EQ(queue_events(), 1u);
  EXPECT_EQ(ok_body(call("wa_settings"))["cloud"]["accessToken"], "\u2022\u2022\u2022\u2022abcd");
  // Sends the masked reply back unchanged, as an edit of some other setting would. The mask must
  // be taken as "keep the stored token"; otherwise the bullets would replace it.
  ASSERT_TRUE(call("wa_save_settings", {{"settings", saved}}).ok);
  EXPECT_EQ(load_wa_settings(conn())->cloud.access_token, "EAAG-secret-token-abcd");
  saved["mode"] = "Linked";
  EXPECT_EQ(error_message(call("wa_save_settings", {{"settings", saved}})), "unknown WhatsApp mode");

  session_open(*session, manager);
  // A manager may pause although saving the settings is refused. The pause goes through the stored
  // settings, so the token is checked again after it.
  ASSERT_TRUE(call("wa_pause", {{"paused", true}}).ok);
  auto st = load_wa_settings(conn());
  EXPECT_TRUE(st->paused);
  EXPECT_EQ(st->pause_reason, "Paused by the shop");
  EXPECT_EQ(st->cloud.access_token, "EAAG-secret-token-abcd");
  ASSERT_TRUE(call("wa_pause", {{"paused", false}}).ok);
  EXPECT_FALSE(load_wa_settings(conn())->paused);
  // Resuming clears the reason together with the flag.
  EXPECT_EQ(load_wa_settings(conn())->pause_reason, "");
}

TEST_F(WaCommands, StatusCountsTheModesRoadAndTheWarmUp) {
  constexpr int64_t kNow = 1'768'460'400'000;
  // A fixed clock makes the ages of the sent rows and of the link exact.
  platform::set_test_clock([] { return kNow; });
  exec("INSERT INTO wa_messages (channel, to_phone, kind, created_at, status, sent_at) VALUES "
       "('linked', '91', 'bill', 1, 'sent', " + std::to_string(kNow - 1000) + "), "
       "('cloud', '91', 'bill', 1, 'sent', " + std::to_string(kNow - 1000) + "), "
       "('linked', '91', 'bill', 1, 'queued', 0)");
  // With the mode off, the numbers are those of the linked road: one of the two sent rows counts,
  // and the cloud row is left out.
  json off = ok_body(call("wa_status"));
  EXPECT_EQ(off, json::parse(R"({"mode":"off","paused":false,"pauseReason":"",)"
                             R"("link":{"status":"","qrSvg":"","pairingCode":"","me":"","detail":""},)"
                             R"("stats":{"queued":1,"failed":0,"sentToday":1,"dailyLimit":40,"nextAt":0},"limitToday":40})"));

  struct Case { const char* mode; int64_t linked_ago_h; bool warmup; int64_t limit; };
  // The link's age is in hours, and 0 stands for no link date. At 84 hours, three and a half days,
  // the warm-up lowers 40 to 25. At nine days, without a date or with the switch off, the full 40
  // holds. The cloud road follows its own switch in the same way.
  for (auto c : {Case{"linked", 84, true, 25}, Case{"linked", 9 * 24, true, 40}, Case{"linked", 0, true, 40},
                 Case{"linked", 84, false, 40}, Case{"cloud", 84, true, 25}}) {
    WaSettings s;
    s.mode = c.mode;
    s.linked.warmup = s.cloud_limits.warmup = c.warmup;
    s.cloud_limits.daily_limit = 40;
    s.linked_since = c.linked_ago_h ? kNow - c.linked_ago_h * 3'600'000 : 0;
    ASSERT_TRUE(save_wa_settings(conn(), s));
    json st = ok_body(call("wa_status"));
    EXPECT_EQ(st["limitToday"], c.limit) << c.mode << c.linked_ago_h;
    EXPECT_EQ(st["stats"]["dailyLimit"], c.limit);
  }
  // The test clock would outlast this test, so it is taken out again.
  platform::set_test_clock({});
}

TEST_F(WaCommands, ACodeNeverLeavesTheCore) {
  mode("cloud");
  // The code is in the text and in the template parameters, so both places have to lose it.
  auto out = ok_body(enqueue(json::array({{{"phone", "919876543210"}, {"kind", "otp"}, {"body", "Your code is C4711Z"},
                                           {"templateParams", {"C4711Z"}}}})));
  const int64_t id = out[0]["id"];
  const std::string hidden(kHiddenCode);
  EXPECT_EQ(ok_body(call("wa_queue", {{"status", ""}, {"limit", 10}}))[0]["body"], hidden);
  EXPECT_EQ(ok_body(call("wa_message", {{"id", id}}))["body"], hidden);
  ASSERT_TRUE(set_message_status(conn(), id, "sending", "", "", 0));
  ASSERT_TRUE(set_message_status(conn(), id, "sent", "", "wamid.9", 0));
  EXPECT_EQ(ok_body(call("wa_message", {{"id", id}}))["body"], hidden);
  // The search covers the whole fingerprint once the message is marked as sent, so a copy left in
  // the parameters would be found as well as one in the body.
  const std::string all = test::fingerprint(conn());
  EXPECT_EQ(all.find("C4711Z"), std::string::npos) << "no copy of the code is kept";
}

TEST_F(WaCommands, TheStartFailsALeftOverSend) {
  mode("linked");
  ASSERT_TRUE(enqueue(json::array({msg("bill"), msg("otp", "Code C4711Z")})).ok);
  // Puts both rows in the state that a program leaves when it ends in the middle of a send.
  exec("UPDATE wa_messages SET status = 'sending'");
  auto worker = spawn_wa_worker(h.shell, states);
  // Nothing is waited for here: the left-over rows must be dealt with by the time stop() returns.
  worker->stop();
  EXPECT_EQ(text("SELECT group_concat(status || ':' || last_error, ' ') FROM wa_messages"),
            "failed:" + std::string(kStoppedWhileSending) + " failed:" + std::string(kStoppedWhileSending));
  // Failing the message also wipes the code from it.
  EXPECT_EQ(test::fingerprint(conn()).find("C4711Z"), std::string::npos);
  EXPECT_EQ(*next_queued_message(conn(), "linked", platform::now_ms()), std::nullopt);
}

}  // namespace
}  // namespace tv
