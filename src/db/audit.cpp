/*
 * Appends rows to the audit log and reads them back in pages. The write uses the caller's
 * transaction and stores no user name. The page query looks the name up when it reads, so entries
 * show the name a counter user has now, not the one at the time of the action.
 */
#include "db/audit.h"
#include "platform/clock.h"

#include <algorithm>

#include "db/mod.h"
#include "db/sqlite.h"

namespace tv {

Status audit_write(Tx& tx, const AuditRow& row) {
  std::string device;
  // When the device lookup fails, the function returns before the insert and no row is written.
  if (row.device) {
    TV_TRY(ThisDevice pc, this_device(tx));
    device = std::move(pc.install_id);
  }
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO audit_log (timestamp, device_id, action, entity, entity_id, detail_json) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  st.bind(1, platform::now_ms()).bind(2, device).bind(3, row.action).bind(4, row.entity).bind(5, row.entity_id);
  st.bind(6, row.detail_json);
  return st.exec();
}

Result<std::vector<AuditEntry>> audit_log_page(sqlite3* conn, int64_t limit, int64_t offset) {
  // The name is looked up only for "user." actions, because `entity_id` holds other kinds of ids
  // elsewhere: a bill 7 must not show the name of user 7. Ordering by id keeps insertion order
  // even if the clock was set back.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT a.id, a.timestamp, a.action, a.entity, a.entity_id, a.detail_json, "
                                "COALESCE((SELECT name FROM counter_users u WHERE a.action LIKE 'user.%' AND "
                                "u.id = a.entity_id), '') "
                                "FROM audit_log a ORDER BY a.id DESC LIMIT ?1 OFFSET ?2"));
  // SQLite reads a negative LIMIT as no limit, so the lower bound matters as much as the upper: -1
  // becomes 1, and 1000 becomes 500.
  st.bind(1, std::clamp<int64_t>(limit, 1, 500)).bind(2, std::max<int64_t>(offset, 0));
  std::vector<AuditEntry> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.push_back(AuditEntry{.id = st.col_int(0),
                             .timestamp = st.col_int(1),
                             .action = st.col_text(2),
                             .entity = st.col_text(3),
                             .entity_id = st.col_int_opt(4),
                             .detail = st.col_text(5),
                             .user = st.col_text(6)});
  }
  return out;
}

}  // namespace tv
