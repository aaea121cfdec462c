/*
 * Refusals that need no argument parsing come first: permission, then a missing dispatcher. A
 * known command is handed over with a closure that parses its arguments later, while an unknown
 * one is parsed and refused here.
 */
#include "shell/entrance.h"

#include <utility>

namespace tv::shell {

void enter_call(const Acl& acl, Dispatcher* dispatcher, CallIn in, AnswerFn answer) {
  auto a = admit(acl, in.name, in.window, in.local);
  if (!a.ok) return answer(400, reply_refusal(a.refusal));
  if (!dispatcher) return answer(503, reply_refusal("the program is still starting"));

  // The moves empty `in`, so later code must take the name from `call`.
  Call call{.name = std::move(in.name), .window = std::move(in.window), .channel_send = std::move(in.channel_send)};
  // Mutable because it moves its captures out, so it can usefully run only once; nullopt means
  // success.
  ReadArgs read = [args = std::move(in.args), headers = std::move(in.headers)](Call& c) mutable -> std::optional<Reply> {
    if (auto* bytes = std::get_if<Bytes>(&args)) {
      c.payload = std::move(*bytes);
    } else {
      auto parsed = call_args(c.name, std::get<std::string>(args));
      if (!parsed) return reply_refusal(parsed.error().message());
      c.payload = std::move(*parsed);
    }
    // Checked after the arguments, so when both are bad the caller sees the argument error.
    if (!headers) return reply_refusal("the headers of the call are not valid");
    c.headers = std::move(*headers);
    return std::nullopt;
  };
  // A name the table lacks: a refusal of its arguments still comes first.
  if (!dispatcher->knows(call.name)) {
    if (auto refused = read(call)) return answer(400, *refused);
    return answer(400, reply_refusal("command `" + call.name + "` not found"));
  }
  dispatcher->dispatch(std::move(call), [answer = std::move(answer)](Reply r) { answer(r.ok ? 200 : 400, r); },
                       std::move(read));
}

}  // namespace tv::shell
