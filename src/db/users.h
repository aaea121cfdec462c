// Counter users and the counter's login session.
//
// Owns: `counter_users`. Call with `Db` locked; lock order is `Db`, then the
// session's locks.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <sqlite3.h>

#include "app/error.h"
#include "ipc/args_users.h"

namespace tv {

// The shared state `session`: who is billing at this counter.
struct CounterSession {
  std::mutex pins_mu;          // the record of wrong PINs
  int wrong_pins = 0;
  std::optional<int64_t> last_wrong_ms;
  std::mutex user_mu;          // the counter user logged in, none while locked
  std::optional<int64_t> user_id;
};

// The acting user's rights; the owner's when the shop uses no counter users.
Result<Perms> session_perms(CounterSession& session, sqlite3* conn);

// "not allowed for you: <right>. Ask the owner"
AppError not_allowed(std::string_view right);

}  // namespace tv
