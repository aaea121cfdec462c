/*
 * Runs the WhatsApp link as a child process and talks to it in lines of JSON. A start launches the
 * process, detaches a thread that reads its output and writes a "start" command; the thread turns
 * events into link state, settings, opt-outs and incoming replies, and hands each numbered answer
 * to the send waiting for it. `ops` lets one start, pairing, logout or shutdown run at a time and
 * is taken before `mu`, which guards the process record, the link state and the pending sends.
 * Each start raises a generation number, by which an older reader learns that it was replaced.
 */
#include "wa/linked.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/qr.h"
#include "base/text.h"
#include "command/shell_api.h"
#include "db/mod.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "wa/queue.h"
#include "wa/settings.h"

namespace tv {

namespace fs = std::filesystem;
using ipc::json;

namespace {

std::mutex g_waits_mu;
WaWaits g_waits;

void sleep_ms(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Any name but "webjs" counts as "linked", so the engine recorded and compared is one of two
// strings.
std::string engine_of(std::string_view engine) { return engine == "webjs" ? "webjs" : "linked"; }

// Each engine has a directory of its own, which logout_bridge removes whole. bridge_has_login
// spells the same names, so they must change together.
fs::path auth_dir(const fs::path& data_dir, std::string_view engine) {
  return data_dir / (engine_of(engine) == "webjs" ? "wa-webjs" : "wa-auth");
}

std::optional<fs::path> find_bridge_program() {
  if (auto over = platform::env_nonempty(kBridgeOverrideEnv)) {
    std::error_code ec;
    // An override naming a file that does not exist finds no program at all; it does not fall back
    // to the one beside this program.
    if (fs::exists(*over, ec)) return fs::path(*over);
    return std::nullopt;
  }
  return platform::program_beside_self({"wa-bridge"});
}

void emit_link(ShellApi& app, const LinkState& link) {
  std::string payload;
  ipc::write_text(link, payload);
  (void)app.emit("", "wa-link", payload);
}

void emit_queue(ShellApi& app) { (void)app.emit("", "wa-queue", "null"); }

// Changes the link state under the lock, then tells the front end.
template <class F>
void change_link(BridgeState& s, ShellApi& app, F&& change) {
  // Copied under the lock and sent after it: `mu` is not recursive, so a listener that asked for
  // the link state during the emit would otherwise block.
  LinkState copy;
  {
    std::lock_guard lk(s.mu);
    change(s.link);
    copy = s.link;
  }
  emit_link(app, copy);
}

// An ended process may still be recorded here until the reader or the next start takes it out, so
// the number alone does not prove that it runs.
bool running_locked(BridgeState& s) { return s.child >= 0 && !platform::child_exited(s.child); }

// The caller holds `mu`, which keeps lines from different threads apart. The line feed ends a
// command; dump() escapes those inside strings, so a message of several lines stays one command.
Status write_text_locked(BridgeState& s, const std::string& text) {
  if (s.input < 0) return AppError::invalid("WhatsApp link is not running");
  auto st = platform::write_all(s.input, text + "\n");
  if (!st) return AppError::invalid("WhatsApp link stopped: " + st.error().detail);
  return {};
}

// Compact, keys in byte order (json's objects are sorted).
Status write_line_locked(BridgeState& s, const json& line) { return write_text_locked(s, line.dump()); }

// Takes a map already swapped out of the state, so no other thread can answer the same promises;
// setting one twice would throw.
void fail_all(std::map<uint64_t, std::promise<BridgeAnswer>>& pending) {
  for (auto& [id, slot] : pending) slot.set_value(BridgeFailure{"not_connected", std::string(kBridgeStopped)});
  pending.clear();
}

// ---- the reader ---------------------------------------------------------

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c >= 0x80) {
      if (c >= 0xC2 && c <= 0xDF) n = 1;
      else if ((c & 0xF0) == 0xE0) n = 2;
      else if (c >= 0xF0 && c <= 0xF4) n = 3;
      else return false;
      // A sequence cut off by the end is refused: E2 82 alone has i = 0 and n = 2, and 2 >= 2
      // fails it, while C3 A9 has n = 1 and passes.
      if (i + n >= s.size()) return false;
      for (size_t k = 1; k <= n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

// A missing key or a value of another type gives the fallback, where a plain get would throw on
// the reader thread.
std::string text_of(const json& j, const char* key, std::string_view fallback = "") {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

bool bool_of(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Changes the stored settings under `Db`; failures lose only the change.
template <class F>
void change_settings(Db* db, F&& change) {
  if (!db) return;
  auto conn = lock_db(*db);
  if (!conn) return;
  auto s = load_wa_settings(*conn);
  if (!s) return;
  // `change` answers false when there is nothing to store, which skips the write. Load and save
  // share one hold of `Db`, so no other change can slip in between.
  if (change(*s)) (void)save_wa_settings(*conn, *s);
}

void put_optout(Db* db, const std::string& phone, bool on) {
  if (!db) return;
  auto conn = lock_db(*db);
  if (!conn) return;
  auto tx = Tx::begin(*conn);
  if (!tx) return;
  if (set_optout(*tx, phone, on, on ? "replied STOP on WhatsApp" : "")) (void)tx->commit();
}


void handle_event(BridgeState& s, const BridgeHost& host, const std::string& event, const json& j) {
  ShellApi& app = *host.app;
  if (event == "qr") {
    auto svg = qr_svg(text_of(j, "qr"), 260);
    std::string pic = svg ? *svg : std::string();
    change_link(s, app, [&](LinkState& l) {
      l.status = "qr";
      l.qr_svg = pic;
      l.pairing_code.clear();
    });
  } else if (event == "pairing_code") {
    const std::string code = text_of(j, "code");
    change_link(s, app, [&](LinkState& l) {
      l.status = "pairing";
      l.pairing_code = code;
      l.qr_svg.clear();
    });
  } else if (event == "connected") {
    change_settings(host.db, [](WaSettings& w) {
      // Set only while it is 0, so a reconnect does not restart the warm-up of the daily limit. A
      // logout sets it back to 0, and the next link starts anew.
      if (w.linked_since != 0) return false;
      w.linked_since = std::max<int64_t>(0, platform::now_ms());
      return true;
    });
    const std::string me = text_of(j, "me");
    // Replaces the whole record, which also drops the QR picture, the pairing code and the last
    // reason.
    change_link(s, app, [&](LinkState& l) { l = LinkState{.status = "connected", .me = me}; });
  } else if (event == "disconnected") {
    const std::string reason = text_of(j, "reason");
    if (reason == "forbidden" || reason == "logged_out") {
      change_settings(host.db, [&](WaSettings& w) {
        if (reason == "forbidden") {
          // Stored with the settings, so the pause outlasts this process, and a later "connected"
          // does not lift it.
          w.paused = true;
          w.pause_reason = "WhatsApp restricted this number. Sending stopped; check WhatsApp on the phone.";
        } else {
          w.linked_since = 0;
        }
        return true;
      });
    }
    const bool final = bool_of(j, "final");
    change_link(s, app, [&](LinkState& l) {
      // These three reasons become the status itself and outlive the process, as read_output keeps
      // them at its end. Another reason gives "off" when final is true, else "reconnecting".
      if (reason == "forbidden" || reason == "no_browser" || reason == "logged_out") l.status = reason;
      else l.status = final ? "off" : "reconnecting";
      l.detail = reason;
      l.qr_svg.clear();
    });
  } else if (event == "reply") {
    // Called on the reader thread without `mu`; the screens are told only when it answers true.
    if (host.db && host.on_reply &&
        host.on_reply(*host.db, host.data_dir / "wa-media", digits_only(text_of(j, "from")), text_of(j, "text"),
                      text_of(j, "name")))
      emit_queue(app);
  } else if (event == "optout" || event == "optin") {
    // Numbers are stored as digits only: "+91 98765 43210" is 919876543210.
    put_optout(host.db, digits_only(text_of(j, "from")), event == "optout");
    emit_queue(app);
  }
  // "log" is diagnostic only, and no diagnostic output is on.
}

void handle_reply(BridgeState& s, const json& j, uint64_t id) {
  std::promise<BridgeAnswer> slot;
  {
    std::lock_guard lk(s.mu);
    auto it = s.pending.find(id);
    if (it == s.pending.end()) return;  // the send gave up already
    // Whoever erases the id owns the promise, here or in send_via_bridge, so it is answered once.
    // It is fulfilled after the lock is released.
    slot = std::move(it->second);
    s.pending.erase(it);
  }
  if (bool_of(j, "ok")) slot.set_value(text_of(j, "messageId"));
  else slot.set_value(BridgeFailure{text_of(j, "code", "failed"), text_of(j, "error", "failed")});
}

bool current(BridgeState& s, uint64_t generation) {
  std::lock_guard lk(s.mu);
  return s.generation == generation;
}

// One line; false ends the reading.
bool handle_line(BridgeState& s, const BridgeHost& host, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Text that is not UTF-8 ends the reading, and read_output then treats the link as stopped. A
  // line that is valid text but no JSON object is merely skipped.
  if (!valid_utf8(line)) return false;
  json j = json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return true;
  auto id = j.find("id");
  // An id is looked at before an event, so a line carrying both counts as an answer. A negative id
  // is not an answer.
  if (id != j.end() && (id->is_number_unsigned() || (id->is_number_integer() && id->get<int64_t>() >= 0))) {
    handle_reply(s, j, id->get<uint64_t>());
  } else if (auto ev = j.find("event"); ev != j.end() && ev->is_string()) {
    handle_event(s, host, ev->get<std::string>(), j);
  }
  return true;
}

// The shared pointer keeps the state alive for this detached thread, which also owns `out` and
// closes it.
void read_output(std::shared_ptr<BridgeState> sp, BridgeHost host, int out, uint64_t generation) {
  BridgeState& s = *sp;
  std::string buf;
  char chunk[8192];
  bool stale = false;
  for (;;) {
    const ssize_t n = ::read(out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    const bool eof = n <= 0;  // a read failure ends the output too
    if (!eof) buf.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    bool stop = false;
    for (;;) {
      const size_t nl = buf.find('\n', start);
      // At the end, a last line without its line feed still counts.
      if (nl == std::string::npos && !(eof && start < buf.size())) break;
      const size_t end = nl == std::string::npos ? buf.size() : nl;
      // Asked again before each line, so lines still buffered from a replaced process are dropped.
      if (!current(s, generation)) {
        stale = stop = true;
        break;
      }
      if (!handle_line(s, host, buf.substr(start, end - start))) {
        stop = true;
        break;
      }
      start = end + 1;
    }
    if (stop || eof) break;
    // Keeps the unfinished line for the next read: after {"a":1}, a line feed and {"b", start is 8
    // and {"b" stays in the buffer.
    buf.erase(0, start);
  }
  ::close(out);
  if (!stale) {
    // One hold for the check and the change, so a process started meanwhile
    // keeps its record and its "starting".
    pid_t child = -1;
    std::map<uint64_t, std::promise<BridgeAnswer>> pending;
    std::optional<LinkState> changed;
    {
      std::lock_guard lk(s.mu);
      if (s.generation == generation) {
        child = s.child;
        // Taking the process out of the record makes this thread the one to reap it; shutdown_held
        // then finds -1 and leaves it alone.
        s.child = -1;
        platform::close_fd(s.input);
        pending.swap(s.pending);
        const std::string& st = s.link.status;
        // These four say why the link ended and stay on the screen; "connected", for example,
        // becomes "off".
        if (st != "missing" && st != "forbidden" && st != "logged_out" && st != "no_browser") s.link.status = "off";
        changed = s.link;
      }
    }
    // The page is told before the waiting sends go: a worker that starts a
    // new bridge once they have failed never has its news overtaken by this.
    if (changed) emit_link(*host.app, *changed);
    fail_all(pending);
    // It closed its output, so it is ending: reaped here, not killed.
    if (child >= 0) platform::wait_child(child);
  }
  {
    std::lock_guard lk(s.mu);
    --s.readers;
  }
  s.readers_cv.notify_all();
}

// ---- starting and stopping (with `ops` held) ------------------------------

void shutdown_held(BridgeState& s) {
  pid_t child = -1;
  std::string engine;
  {
    std::lock_guard lk(s.mu);
    (void)write_line_locked(s, json{{"cmd", "stop"}});
    // Closing the input gives the process an end of input as well, even when the "stop" line could
    // not be written.
    platform::close_fd(s.input);
    child = s.child;
    s.child = -1;
    engine = s.engine;
  }
  if (child < 0) return;
  const WaWaits w = wa_waits();
  const int64_t grace = engine == "webjs" ? w.webjs_stop : w.linked_stop;
  // Looks every 100 ms, with a shorter last sleep: a grace of 250 sleeps 100, 100 and 50, and the
  // check after the loop decides between reaping and killing.
  for (int64_t t = 0; t < grace; t += 100) {
    if (platform::child_exited(child)) {
      platform::wait_child(child);
      return;
    }
    sleep_ms(std::min<int64_t>(100, grace - t));
  }
  if (platform::child_exited(child)) platform::wait_child(child);
  else platform::kill_child(child);
}

Status start_held(BridgeState& s, std::shared_ptr<BridgeState> sp, const BridgeHost& host, const std::string& engine) {
  {
    std::unique_lock lk(s.mu);
    if (running_locked(s)) {
      if (s.engine == engine) return {};
      // shutdown_held locks `mu` itself, so it must be free here; `ops` keeps another start out
      // meanwhile.
      lk.unlock();
      shutdown_held(s);
    }
  }
  const auto program = find_bridge_program();
  if (!program) {
    change_link(s, *host.app, [](LinkState& l) {
      l.status = "missing";
      l.detail = std::string(kBridgeMissing);
    });
    return AppError::invalid(std::string(kBridgeMissing));
  }
  std::vector<std::string> args;
  if (engine == "webjs") args.emplace_back("--webjs");
  auto child = platform::start_child(*program, args, {{"NODE_NO_WARNINGS", "1"}});
  if (!child) return AppError::invalid("couldn't start the WhatsApp link: " + child.error().detail);

  pid_t old = -1;
  std::map<uint64_t, std::promise<BridgeAnswer>> orphaned;
  uint64_t generation = 0;
  {
    std::lock_guard lk(s.mu);
    // Only an ended process can still be recorded here (`ops` is held and
    // it was not running): reap it, and fail the sends it never answered.
    old = s.child;
    platform::close_fd(s.input);
    if (old >= 0) orphaned.swap(s.pending);
    s.child = child->pid;
    s.input = child->input;
    s.engine = engine;
    // Raised in the same hold that records the new process, so the old reader cannot mistake it
    // for its own and clear it.
    generation = ++s.generation;
    s.link = LinkState{.status = "starting"};
    // Counted before the thread exists, so bridge_wait_readers cannot see 0 while a reader is
    // about to start.
    ++s.readers;
  }
  if (old >= 0) platform::wait_child(old);
  fail_all(orphaned);
  std::thread(read_output, std::move(sp), host, child->output, generation).detach();
  std::lock_guard lk(s.mu);
  return write_line_locked(s, json{{"authDir", auth_dir(host.data_dir, engine).string()}, {"cmd", "start"}});
}

}  // namespace

WaWaits wa_waits() {
  std::lock_guard lk(g_waits_mu);
  return g_waits;
}

void set_wa_waits(const WaWaits& w) {
  std::lock_guard lk(g_waits_mu);
  g_waits = w;
}

std::shared_ptr<BridgeState> new_bridge() { return std::make_shared<BridgeState>(); }

bool bridge_running(Bridge& bridge) {
  std::lock_guard lk(bridge.state->mu);
  return running_locked(*bridge.state);
}

std::string bridge_mode(Bridge& bridge) {
  std::lock_guard lk(bridge.state->mu);
  return running_locked(*bridge.state) ? bridge.state->engine : std::string();
}

LinkState bridge_link_state(Bridge& bridge) {
  std::lock_guard lk(bridge.state->mu);
  return bridge.state->link;
}

Status start_bridge(Bridge& bridge, const BridgeHost& host, std::string_view engine) {
  std::lock_guard ops(bridge.state->ops);
  return start_held(*bridge.state, bridge.state, host, engine_of(engine));
}

BridgeSent send_via_bridge(Bridge& bridge, std::string_view to, std::string_view text, std::string_view image) {
  BridgeState& s = *bridge.state;
  std::future<BridgeAnswer> answer;
  uint64_t id = 0;
  {
    std::lock_guard lk(s.mu);
    if (s.link.status != "connected") return {BridgeSent::Retry, "WhatsApp is not connected"};
    id = ++s.last_id;
    // Registered before the line is written, so even an immediate answer finds its slot; a failed
    // write takes it out again.
    answer = s.pending[id].get_future();
    const json line{{"cmd", "send"}, {"id", id}, {"image", image}, {"text", text}, {"to", to}};
    if (auto st = write_line_locked(s, line); !st) {
      s.pending.erase(id);
      return {BridgeSent::Retry, st.error().detail};
    }
  }
  if (answer.wait_for(std::chrono::milliseconds(wa_waits().reply)) != std::future_status::ready) {
    std::unique_lock lk(s.mu);
    // Still pending: nobody will answer it. Gone: the reader is answering it.
    if (s.pending.erase(id) == 1) return {BridgeSent::Permanent, std::string(kBridgeNoAnswer)};
  }
  // When the erase found nothing, this waits only for the thread that took the promise to set it.
  BridgeAnswer a = answer.get();
  if (auto* sent = std::get_if<std::string>(&a)) return {BridgeSent::Sent, *sent};
  const auto& f = std::get<BridgeFailure>(a);
  // Only a number that is not on WhatsApp is given up; a bridge that stopped, with
  // "not_connected", leaves the message for a retry.
  return {f.code == "not_on_whatsapp" ? BridgeSent::Permanent : BridgeSent::Retry, f.error};
}

Status pair_bridge(Bridge& bridge, const BridgeHost& host, std::string_view engine, std::string_view phone) {
  std::lock_guard ops(bridge.state->ops);
  // Does nothing when this engine already runs; otherwise "start" is written first, so "pair"
  // follows it.
  TV_CHECK(start_held(*bridge.state, bridge.state, host, engine_of(engine)));
  std::lock_guard lk(bridge.state->mu);
  return write_line_locked(*bridge.state, json{{"cmd", "pair"}, {"phone", phone}});
}

void logout_bridge(Bridge& bridge, ShellApi& app, const fs::path& data_dir, std::string_view engine) {
  BridgeState& s = *bridge.state;
  std::lock_guard ops(s.ops);
  bool told = false;
  {
    std::lock_guard lk(s.mu);
    if (running_locked(s) && s.engine == engine_of(engine)) told = write_line_locked(s, json{{"cmd", "logout"}}).ok();
  }
  // Gives the process time to act on "logout" before "stop" follows. The login is removed only
  // once the process is gone, as a running one could write it again.
  if (told) sleep_ms(wa_waits().logout);
  shutdown_held(s);
  std::error_code ec;
  fs::remove_all(auth_dir(data_dir, engine), ec);
  change_link(s, app, [](LinkState& l) { l = LinkState{.status = "logged_out"}; });
}

void bridge_shutdown(Bridge& bridge) {
  std::lock_guard ops(bridge.state->ops);
  shutdown_held(*bridge.state);
}

// Waits without stopping anything, so call it after bridge_shutdown: a running bridge would keep
// it here. The readers use the host's `app` and `db`, which must stay until this returns.
void bridge_wait_readers(Bridge& bridge) {
  std::unique_lock lk(bridge.state->mu);
  bridge.state->readers_cv.wait(lk, [&] { return bridge.state->readers == 0; });
}

// Looks only for the saved files, not whether WhatsApp still accepts them; a file system error
// counts as no login.
bool bridge_has_login(const fs::path& data_dir, std::string_view engine) {
  std::error_code ec;
  if (engine_of(engine) == "webjs") return fs::is_directory(data_dir / "wa-webjs" / "session", ec);
  return fs::exists(data_dir / "wa-auth" / "creds.json", ec);
}

}  // namespace tv
