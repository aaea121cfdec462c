#include "cloud/status.h"

#include <string>

#include "cloud/identity.h"
#include "cloud/stock_watermark.h"
#include "command/bind.h"
#include "cloud/commands.h"
#include "db/mod.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

Result<SyncStatus> sync_outbox_status(sqlite3* conn, std::string_view uid) {
  SyncStatus out;
  // Stock events and credit notes are found through the watermark and the
  // flags below; their outbox rows are only bookkeeping.
  TV_TRY(Stmt outbox, Stmt::prepare(conn,
                                    "SELECT o.entity, count(DISTINCT o.entity_id), MIN(o.created_at), MAX(o.attempts), "
                                    "COALESCE((SELECT e.last_error FROM sync_outbox e WHERE e.entity = o.entity AND "
                                    "e.last_error <> '' ORDER BY e.id DESC LIMIT 1), '') FROM sync_outbox o "
                                    "WHERE o.entity NOT IN ('stock_event', 'credit_note') "
                                    "GROUP BY o.entity ORDER BY MIN(o.created_at), o.entity"));
  for (;;) {
    TV_TRY(bool row, outbox.step());
    if (!row) break;
    out.waiting.push_back({.kind = outbox.col_text(0), .count = outbox.col_int(1), .oldest_ms = outbox.col_int(2),
                           .attempts = outbox.col_int(3), .last_error = outbox.col_text(4)});
  }

  TV_TRY(StockEventsPending stock, stock_events_pending(conn));
  if (stock.count > 0) out.waiting.push_back({.kind = "stock", .count = stock.count, .oldest_ms = stock.earliest_ms});

  static constexpr std::pair<const char*, const char*> kFlagged[] = {
      {"suppliers", "supplier"}, {"purchases", "purchase"}, {"supplier_payments", "spay"},
      {"credit_notes", "cn"},    {"owner", "shop"}};
  for (const auto& [table, kind] : kFlagged) {
    TV_TRY(Stmt st, Stmt::prepare(conn, std::string("SELECT count(*), COALESCE(MIN(updated_at), 0) FROM ") + table +
                                            " WHERE is_synced = 0"));
    TV_TRY(bool row, st.step());
    if (row && st.col_int(0) > 0) out.waiting.push_back({.kind = kind, .count = st.col_int(0), .oldest_ms = st.col_int(1)});
  }

  TV_TRY(std::optional<std::string> dirty, setting_get(conn, setting_key::kShopSettingsDirty));
  if (dirty == "1") out.waiting.push_back({.kind = "settings", .count = 1});

  for (const auto& w : out.waiting) out.total += w.count;
  TV_TRY(out.blocked, upload_blocked(conn, uid));
  return out;
}

Result<LocalRecords> local_records_list(sqlite3* conn, int64_t since_ms) {
  LocalRecords out;
  TV_TRY(Stmt bills, Stmt::prepare(conn, "SELECT COALESCE(cloud_id, ''), total_paise, is_deleted FROM bills "
                                         "WHERE kind = 'sale' AND timestamp >= ?1"));
  bills.bind(1, since_ms);
  for (;;) {
    TV_TRY(bool row, bills.step());
    if (!row) break;
    out.bills.push_back({.cloud_id = bills.col_text(0), .paise = bills.col_int(1), .deleted = bills.col_int(2) != 0});
  }
  TV_TRY(Stmt entries, Stmt::prepare(conn, "SELECT COALESCE(cloud_id, ''), amount_paise, type FROM "
                                           "udhaar_transactions WHERE timestamp >= ?1"));
  entries.bind(1, since_ms);
  for (;;) {
    TV_TRY(bool row, entries.step());
    if (!row) break;
    out.entries.push_back({.cloud_id = entries.col_text(0), .paise = entries.col_int(1), .kind = entries.col_text(2)});
  }
  return out;
}

namespace {

// Open to a locked counter too: the header's chip reads it.
Result<SyncStatus> sync_status(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(std::string uid, setting_or(conn, setting_key::kAccountUid));
  return sync_outbox_status(conn, uid);
}

// Every bill total and khata amount of the period: not for a locked counter.
Result<LocalRecords> local_records(Db& db, CounterSession& session, int64_t since_ms) {
  TV_TRY(Snapshot conn, snapshot_unlocked(db, session, "support"));
  return local_records_list(conn, since_ms);
}

}  // namespace

void register_upload_status_commands(CommandTable& t) {
  t.define("sync_status", bound(sync_status));
  t.define("local_records", bound(local_records, "sinceMs"));
}

}  // namespace tv
