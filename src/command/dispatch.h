// The command dispatcher: the core's one entrance for calls from a window.
//
// The table is the command list: each subsystem adds its commands with
// CommandTable::define, and the permissions admit exactly its names
// (boot/boot.h's command_names). A body reads its parameters
// through Invocation, in its parameter order; the first that fails decides
// the answer and the body does not run. Asynchronous bodies run on the worker
// pool; each call is answered exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"
#include "command/shell_api.h"
#include "command/states.h"
#include "ipc/json.h"
#include "ipc/read.h"
#include "ipc/record.h"
#include "ipc/writer.h"

namespace tv {

using Bytes = std::vector<uint8_t>;

struct Call {
  std::string name;
  std::variant<ipc::json, Bytes> payload = ipc::json::object();
  std::map<std::string, std::string> headers;  // names in lower case
  std::string window = "main";
  // Sends one message on a channel of the calling window (channel id, JSON).
  std::function<void(uint64_t, const std::string&)> channel_send;
};

struct Reply {
  bool ok;
  std::string json;  // the result, or the refusal (a JSON string or {code, message})
};
using ReplyFn = std::function<void(Reply)>;

// The sending end of a channel argument, bound to the calling window.
struct Channel {
  uint64_t id = 0;
  std::function<void(uint64_t, const std::string&)> send_fn;
  void send(const ipc::ojson& message) const {
    if (send_fn) send_fn(id, ipc::write_compact(message, ipc::Numbers::Figures));
  }
};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail);

// The arguments of a call from their JSON text, read by the one argument
// reader (ipc::parse_args); the empty text is no arguments. Both shells and
// the tests' harness read calls through here. A text that does not read is
// an `Invalid` error whose message is the refusal text,
// "invalid args for command `<C>`: <the reader's detail>".
Result<ipc::json> call_args(std::string_view command, std::string_view text);
// Writes a value as the success answer (ipc::write_compact), every figure
// within what the front end's doubles hold (ipc::Numbers::Figures).
Reply reply_value(const ipc::ojson& v);
Reply reply_error(const AppError& e);
Reply reply_refusal(std::string_view text);  // a plain JSON string

class Invocation {
 public:
  Invocation(const Call& call, const States& states, ShellApi& app) : call_(call), states_(states), app_(app) {}

  const Call& call() const { return call_; }
  ShellApi& app() const { return app_; }
  const std::string& failure() const { return failure_; }

  template <class T>
  bool state(const char* key, T*& out) {
    out = states_.template get<T>();
    if (!out) failure_ = "state `" + std::string(key) + "` is not registered for command `" + call_.name + "`";
    return out != nullptr;
  }

  // A JSON argument; std::optional<T> makes it optional (absent or null). A
  // number outside `range` (ipc/range.h) fails as "<key> is out of range".
  template <class T>
  bool arg(const char* key, T& out, const ipc::Range* range = nullptr) {
    if (std::holds_alternative<Bytes>(call_.payload))
      return fail(key, "command " + call_.name + " expected a value for key " + key +
                           " but the IPC call used a bytes payload");
    const auto& p = std::get<ipc::json>(call_.payload);
    auto it = p.is_object() ? p.find(key) : p.end();
    if (!p.is_object() || it == p.end()) {
      if constexpr (is_optional<T>::value) {
        out.reset();
        return true;
      } else {
        return fail(key, "command " + call_.name + " missing required key " + key);
      }
    }
    if (auto d = ipc::read(*it, out)) return fail(key, *d);
    if (!ipc::in_range(out, range)) return fail(key, ipc::out_of_range(key));
    return true;
  }

  bool channel(const char* key, Channel& out);

  Reply refusal() const { return reply_refusal(failure_); }

  template <class T>
  Reply result(const Result<T>& r) {
    if (!r) return reply_error(r.error());
    if constexpr (std::is_void_v<T>) return reply_value(nullptr);
    else {
      std::string text;
      ipc::write_text(r.value(), text, ipc::Numbers::Figures);
      return {true, std::move(text)};
    }
  }
  Reply result(const Status& r) { return r ? reply_value(nullptr) : reply_error(r.error()); }

 private:
  template <class T> struct is_optional : std::false_type {};
  template <class T> struct is_optional<std::optional<T>> : std::true_type {};

  bool fail(const char* key, const std::string& detail) {
    failure_ = invalid_args(key, call_.name, detail);
    return false;
  }

  const Call& call_;
  const States& states_;
  ShellApi& app_;
  std::string failure_;
};

using Body = std::function<Reply(Invocation&)>;

namespace ipc {
class TsRecords;
}
struct CommandShape;
// Writes a bound command's argument and result types (command/contract.h).
using ShapeFn = void (*)(ipc::TsRecords&, CommandShape&);

// A body made by `bound` (command/bind.h), with the contract it was made from.
struct Bound {
  Body body;
  std::vector<std::string_view> keys;  // argument keys in parameter order
  ShapeFn shape = nullptr;
  bool sync = false;  // see on_window_thread
};

// The command runs on the window thread inside dispatch(), answering before
// dispatch returns: for bodies that drive the window itself.
inline Bound on_window_thread(Bound b) {
  b.sync = true;
  return b;
}

struct Command {
  std::string name;
  bool sync = false;  // runs on the window thread inside dispatch()
  Body body;
  // Read only by the contract generator; none for a command without a bound body.
  std::vector<std::string_view> keys;
  ShapeFn shape = nullptr;
};

class CommandTable {
 public:
  // Adds the command; a name outside command_name_ok is a build fault, and a
  // name defined again takes the later body.
  void define(std::string_view name, Bound bound, std::source_location where = std::source_location::current());
  void define(std::string_view name, Body body, std::source_location where = std::source_location::current());
  const Command* find(std::string_view name) const;
  const std::vector<Command>& all() const { return commands_; }
  std::vector<std::string_view> names() const;  // sorted

 private:
  std::vector<Command> commands_;  // sorted by name
};

inline constexpr size_t kMaxCommandName = 32;
// What a command name may be: lower-case letters, digits and underscores,
// starting with a letter, at most kMaxCommandName long. The table's define
// and find, and so the permissions, hold to this one rule.
bool command_name_ok(std::string_view name);


// Runs tasks on an elastic set of threads: a body that waits on the network
// or a child process never starves the others.
class WorkerPool {
 public:
  WorkerPool();
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  void submit(std::function<void()> task);
  struct Shared;

 private:
  std::shared_ptr<Shared> s_;
};

// Reads a call's arguments into it where the command runs; a refusal is
// answered instead of running it.
using ReadArgs = std::function<std::optional<Reply>(Call&)>;

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<const CommandTable> table, States& states, ShellApi& app);
  // false: the name is not in the table (the shell answers not-found).
  bool dispatch(Call call, ReplyFn reply, ReadArgs read = {});
  bool knows(std::string_view name) const { return table_->find(name) != nullptr; }

 private:
  void run(const Command& cmd, const Call& call, const ReplyFn& reply);
  std::shared_ptr<const CommandTable> table_;
  States& states_;
  ShellApi& app_;
  WorkerPool pool_;
};

}  // namespace tv
