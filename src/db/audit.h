// The audit log (the owner's activity log): an append-only record of notable
// actions at the counter, read newest first.
//
// Owns: `audit_log`. Rows are never changed; the only deletion is the wipe
// before a restore from the cloud. Call with `Db` locked; a row is written in
// the caller's transaction of the change it records, so the two stand or
// fall together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/record.h"

namespace tv {

struct AuditRow {
  std::string_view action;  // dotted: "bill.create", "user.unlock"
  std::string_view entity;  // the kind of thing acted on
  std::optional<int64_t> entity_id;
  std::string_view detail_json = "{}";  // a JSON object text
  bool device = false;                  // fill `device_id` with this PC's `install_id`
};

// Inserts one row stamped now, inside the transaction of the change it
// records (a row of its own gets a transaction of its own). `user` is always
// left empty.
Status audit_write(Tx& tx, const AuditRow& row);

struct AuditEntry {
  int64_t id = 0;
  int64_t timestamp = 0;
  std::string action;
  std::string entity;
  std::optional<int64_t> entity_id;
  std::string detail;  // the stored text, not parsed
  std::string user;    // for "user." actions the name of that counter user, else ""
};

// Newest first; `limit` is held to 1..500 and a negative `offset` reads as 0.
Result<std::vector<AuditEntry>> audit_log_page(sqlite3* conn, int64_t limit, int64_t offset);

}  // namespace tv

namespace tv::ipc {
template <>
struct Record<AuditEntry> {
  static constexpr std::string_view name = "AuditEntry";
  static constexpr auto fields =
      std::tuple{req("id", &AuditEntry::id),          req("timestamp", &AuditEntry::timestamp),
                 req("action", &AuditEntry::action),  req("entity", &AuditEntry::entity),
                 req("entityId", &AuditEntry::entity_id), req("detail", &AuditEntry::detail),
                 req("user", &AuditEntry::user)};
};
}  // namespace tv::ipc
