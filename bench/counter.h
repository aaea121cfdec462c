// What the figures over a seeded shop share: a dispatcher on the whole
// command table over one connection, and a bare statement stepped to the end.
#pragma once

#include <memory>

#include <nlohmann/json.hpp>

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

inline bool run_sql(tv::Stmt& st) {
  for (;;) {
    auto row = st.step();
    if (!row) return false;
    if (!*row) return true;
  }
}

}  // namespace tvbench
