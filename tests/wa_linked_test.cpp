// The linked road against the stand-in bridge (tests/fakes/bridge): the
// worker's steps, the bridge's process and lines, and the link commands.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "command/states.h"
#include "fakes/cloud_api.h"
#include "platform/clock.h"
#include "pc/vault.h"
#include "support.h"
#include "support/serve_process.h"
#include "wa/linked.h"
#include "wa/queue.h"
#include "wa/settings.h"
#include "wa/worker.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::wait_until;
using test::ok_body;
using Clock = std::chrono::steady_clock;

// The form in which numbers are stored and sent: digits only, with the country code.
const std::string kPhone = "919876543210";
const std::string kConnected = R"(emit {"event":"connected","me":"919800000001"})";

// Limits that never hold a message back, so a step sends at once.
Protection open_limits() {
  Protection p;
  p.daily_limit = p.per_minute = p.per_customer_daily = 1000;
  p.min_gap_secs = p.max_gap_secs = 0;
  // Equal ends leave no quiet hours, so the tests pass at any time of day.
  p.quiet_from = p.quiet_to = 0;
  p.warmup = false;
  p.known_customers_only = false;
  // These two stay active because tests below rely on the footer and on a pause after five
  // failures.
  p.stop_footer = true;
  p.pause_after_failures = 5;
  return p;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stand-in's lines that begin with `prefix`, without it.
std::vector<std::string> log_lines(const fs::path& shop, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(read_text(shop / "wa-standin-log.txt"));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  return out;
}

// A start line begins with the process id, and stoi stops at the first character that is no digit,
// so flags after it do no harm. An empty list throws, so wait for the line first.
pid_t first_pid(const std::vector<std::string>& starts) { return std::stoi(starts.at(0)); }

// Signal 0 is not delivered; it only asks whether the process exists. A child that has ended but
// was not waited for still counts as existing, so false also means that it was reaped.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// step() runs one pass of the worker on the test's own thread, so its result can be read as soon
// as it returns. The bridge has a reader on another thread, which is why effects of its events are
// awaited with wait_until.
class WaLinked : public test::CommandTest {
 protected:
  WaLinked() {
    fs::create_directories(shop);
    states.put(std::make_shared<DataDir>(DataDir{shop}));
    states.put(bridge_ptr);
    settings("linked");
  }
  // The readers work with the shell and the database through pointers, so they have to end before
  // those members go. The waits are shared by the whole process and are put back for the next
  // test.
  ~WaLinked() override {
    bridge_shutdown(*bridge_ptr);
    bridge_wait_readers(*bridge_ptr);
    set_wa_waits({});
  }
  // Replaces all stored settings, so an earlier pause is gone too. `change` runs last and can
  // override the open limits.
  void settings(const std::string& mode, const std::function<void(WaSettings&)>& change = {}) {
    WaSettings s;
    s.mode = mode;
    s.linked = s.webjs = s.cloud_limits = open_limits();
    if (change) change(s);
    ASSERT_TRUE(save_wa_settings(conn(), s));
  }
  WaSettings stored() { return load_wa_settings(conn()).value(); }
  void script(const std::string& lines) { std::ofstream(shop / "wa-standin-script.txt") << lines << "\n"; }
  // The file alone makes the worker see a saved login for the linked engine; its content is an
  // empty object.
  void login() {
    fs::create_directories(shop / "wa-auth");
    std::ofstream(shop / "wa-auth" / "creds.json") << "{}";
  }
  // Starts the bridge directly, without the rights check of the command or the login check of the
  // worker.
  Status start(const std::string& engine = "linked", ReplyHandler on_reply = {}) {
    return start_bridge(*bridge_ptr, BridgeHost{&h.shell, t.db.get(), shop, std::move(on_reply)}, engine);
  }
  // A bridge that said "connected", with `lines` of its script after that.
  void connect(const std::string& lines = "") {
    script(kConnected + "\n" + lines);
    ASSERT_TRUE(start());
    // The status is set by the reader thread, and a send before that would be refused with
    // "WhatsApp is not connected".
    ASSERT_TRUE(wait_until([&] { return link().status == "connected"; })) << link().status;
  }
  LinkState link() { return bridge_link_state(*bridge_ptr); }
  // Returns 0 when the message was not queued, after marking the test as failed.
  int64_t enqueue(const std::string& kind, const std::string& body = "Hello", const std::string& phone = kPhone) {
    NewMessage m{.phone = phone, .kind = kind, .body = body};
    auto r = enqueue_message(conn(), shop / "wa-media", "linked", false, m);
    EXPECT_TRUE(r && r->outcome == "queued") << (r ? r->outcome : r.error().message());
    return r ? r->id : 0;
  }
  // The same WorkerState goes into each step, so the count of failures carries over from one to
  // the next.
  Status step() { return wa_worker_step(h.shell, states, worker); }
  // `cols` is pasted in as SQL, so one call can join several columns into a single text to
  // compare.
  std::string row(int64_t id, const std::string& cols = "status") {
    return text("SELECT " + cols + " FROM wa_messages WHERE id = " + std::to_string(id));
  }
  size_t events(const std::string& name) {
    std::lock_guard lk(h.shell.mu);
    return std::count_if(h.shell.events.begin(), h.shell.events.end(), [&](const auto& e) { return e.event == name; });
  }
  // Searches from the newest event back, and gives a JSON null when there was none.
  json last_link_event() {
    std::lock_guard lk(h.shell.mu);
    for (auto it = h.shell.events.rbegin(); it != h.shell.events.rend(); ++it)
      if (it->event == "wa-link") return json::parse(it->payload);
    return nullptr;
  }
  // The texts as the bridge received them, in order, with any footer already added.
  std::vector<std::string> sends() {
    std::vector<std::string> out;
    for (const auto& line : log_lines(shop, "cmd ")) {
      json j = json::parse(line);
      if (j["cmd"] == "send") out.push_back(j["text"]);
    }
    return out;
  }

  fs::path shop = t.dir / "shop";
  std::shared_ptr<Bridge> bridge_ptr = std::make_shared<Bridge>(Bridge{new_bridge()});
  test::FakeEnv env{{kBridgeOverrideEnv, TAVRELON_FAKE_BRIDGE}};
  WorkerState worker;
};

TEST_F(WaLinked, AQueuedMessageGoesOutWithTheBridgesId) {
  connect("send ok wamid.HBgM");
  const int64_t id = enqueue("bill");
  // Read after the enqueue, so the difference below belongs to the step alone.
  const size_t before = events("wa-queue");
  ASSERT_TRUE(step());
  EXPECT_EQ(row(id, "status || ' ' || provider_id || ' ' || attempts"), "sent wamid.HBgM 1");
  EXPECT_EQ(events("wa-queue") - before, 2u);
  // The protocol's lines: compact, keys in byte order, the picture key always there.
  const auto cmds = log_lines(shop, "cmd ");
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], R"({"authDir":")" + (shop / "wa-auth").string() + R"(","cmd":"start"})");
  EXPECT_EQ(cmds[1], R"({"cmd":"send","id":1,"image":"","text":"Hello","to":"919876543210"})");

  // Nothing due: no send and no event.
  const size_t after = events("wa-queue");
  ASSERT_TRUE(step());
  EXPECT_EQ(events("wa-queue"), after);
}

TEST_F(WaLinked, PassingFailuresRetryThenFailAndFiveInARowPause) {
  // Five scripted failures are used up by three tries of the first message and one try each of the
  // next two, which makes the fifth failure in a row fall on the third message.
  connect("send fail failed Network down\nsend fail failed Network down\nsend fail failed Network down\n"
          "send fail failed Network down\nsend fail failed Network down");
  const int64_t id = enqueue("bill");
  // Pulls the retry time back to zero, so the test need not wait out the delay.
  const auto due_now = [&] { exec("UPDATE wa_messages SET not_before = 0 WHERE id = " + std::to_string(id)); };
  // The first retry waits one minute and the second five; the third failure is final. The clock
  // runs on during a step, so the due time is checked against the readings from before and after
  // it.
  for (int64_t delay : {60'000, 300'000}) {
    const int64_t before = platform::now_ms();
    ASSERT_TRUE(step());
    const int64_t not_before = std::stoll(row(id, "not_before"));
    EXPECT_EQ(row(id, "status || ' ' || last_error"), "queued Network down");
    EXPECT_GE(not_before, before + delay);
    EXPECT_LE(not_before, platform::now_ms() + delay);
    due_now();
  }
  ASSERT_TRUE(step());
  EXPECT_EQ(row(id, "status || ' ' || attempts || ' ' || last_error"), "failed 3 Network down");
  EXPECT_FALSE(stored().paused);

  enqueue("bill", "Second");
  ASSERT_TRUE(step());
  EXPECT_FALSE(stored().paused);
  enqueue("bill", "Third");
  ASSERT_TRUE(step());
  EXPECT_TRUE(stored().paused);
  EXPECT_EQ(stored().pause_reason, "5 messages failed in a row; sending paused to protect the number");
  // The pause sets the count back to zero, so a resumed queue does not pause again on its next
  // single failure.
  EXPECT_EQ(worker.failures, 0);
}

TEST_F(WaLinked, APermanentFailureEndsAtOnceAndKeepsTheCount) {
  connect("send fail not_on_whatsapp This number is not on WhatsApp");
  // Starts from a number other than zero, so that both a reset and an increase would be noticed.
  worker.failures = 3;
  const int64_t id = enqueue("bill");
  ASSERT_TRUE(step());
  EXPECT_EQ(row(id, "status || ' ' || last_error"), "failed This number is not on WhatsApp");
  EXPECT_EQ(worker.failures, 3);
}

TEST_F(WaLinked, TheStopFooterGoesOnlyOnLoyaltyAndRemindersWithoutStop) {
  connect();
  const std::string footer(kStopFooter);
  // "STOP" is looked for in capitals: "Reply STOP" is taken as an opt-out hint and gets no footer,
  // while "reply stop to end" still gets one. A text in Hindi gets the Hindi footer, and a bill
  // gets none.
  const struct {
    std::string kind, body, sent;
  } cases[] = {
      {"reminder", "Dues 500", "Dues 500" + footer},
      {"reminder", "reply stop to end", "reply stop to end" + footer},
      {"loyalty", "Points! Reply STOP", "Points! Reply STOP"},
      {"loyalty", "Points 40", "Points 40" + footer},
      {"reminder", "राम जी, ₹500 बाकी", "राम जी, ₹500 बाकी" + std::string(kStopFooterHi)},
      {"bill", "Bill 12", "Bill 12"},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    enqueue(c.kind, c.body);
    ASSERT_TRUE(step());
    want.push_back(c.sent);
  }
  settings("linked", [](WaSettings& s) { s.linked.stop_footer = false; });
  enqueue("reminder", "Dues 700");
  ASSERT_TRUE(step());
  want.push_back("Dues 700");
  EXPECT_EQ(sends(), want);
}

TEST_F(WaLinked, AnUnansweredSendFailsOnceAndIsNotSentAgain) {
  // Shortens the wait for an answer to 200 ms, as the script drops the send without one.
  set_wa_waits({.reply = 200});
  connect("send drop");
  const int64_t id = enqueue("bill");
  ASSERT_TRUE(step());
  // The message may have gone out although no answer came, so a retry could deliver it twice. It
  // fails for good on the first attempt and does not count towards the pause.
  EXPECT_EQ(row(id, "status || ' ' || last_error"), "failed " + std::string(kBridgeNoAnswer));
  EXPECT_EQ(worker.failures, 0);
  ASSERT_TRUE(step());
  EXPECT_EQ(row(id, "attempts"), "1");
  // The log is written by another process, so its line is awaited before the sends are counted.
  ASSERT_TRUE(wait_until([&] { return !sends().empty(); }));
  EXPECT_EQ(sends().size(), 1u);
  EXPECT_TRUE(bridge_ptr->state->pending.empty());
}

TEST_F(WaLinked, AStandInThatDiesFailsWaitingSendsAndShowsOff) {
  connect("send drop\nsend drop");
  std::vector<std::thread> waiting;
  // Sized before the threads start, so each one writes to a slot of its own that does not move.
  std::vector<BridgeSent> got(2);
  for (int i = 0; i < 2; ++i)
    waiting.emplace_back([&, i] { got[i] = send_via_bridge(*bridge_ptr, kPhone, "Hi", ""); });
  ASSERT_TRUE(wait_until([&] { return sends().size() == 2; }));
  ::kill(first_pid(log_lines(shop, "start ")), SIGKILL);
  for (auto& w : waiting) w.join();
  for (const auto& g : got) {
    // A bridge that dies allows a retry, unlike the answer that never comes from a running one.
    EXPECT_EQ(g.kind, BridgeSent::Retry);
    EXPECT_EQ(g.text, kBridgeStopped);
  }
  // The page was told before the waiting sends went.
  EXPECT_EQ(last_link_event()["status"], "off");
  EXPECT_EQ(link().status, "off");
  EXPECT_FALSE(bridge_running(*bridge_ptr));
  // Not connected any more: a send fails at once and writes nothing.
  EXPECT_EQ(send_via_bridge(*bridge_ptr, kPhone, "Hi", "").text, "WhatsApp is not connected");
}

TEST_F(WaLinked, ABridgeThatIgnoresStopIsKilledAfterTheGrace) {
  // The stand-in notes the stop as it reads it, which a busy machine may
  // put off for a while: the grace leaves room for that.
  set_wa_waits({.linked_stop = 2000});
  script("ignore-stop");
  ASSERT_TRUE(start());
  // The first command is the start, so the process has written its id and is reading its input by
  // now.
  ASSERT_TRUE(wait_until([&] { return log_lines(shop, "cmd ").size() == 1; }));
  const pid_t pid = first_pid(log_lines(shop, "start "));
  const auto t0 = Clock::now();
  bridge_shutdown(*bridge_ptr);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_FALSE(alive(pid));
  EXPECT_EQ(log_lines(shop, "cmd ").back(), R"({"cmd":"stop"})");
}

TEST_F(WaLinked, ARestrictionPausesAndTheWorkerDoesNotStartItAgain) {
  login();
  script(kConnected + "\n" + R"(emit {"event":"disconnected","reason":"forbidden","final":true})" + "\nexit 0");
  ASSERT_TRUE(step());
  // The status and the end of the process arrive separately, so both are awaited.
  ASSERT_TRUE(wait_until([&] { return link().status == "forbidden" && !bridge_running(*bridge_ptr); }));
  EXPECT_TRUE(stored().paused);
  EXPECT_EQ(stored().pause_reason, "WhatsApp restricted this number. Sending stopped; check WhatsApp on the phone.");
  // The settings of the fixture carry no link date; the "connected" event has set it.
  EXPECT_GT(stored().linked_since, 0);
  // The login is still on disk and a pause alone does not hold the worker back, so it is the
  // "forbidden" state that prevents a second start.
  ASSERT_TRUE(step());
  EXPECT_EQ(log_lines(shop, "start ").size(), 1u);
  EXPECT_EQ(link().detail, "forbidden");
}

TEST_F(WaLinked, TheWorkerStartsTheBridgeOnlyForASavedLoginAndSwitchesEngines) {
  // Paused and without a login, the step succeeds and starts nothing.
  settings("linked", [](WaSettings& s) { s.paused = true; });
  ASSERT_TRUE(step());
  EXPECT_FALSE(bridge_running(*bridge_ptr));
  login();
  ASSERT_TRUE(step());  // paused, and still started
  EXPECT_EQ(bridge_mode(*bridge_ptr), "linked");

  settings("webjs");
  // For this engine the saved login is the "session" folder, not a creds.json file.
  fs::create_directories(shop / "wa-webjs" / "session");
  ASSERT_TRUE(step());
  EXPECT_EQ(bridge_mode(*bridge_ptr), "webjs");
  const std::string webjs_start = R"({"authDir":")" + (shop / "wa-webjs").string() + R"(","cmd":"start"})";
  // The new process reads its start command some time after the step has returned.
  ASSERT_TRUE(wait_until([&] {
    const auto c = log_lines(shop, "cmd ");
    return !c.empty() && c.back() == webjs_start;
  }));
  const auto starts = log_lines(shop, "start ");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_TRUE(starts[1].ends_with(" --webjs")) << starts[1];
  const auto cmds = log_lines(shop, "cmd ");
  // Searched for in the whole log, because the start of the second engine comes after the stop of
  // the first.
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), R"({"cmd":"stop"})"), cmds.end());
}

TEST_F(WaLinked, SavingTheSettingsStopsABridgeThatNoLongerFitsTheMode) {
  act_as(perms_preset_manager());
  // Fills in the cloud fields each time, so that one helper can save all the modes.
  const auto save = [&](const std::string& mode) {
    json s = ok_body(call("wa_settings"));
    s["mode"] = mode;
    s["cloud"]["phoneNumberId"] = "106540352242922";
    s["cloud"]["accessToken"] = "EAAG-secret-token-abcd";
    return call("wa_save_settings", {{"settings", s}});
  };
  connect();
  EXPECT_FALSE(save("off").ok) << "a refused save leaves the bridge";
  EXPECT_TRUE(bridge_running(*bridge_ptr));
  act_as(perms_preset_owner());
  ASSERT_TRUE(save("linked").ok);
  EXPECT_TRUE(bridge_running(*bridge_ptr)) << "the mode it was started with";
  // The bridge ended in the round before, so each round goes back to "linked" and connects again.
  for (const char* mode : {"webjs", "cloud", "off"}) {
    ASSERT_TRUE(save("linked").ok);
    connect();
    ASSERT_TRUE(save(mode).ok) << mode;
    EXPECT_FALSE(bridge_running(*bridge_ptr)) << mode;
    EXPECT_EQ(log_lines(shop, "cmd ").back(), R"({"cmd":"stop"})") << mode;
  }
}

TEST_F(WaLinked, TheClosedProgramsWorkerStartsNoBridge) {
  // A worker that outlived its states would start the bridge again here.
  set_wa_waits({.tick = 10});
  login();
  script(kConnected);
  auto worker = spawn_wa_worker(h.shell, states);
  // The close handler gets only the shell and the states, so the worker has to be registered for
  // it to be found and stopped.
  states.put(worker);
  ASSERT_TRUE(wait_until([&] { return bridge_running(*bridge_ptr); }));
  on_main_window_close(h.shell, states);
  EXPECT_FALSE(bridge_running(*bridge_ptr));
  const size_t starts = log_lines(shop, "start ").size();
  // At a tick of 10 ms this leaves room for about twenty more passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(log_lines(shop, "start ").size(), starts);
  EXPECT_FALSE(bridge_running(*bridge_ptr));
}

TEST_F(WaLinked, StartsAtOnceLeaveOneBridge) {
  act_as(perms_preset_owner());
  login();
  std::vector<std::thread> racers;
  // Two link commands and one worker step race, and each of them would start a bridge if it came
  // alone.
  for (int i = 0; i < 2; ++i) racers.emplace_back([&] { EXPECT_TRUE(call("wa_link_start").ok); });
  racers.emplace_back([&] { EXPECT_TRUE(step()); });
  for (auto& r : racers) r.join();
  // Each process started counts once, whenever it gets round to its log.
  {
    std::lock_guard lk(bridge_ptr->state->mu);
    EXPECT_EQ(bridge_ptr->state->generation, 1u);
  }
  ASSERT_TRUE(wait_until([&] { return !log_lines(shop, "start ").empty(); }));
  EXPECT_EQ(log_lines(shop, "start ").size(), 1u);
}

TEST_F(WaLinked, AnOptOutIsReadAsDigits) {
  script(R"(emit {"event":"optout","from":"+91 98765 43210"})");
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_until([&] {
    // The bridge's reader writes on this connection from its own thread.
    auto held = lock_db(*t.db);
    // A failed lock or query only means another try of the poll. The lock keeps this read apart
    // from the writes of the reader.
    if (!held) return false;
    auto n = query_int(*held, "SELECT count(*) FROM wa_optout");
    return n && *n == 1;
  }));
  EXPECT_EQ(text("SELECT phone || ' ' || reason FROM wa_optout"), kPhone + " replied STOP on WhatsApp");
  // The event may come after the row can already be read, so it has a wait of its own.
  EXPECT_TRUE(wait_until([&] { return events("wa-queue") == 1; }));
  auto r = enqueue_message(conn(), shop / "wa-media", "linked", false, NewMessage{.phone = kPhone, .kind = "bill", .body = "B"});
  EXPECT_EQ(r.value().outcome, "opted_out");
}

TEST_F(WaLinked, AReplyReachesItsHandlerAsDigitsAndAnAnswerTellsTheQueue) {
  // The unanswered reply first: once the answered one has told the queue, the
  // first is long done.
  script(R"(emit {"event":"reply","from":"919000000001","text":"hi","name":""})" "\n"
         R"(emit {"event":"reply","from":"+91 98765 43210","text":"5","name":"Asha"})");
  // The handler runs on the bridge's reader thread while the test polls `seen`.
  std::mutex mu;
  std::vector<std::string> seen;
  ASSERT_TRUE(start("linked", [&](Db&, const fs::path& media, const std::string& from, const std::string& text,
                                  const std::string& name) {
    std::lock_guard lk(mu);
    seen.push_back(from + " " + text + " " + name + " " + media.filename().string());
    // True tells the bridge that the reply was answered, so only "5" may lead to a queue event.
    return text == "5";
  }));
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lk(mu);
    return seen.size() == 2;
  }));
  // The two spaces surround the empty name.
  EXPECT_EQ(seen[0], "919000000001 hi  wa-media");
  EXPECT_EQ(seen[1], kPhone + " 5 Asha wa-media");
  ASSERT_TRUE(wait_until([&] { return events("wa-queue") >= 1; }));
  EXPECT_EQ(events("wa-queue"), 1);
}

TEST_F(WaLinked, LinkStatesFollowTheBridgesEvents) {
  script(R"(emit {"event":"qr","qr":"2@abc"})" "\n"
         R"(emit {"event":"pairing_code","code":"WXYZ-1234"})" "\n"
         R"(emit {"event":"disconnected","reason":"connection lost"})" "\n"
         R"(emit {"event":"disconnected","reason":"logged_out","final":true})");
  ASSERT_TRUE(start());
  // One event for each scripted line; the start itself adds none, as the first one seen is already
  // the QR code.
  ASSERT_TRUE(wait_until([&] { return events("wa-link") == 4; }));
  std::vector<json> seen;
  {
    std::lock_guard lk(h.shell.mu);
    for (const auto& e : h.shell.events)
      if (e.event == "wa-link") seen.push_back(json::parse(e.payload));
  }
  EXPECT_EQ(seen[0]["status"], "qr");
  EXPECT_NE(seen[0]["qrSvg"].get<std::string>().find("<svg"), std::string::npos);
  // Compared whole, to show that the pairing state has dropped the QR picture of the event before.
  EXPECT_EQ(seen[1], json::parse(R"({"status":"pairing","qrSvg":"","pairingCode":"WXYZ-1234","me":"","detail":""})"));
  // A disconnect that is not final shows as "reconnecting" with the reason as detail, while a
  // final one turns its reason into the status.
  EXPECT_EQ(seen[2]["status"], "reconnecting");
  EXPECT_EQ(seen[2]["detail"], "connection lost");
  EXPECT_EQ(seen[3]["status"], "logged_out");
}

TEST_F(WaLinked, TheCloudRoadFollowsItsSendersOutcome) {
  settings("cloud");
  std::vector<CloudSent> answers = {CloudError{CloudError::Retry, "try later"}, std::string("wamid.C1"),
                                    CloudError{CloudError::Setup, "the access token expired"}};
  std::vector<std::string> bodies;
  // Takes the place of the sender that would call the API, and hands out the prepared answers in
  // order. The body is a view, so it is copied for the check at the end.
  worker.cloud = [&](const CloudConfig&, std::string_view, std::string_view, std::string_view body,
                     const std::vector<std::string>&, std::string_view) {
    bodies.emplace_back(body);
    CloudSent a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  NewMessage m{.phone = kPhone, .kind = "reminder", .body = "Dues 500"};
  const int64_t id = enqueue_message(conn(), shop / "wa-media", "cloud", false, m).value().id;
  ASSERT_TRUE(step());
  EXPECT_EQ(row(id, "status || ' ' || last_error"), "queued try later");
  // The retry answer has put the message off, so it is made due again.
  exec("UPDATE wa_messages SET not_before = 0");
  ASSERT_TRUE(step());
  EXPECT_EQ(row(id, "status || ' ' || provider_id"), "sent wamid.C1");
  const int64_t second = enqueue_message(conn(), shop / "wa-media", "cloud", false, m).value().id;
  ASSERT_TRUE(step());
  EXPECT_EQ(row(second, "status || ' ' || last_error"), "failed the access token expired");
  // A setup error pauses at the first occurrence, with its own text as the reason, and does not
  // wait for five failures.
  EXPECT_TRUE(stored().paused);
  EXPECT_EQ(stored().pause_reason, "the access token expired");
  EXPECT_EQ(bodies, std::vector<std::string>(3, "Dues 500"));  // no footer on this road
  EXPECT_FALSE(bridge_running(*bridge_ptr));
}

TEST_F(WaLinked, InCloudModeTheWorkerSendsAQueuedBillToTheApi) {
  test::FakeCloudApi api;
  api.route();
  settings("cloud", [](WaSettings& s) {
    s.cloud.phone_number_id = "106540352242922";
    s.cloud.access_token = "EAVCx7FL2ZZuvXUIdgZkfQxiCpvWiqx4303833815";
    s.cloud.bill = {.name = "bill_v2", .lang = "en"};
  });
  // worker.cloud is left unset in this test, so the worker's own sender makes the request. The
  // template name then comes from the settings for the kind "bill".
  NewMessage m{.phone = kPhone, .kind = "bill", .ref_id = 7, .body = "Bill 7", .template_params = {"Asha", "7"}};
  const int64_t id = enqueue_message(conn(), shop / "wa-media", "cloud", false, m).value().id;
  ASSERT_TRUE(step());
  EXPECT_EQ(row(id, "status || ' ' || provider_id"), "sent wamid.1");
  ASSERT_EQ(api.requests().size(), 1u);
  EXPECT_EQ(api.requests()[0].json()["template"]["name"], "bill_v2");
}

// The same fixture under a second name, which groups the link commands in the test report.
class WaLinkCommands : public WaLinked {};

TEST_F(WaLinkCommands, OnlyTheOwnerLinksAndAPhoneNeedsItsCountryCode) {
  act_as(perms_preset_cashier());
  for (const char* name : {"wa_link_start", "wa_link_logout"})
    EXPECT_EQ(error_message(call(name)), "not allowed for you: WhatsApp settings. Ask the owner") << name;
  // The number is bad as well, yet the missing right is what gets reported, so rights are checked
  // first.
  EXPECT_EQ(error_message(call("wa_link_pair", {{"phone", "12345"}})),
            "not allowed for you: WhatsApp settings. Ask the owner");
  EXPECT_TRUE(log_lines(shop, "start ").empty());

  act_as(perms_preset_owner());
  // Five digits, a leading zero, seven digits and sixteen digits; each is refused before a process
  // is started.
  for (const char* bad : {"12345", "0987654321", "9198765", "9198765432101234"})
    EXPECT_EQ(error_message(call("wa_link_pair", {{"phone", bad}})), "enter the WhatsApp number with country code")
        << bad;
  EXPECT_TRUE(log_lines(shop, "start ").empty());
  // Pairing starts the bridge itself, and the number goes to it as digits only.
  ok_body(call("wa_link_pair", {{"phone", "+91 98765 43210"}}));
  ASSERT_TRUE(wait_until([&] { return link().status == "pairing"; }));
  EXPECT_EQ(link().pairing_code, "ABCD-EFGH");
  EXPECT_EQ(log_lines(shop, "cmd ").back(), R"({"cmd":"pair","phone":"919876543210"})");

  // Started already with the engine: the state as it stands, no second process.
  EXPECT_EQ(ok_body(call("wa_link_start"))["status"], "pairing");
  EXPECT_EQ(log_lines(shop, "start ").size(), 1u);

  // Gives the logout a saved login to remove.
  login();
  ok_body(call("wa_link_logout"));
  EXPECT_FALSE(fs::exists(shop / "wa-auth"));
  EXPECT_FALSE(bridge_running(*bridge_ptr));
  EXPECT_EQ(last_link_event(), json::parse(R"({"status":"logged_out","qrSvg":"","pairingCode":"","me":"","detail":""})"));
  EXPECT_EQ(log_lines(shop, "cmd ").back(), R"({"cmd":"stop"})");
}

TEST_F(WaLinkCommands, AMissingProgramShowsMissing) {
  // Covers the override of the fixture until the test ends, with a path where no program exists.
  test::FakeEnv none{{kBridgeOverrideEnv, (shop / "no-such-program").string()}};
  act_as(perms_preset_owner());
  EXPECT_EQ(error_message(call("wa_link_start")), kBridgeMissing);
  EXPECT_EQ(last_link_event()["status"], "missing");
  EXPECT_EQ(link().detail, kBridgeMissing);
}

TEST_F(WaLinked, TheStatusAnswersWhileASendWaits) {
  // The send is never answered: it waits until the bridge stops, however
  // slowly the status comes back.
  connect("send drop");
  enqueue("bill");
  // The step blocks until its send is answered, so it runs on a thread of its own.
  std::thread sending([&] { EXPECT_TRUE(step()); });
  ASSERT_TRUE(wait_until([&] { return sends().size() == 1; }));
  EXPECT_EQ(ok_body(call("wa_status"))["link"]["status"], "connected");
  {
    std::lock_guard lk(bridge_ptr->state->mu);
    // The entry is still pending, so the status came back during the wait and not after it.
    EXPECT_EQ(bridge_ptr->state->pending.size(), 1u) << "the status waited for the send";
  }
  // Ends the waiting send; without this the join would last until the wait for the answer runs
  // out.
  bridge_shutdown(*bridge_ptr);
  sending.join();
}

// The real program: the worker starts the stand-in for a saved login, and
// ending serve mode ends the stand-in within its grace, also one that
// ignores the stop.
TEST(WaLinkedServe, EndingServeModeEndsTheBridge) {
  test::TempDir data;
  {
    // The first run creates the key and the database, and has to end before the test opens them
    // itself.
    test::ServeProcess first = test::ServeProcess::start({.data = data.path()});
    ASSERT_TRUE(first.serving()) << first.err;
    ASSERT_EQ(first.stop(), 0) << first.err;
  }
  {
    auto key = load_vault_key(data.path());
    ASSERT_TRUE(key);
    auto conn = open_db(data.path() / "tavrelon.db", *key);
    ASSERT_TRUE(conn);
    WaSettings s;
    s.mode = "linked";
    ASSERT_TRUE(save_wa_settings(*conn, s));
    // Closed before the program starts again on the same database.
    sqlite3_close_v2(*conn);
  }
  fs::create_directories(data.path() / "wa-auth");
  std::ofstream(data.path() / "wa-auth" / "creds.json") << "{}";
  std::ofstream(data.path() / "wa-standin-script.txt") << "ignore-stop\n";
  test::ServeProcess p =
      test::ServeProcess::start({.data = data.path(), .env = {{kBridgeOverrideEnv, TAVRELON_FAKE_BRIDGE}}});
  ASSERT_TRUE(p.serving()) << p.err;
  ASSERT_TRUE(wait_until([&] { return !log_lines(data.path(), "start ").empty(); }));
  const pid_t bridge = first_pid(log_lines(data.path(), "start "));
  const auto t0 = Clock::now();
  EXPECT_EQ(p.stop(), 0) << p.err;
  // Within the bridge's grace and the close's other steps, far short of a send's 90 s wait for its answer.
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
  // The bridge is a child of the served program, not of this test, so its end can only be polled
  // for.
  EXPECT_TRUE(wait_until([&] { return !alive(bridge); }));
}

}  // namespace
}  // namespace tv
