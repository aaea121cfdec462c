// A counter's command table on an open shop connection, for benchmarks that
// time commands beside the bare SQL they read.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench.h"
#include "boot/boot.h"
#include "db/mod.h"
#include "db/snapshot.h"
#include "dispatch_wait.h"
#include "pc/vault.h"
#include "shell/headless.h"
#include "users/users.h"

namespace tvbench {

// Steps the statement to its end; false on a failed step.
inline bool run_sql(tv::Stmt& st) {
  for (;;) {
    auto row = st.step();
    if (!row) return false;
    if (!*row) return true;
  }
}

// A shop database in a temp folder; `conn` is its first connection.
struct Shop {
  bench::TempDir dir;
  sqlite3* conn = nullptr;
  explicit Shop(const std::string& tag) : dir(tag), conn(open()) {}
  ~Shop() { sqlite3_close_v2(conn); }
  Shop(const Shop&) = delete;
  Shop& operator=(const Shop&) = delete;
  // Another connection to the same file, for the caller to own.
  sqlite3* open() const {
    auto c = tv::open_db(dir / "tavrelon.db", key());
    if (!c) bench::fail("open: " + c.error().message());
    return *c;
  }
  // Gives `db`, on one of this shop's connections, the readers the program's has.
  void add_readers(tv::Db& db) const {
    if (auto st = tv::open_readers(db, dir / "tavrelon.db", key()); !st) bench::fail("readers: " + st.error().message());
  }
  static tv::DbKey key() {
    tv::DbKey k{};
    k.fill(5);
    return k;
  }
};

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
