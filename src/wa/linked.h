// The linked-WhatsApp bridge: a child process (`wa-bridge` beside this
// program) driven by one compact JSON command per line on its input, and
// answering with one JSON object per line, read by one reader thread per
// started process.
//
// Lock order: `Db`, then the bridge's `mu`; nothing here takes `Db` while
// it holds `mu`. `ops` serialises whole starts and stops, so there is never
// more than one bridge process, and is taken before `mu`.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "ipc/args_whatsapp.h"

namespace tv {

class ShellApi;
struct Db;

inline constexpr std::string_view kBridgeMissing = "the WhatsApp link program is missing; reinstall Tavrelon";
// A send whose answer never came may still have gone out.
inline constexpr std::string_view kBridgeNoAnswer =
    "WhatsApp didn't answer in time; it may have been sent \u2014 check, then send again by hand";
inline constexpr std::string_view kBridgeStopped = "WhatsApp link stopped";
// The variable naming another bridge program, for tests; read only when set.
inline constexpr const char* kBridgeOverrideEnv = "TAVRELON_TEST_WA_BRIDGE";

// The waits of the worker and the bridge, in ms. Tests shorten them.
struct WaWaits {
  int64_t tick = 1500;
  int64_t reply = 90'000;
  int64_t linked_stop = 1500;
  int64_t webjs_stop = 8000;
  int64_t logout = 1500;
};
WaWaits wa_waits();
void set_wa_waits(const WaWaits& w);

// What the bridge answered a send: the message id, or (code, error).
struct BridgeFailure {
  std::string code, error;
};
using BridgeAnswer = std::variant<std::string, BridgeFailure>;

struct BridgeState {
  std::mutex ops;  // one start, stop or logout at a time
  std::mutex mu;   // everything below
  pid_t child = -1;
  int input = -1;
  LinkState link;  // all empty until a bridge is started
  std::string engine;
  std::map<uint64_t, std::promise<BridgeAnswer>> pending;
  uint64_t last_id = 0;
  uint64_t generation = 0;
  int readers = 0;  // reader threads still running
  std::condition_variable readers_cv;
};
// Handles a customer's reply (the sender's digits, the text, the name given);
// true when an answer was queued. Takes the database lock itself.
using ReplyHandler = std::function<bool(Db& db, const std::filesystem::path& media_dir, const std::string& from,
                                        const std::string& text, const std::string& name)>;

// The shared state `bridge`. `on_reply` is set once at start by the layer
// that owns replies; none leaves them unhandled.
struct Bridge {
  static constexpr const char* kStateKey = "bridge";
  std::shared_ptr<BridgeState> state;
  ReplyHandler on_reply;
};

std::shared_ptr<BridgeState> new_bridge();

bool bridge_running(Bridge& bridge);
// The engine of the running process; "" when none runs.
std::string bridge_mode(Bridge& bridge);
// A copy of the linked device's state. May be called with `Db` locked.
LinkState bridge_link_state(Bridge& bridge);

// What a started bridge's reader reaches: the shell for events, the shop's
// database (none: its steps are skipped) and folder. `app` and `db` must
// outlive the process.
struct BridgeHost {
  ShellApi* app = nullptr;
  Db* db = nullptr;
  std::filesystem::path data_dir;
  ReplyHandler on_reply;
};

// Starts the bridge for `engine` ("webjs", else "linked") unless it runs
// with it; a bridge of the other engine is stopped first.
Status start_bridge(Bridge& bridge, const BridgeHost& host, std::string_view engine);

struct BridgeSent {
  enum Kind { Sent, Retry, Permanent } kind = Sent;
  std::string text;  // the message id when sent, else the failure's text
};
// Sends one message and waits for its answer, holding no lock while it
// waits. No answer in time is permanent: it may have gone out.
BridgeSent send_via_bridge(Bridge& bridge, std::string_view to, std::string_view text, std::string_view image);

// Starts as start_bridge does, then asks for a pairing code for `phone`.
Status pair_bridge(Bridge& bridge, const BridgeHost& host, std::string_view engine, std::string_view phone);
// Unlinks: logout to a bridge running with `engine`, stop, remove the
// engine's auth folder, and show "logged_out".
void logout_bridge(Bridge& bridge, ShellApi& app, const std::filesystem::path& data_dir, std::string_view engine);
// Asks a running bridge to stop, waits up to its grace, then kills it.
void bridge_shutdown(Bridge& bridge);

// Waits until every reader thread has ended, before what its host names
// goes away (tests).
void bridge_wait_readers(Bridge& bridge);

// The saved login of an engine exists in the shop folder.
bool bridge_has_login(const std::filesystem::path& data_dir, std::string_view engine);

}  // namespace tv
