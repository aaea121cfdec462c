/*
 * Runs a background thread that moves at most one queued message per step through its statuses. A
 * step loads the settings, claims a message by marking it `sending`, sends it with the database
 * unlocked, then locks again to record the outcome. WorkerState carries the failure count and the
 * last send start from step to step; it lives in the thread's own loop and needs no lock, while
 * `mu_` guards the stop flag.
 */
#include "wa/worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include "command/shell_api.h"
#include "command/states.h"
#include "db/mod.h"
#include "platform/clock.h"
#include "wa/linked.h"
#include "wa/pacing.h"
#include "wa/queue.h"
#include "wa/settings.h"

namespace tv {

namespace {

constexpr std::string_view kOptedOut = "customer asked not to get messages";

void announce_queue(ShellApi& app) { (void)app.emit("", "wa-queue", "null"); }

// The limits for this one message: urgent ones ignore quiet hours, and a
// one-time code is held only by the per-minute limit and the gap.
Protection paced_for(Protection p, const NextMessage& m) {
  if (m.urgent) p.quiet_from = p.quiet_to = 0;
  if (m.kind == "otp") {
    p.warmup = false;
    p.quiet_from = p.quiet_to = 0;
    p.daily_limit = p.per_customer_daily = std::numeric_limits<int64_t>::max();
  }
  return p;
}

double random_fraction(const platform::RandomSource& random) {
  uint8_t b[2] = {0, 0};
  random(b, sizeof b);
  // Two bytes make 0 to 65535, so both ends can occur: 0xFF 0xFF gives exactly 1.0.
  return static_cast<double>(b[0] | (b[1] << 8)) / 65535.0;
}

// Devanagari (U+0900 to U+097F) is E0 A4 xx or E0 A5 xx in UTF-8.
bool has_devanagari(std::string_view s) {
  // Written as i + 1 < size() because size() - 1 would wrap round on an empty string. The mask
  // 0xFE drops the lowest bit, so A4 and A5 both match.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xE0 && (static_cast<unsigned char>(s[i + 1]) & 0xFE) == 0xA4) return true;
  return false;
}

std::string with_footer(const NextMessage& m, bool stop_footer) {
  if (stop_footer && (m.kind == "loyalty" || m.kind == "reminder") && m.body.find("STOP") == std::string::npos)
    return m.body + std::string(has_devanagari(m.body) ? kStopFooterHi : kStopFooter);
  return m.body;
}

Status pause_sending(sqlite3* conn, const std::string& reason) {
  // Loads the settings afresh: the step's copy was read before the send, and saving it would undo
  // whatever the owner changed meanwhile.
  TV_TRY(WaSettings s, load_wa_settings(conn));
  s.paused = true;
  s.pause_reason = reason;
  return save_wa_settings(conn, s);
}

}  // namespace

Status wa_worker_step(ShellApi& app, States& states, WorkerState& w) {
  Db* db = states.get<Db>();
  DataDir* dir = states.get<DataDir>();
  Bridge* bridge = states.get<Bridge>();
  if (!db || !dir || !bridge) return {};

  WaSettings s;
  {
    TV_TRY(DbLock conn, lock_db(*db));
    TV_TRY(s, load_wa_settings(conn));
  }
  const bool linked_mode = s.mode == "linked" || s.mode == "webjs";
  // Comes before the off and paused test, so a paused shop still gets its bridge back. The
  // statuses below keep a bridge that can't run from being started again at each tick.
  if (linked_mode && bridge_mode(*bridge) != s.mode && bridge_has_login(dir->path, s.mode)) {
    const std::string status = bridge_link_state(*bridge).status;
    if (status != "missing" && status != "no_browser" && status != "forbidden")
      (void)start_bridge(*bridge, BridgeHost{&app, db, dir->path, bridge->on_reply}, s.mode);
  }
  if (s.mode == "off" || s.paused) return {};

  // "linked" and "webjs" share one channel in the queue, so a message queued under either can go
  // out under the other.
  const std::string road = s.mode == "cloud" ? "cloud" : "linked";
  if (road == "linked") {
    const std::string engine = s.mode == "webjs" ? "webjs" : "linked";
    if (bridge_link_state(*bridge).status != "connected" || bridge_mode(*bridge) != engine) return {};
  }
  const Protection& limits = protection_of(s);
  const int64_t now = std::max<int64_t>(0, platform::now_ms());

  NextMessage m;
  SendDecision decision;
  {
    TV_TRY(DbLock conn, lock_db(*db));
    TV_TRY(auto next, next_queued_message(conn, road, now));
    if (!next) {
      // Nothing due also covers messages waiting for a later time, so the count spans only
      // failures with no idle step between them.
      w.failures = 0;
      return {};
    }
    m = std::move(*next);
    bool opted_out = false;
    if (m.kind != "otp" && m.kind != "test") {
      TV_TRY(opted_out, is_opted_out(conn, m.to_phone));
    }
    if (opted_out) {
      decision = {.kind = SendDecision::Kind::Skip, .reason = std::string(kOptedOut)};
    } else {
      const int64_t offset = platform::standard_utc_offset_s(now) * 1000;
      TV_TRY(SendCounts counts, send_counts(conn, road, m.to_phone, now, offset, s.linked_since));
      // The start kept in memory also covers sends that failed, so the gap is kept after those
      // too.
      counts.last_sent_at = std::max(counts.last_sent_at, w.last_send_start);
      decision = next_send_time(paced_for(limits, m), counts, now, offset, random_fraction(w.random));
      // A test message is never dropped by the per-customer limit.
      if (m.kind == "test" && decision.kind == SendDecision::Kind::Skip) decision = {};
    }
  }

  {
    TV_TRY(DbLock conn, lock_db(*db));
    switch (decision.kind) {
      case SendDecision::Kind::Wait:
        // The empty error keeps this from counting as an attempt; only the due time moves.
        TV_CHECK(set_message_status(conn, m.id, "queued", "", "", decision.until));
        break;
      case SendDecision::Kind::Skip:
        TV_CHECK(set_message_status(conn, m.id, "skipped", decision.reason, "", 0));
        break;
      case SendDecision::Kind::Now:
        // Stored before the send: if the program stops midway, the next start finds the row
        // `sending` and fails it instead of sending it twice.
        TV_CHECK(set_message_status(conn, m.id, "sending", "", "", 0));
        break;
    }
  }
  if (decision.kind == SendDecision::Kind::Now) w.last_send_start = platform::now_ms();
  announce_queue(app);
  if (decision.kind != SendDecision::Kind::Now) return {};

  // No lock is held while the road answers.
  enum class Outcome { Sent, Retry, Permanent, Setup } outcome;
  std::string text;
  if (road == "cloud") {
    CloudSent r = w.cloud(s.cloud, m.to_phone, m.kind, m.body, m.template_params, m.media_path);
    if (auto* id = std::get_if<std::string>(&r)) {
      outcome = Outcome::Sent;
      text = *id;
    } else {
      const CloudError& e = std::get<CloudError>(r);
      outcome = e.kind == CloudError::Setup ? Outcome::Setup
                : e.kind == CloudError::Permanent ? Outcome::Permanent
                                                   : Outcome::Retry;
      text = e.text;
    }
  } else {
    // The footer is added only on this road; the cloud sender gets the body as it is.
    BridgeSent r = send_via_bridge(*bridge, m.to_phone, with_footer(m, limits.stop_footer), m.media_path);
    outcome = r.kind == BridgeSent::Sent ? Outcome::Sent
              : r.kind == BridgeSent::Permanent ? Outcome::Permanent
                                                : Outcome::Retry;
    text = std::move(r.text);
  }

  {
    TV_TRY(DbLock conn, lock_db(*db));
    switch (outcome) {
      case Outcome::Sent:
        w.failures = 0;
        TV_CHECK(set_message_status(conn, m.id, "sent", "", text, 0));
        break;
      case Outcome::Retry: {
        ++w.failures;
        // `attempts` holds the sends before this one. The first failure waits 60 s, the second 300
        // s, and the third is final. The wait runs from the step's start, so a slow send uses up
        // part of it.
        const int64_t attempt = m.attempts + 1;
        if (attempt <= 2) TV_CHECK(set_message_status(conn, m.id, "queued", text, "", now + (attempt == 1 ? 60'000 : 300'000)));
        else TV_CHECK(set_message_status(conn, m.id, "failed", text, "", 0));
        break;
      }
      // Neither raises nor resets the failure count: the fault lies with this message, not with
      // the road.
      case Outcome::Permanent:
        TV_CHECK(set_message_status(conn, m.id, "failed", text, "", 0));
        break;
      // A setup error would meet the next messages too, so sending pauses at once instead of
      // failing them one by one.
      case Outcome::Setup:
        TV_CHECK(set_message_status(conn, m.id, "failed", text, "", 0));
        TV_CHECK(pause_sending(conn, text));
        break;
    }
  }
  if (w.failures >= limits.pause_after_failures) {
    {
      TV_TRY(DbLock conn, lock_db(*db));
      TV_CHECK(pause_sending(conn, std::to_string(w.failures) +
                                       " messages failed in a row; sending paused to protect the number"));
    }
    // Starts from zero, so the first failure after the owner resumes doesn't pause sending again.
    w.failures = 0;
  }
  announce_queue(app);
  return {};
}

// `thread_` is the last member declared, so the mutex, the condition and the flag exist before
// run() uses them.
WaWorker::WaWorker(ShellApi& app, States& states) : thread_([this, &app, &states] { run(app, states); }) {}

WaWorker::~WaWorker() { stop(); }

void WaWorker::request_stop() {
  {
    std::lock_guard lk(mu_);
    // Set under the lock, so the worker can't test the flag, miss the change and then sleep
    // through the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
}

void WaWorker::stop() {
  request_stop();
  // A thread can't join itself, and a later stop() finds nothing left to join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void WaWorker::run(ShellApi& app, States& states) {
  WorkerState w;
  for (;;) {
    {
      std::unique_lock lk(mu_);
      // Waits before stepping, so the first step comes one tick after the start, and a stop ends
      // the wait early.
      if (wake_.wait_for(lk, std::chrono::milliseconds(wa_waits().tick), [&] { return stopping_; })) return;
    }
    // A failed step is only logged; the loop goes on with the same WorkerState.
    if (auto st = wa_worker_step(app, states, w); !st)
      std::fprintf(stderr, "whatsapp worker: %s\n", st.error().message().c_str());
  }
}

std::shared_ptr<WaWorker> spawn_wa_worker(ShellApi& app, States& states) {
  // Before the first step and before any command: a row left `sending` by
  // the last run may have reached the customer, so it is not sent again by
  // itself. A failure leaves the rows to the next start.
  if (Db* db = states.get<Db>()) {
    if (auto conn = lock_db(*db)) (void)reset_sending(*conn);
  }
  return std::make_shared<WaWorker>(app, states);
}

}  // namespace tv
