// A counter for the benchmarks: the real command table and dispatcher over a
// shop's connection, with nobody logged in (the owner's rights).
#pragma once

#include <memory>

#include "boot/boot.h"
#include "db/mod.h"
#include "dispatch_wait.h"
#include "shell/headless.h"
#include "users/users.h"

namespace tvbench {

struct Counter {
  tv::States states;
  tv::HeadlessShell shell;
  std::unique_ptr<tv::Dispatcher> d;
  explicit Counter(sqlite3* conn) {
    states.put(std::make_shared<tv::Db>(conn));
    states.put(std::make_shared<tv::CounterSession>());
    tv::put_hand_ins(states);
    d = std::make_unique<tv::Dispatcher>(tv::build_command_table(), states, shell);
  }
  bool call(const char* name, nlohmann::json args) {
    return dispatch_wait(*d, tv::Call{.name = name, .payload = std::move(args)});
  }
};

}  // namespace tvbench
