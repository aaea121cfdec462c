// The one way a call from a page or a script reaches the core, for both
// shells: the window's permission, the core being there, the arguments
// through the one argument reader, then the dispatcher. The arguments are
// read on the worker that runs the command, so a shell's own thread only
// decides who calls. Each call is answered exactly once, from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "command/dispatch.h"
#include "shell/permissions.h"

namespace tv::shell {

// A call as a shell received it, its arguments not yet read.
struct CallIn {
  std::string name;
  std::string window;  // the label the shell decided
  bool local = false;  // sent by one of the program's own pages
  std::variant<std::string, Bytes> args;  // JSON text ("" for none), or a raw body
  // The call's headers; none when the shell could not read them.
  std::optional<std::map<std::string, std::string>> headers = std::map<std::string, std::string>{};
  std::function<void(uint64_t, const std::string&)> channel_send;
};

// The status goes with the answer: 200 a result, 400 a refusal or the
// command's error, 503 before the dispatcher is attached.
using AnswerFn = std::function<void(int status, const Reply& reply)>;

void enter_call(const Acl& acl, Dispatcher* dispatcher, CallIn in, AnswerFn answer);

}  // namespace tv::shell
