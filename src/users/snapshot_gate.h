// The rights gate of users/users.h for a long read: the same check of the
// acting user, made on a snapshot of db/snapshot.h that the read then uses,
// so neither the check nor the read holds `Db`'s lock. Never write through
// the snapshot.
#pragma once

#include <functional>
#include <string_view>

#include "db/snapshot.h"
#include "users/users.h"

namespace tv {

// lock_for on a snapshot:
//
//   TV_TRY(Snapshot conn, snapshot_for(db, session, "reports", &Perms::reports));
template <class Allowed>
Result<Snapshot> snapshot_for(Db& db, CounterSession& session, std::string_view area, Allowed allowed) {
  TV_TRY(Snapshot conn, read_snapshot(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_CHECK(require_right(static_cast<bool>(std::invoke(allowed, perms)), area));
  return conn;
}

// lock_unlocked on a snapshot.
Result<Snapshot> snapshot_unlocked(Db& db, CounterSession& session, std::string_view area);

}  // namespace tv
