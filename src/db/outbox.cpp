/*
 * Keeps the queue of changes waiting for upload and maps between local row ids and cloud ids.
 * Changes enter through `outbox_add` or `outbox_enqueue` and leave through `outbox_drop`. The two
 * lookups treat a missing row and an empty id alike, as no value, and keep errors for database
 * failures and malformed ids.
 */
#include "db/outbox.h"
#include "platform/clock.h"

#include <algorithm>
#include <string>

#include "base/ids.h"
#include "db/mod.h"

namespace tv {

// Inserts without looking for an earlier row, so one record can have several queue rows, and a new
// change gets a row of its own even while an older one is still waiting.
Status outbox_add(Tx& tx, std::string_view entity, int64_t entity_id) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES (?1, ?2, ?3)"));
  return st.bind(1, entity).bind(2, entity_id).bind(3, platform::now_ms()).exec();
}

// Queues a record only when it has no row yet; an existing row keeps its id and `created_at`. The
// check and the insert are separate statements, so both rely on the caller holding the connection.
Status outbox_enqueue(sqlite3* conn, std::string_view entity, int64_t entity_id) {
  TV_TRY(Stmt has, Stmt::prepare(conn, "SELECT 1 FROM sync_outbox WHERE entity = ?1 AND entity_id = ?2"));
  TV_TRY(bool queued, has.bind(1, entity).bind(2, entity_id).step());
  if (queued) return {};
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO sync_outbox (entity, entity_id, created_at) VALUES (?1, ?2, ?3)"));
  return st.bind(1, entity).bind(2, entity_id).bind(3, std::max<int64_t>(platform::now_ms(), 0)).exec();
}

Result<int64_t> outbox_held_count(sqlite3* conn, std::span<const std::string_view> known) {
  std::string list;
  // Names such as bill and item become 'bill', 'item'. They go into the SQL text unescaped, so
  // they must be fixed names without quotes. With an empty `known` the list is empty too, and
  // SQLite then counts every entity.
  for (std::string_view k : known) list += (list.empty() ? "'" : ", '") + std::string(k) + "'";
  return query_int(conn, "SELECT count(DISTINCT entity_id) FROM sync_outbox WHERE entity NOT IN (" + list + ")");
}

Result<std::optional<std::string>> cloud_id_by_local_id(sqlite3* conn, CloudTable table,
                                                        std::optional<int64_t> local_id) {
  if (!local_id || *local_id <= 0) return std::optional<std::string>();
  const char* sql = "";
  // A table name can't be a bound parameter, so each table has its own fixed statement. A new
  // `CloudTable` value needs a case here and in `local_id_by_cloud_id`.
  switch (table) {
    case CloudTable::Bills: sql = "SELECT cloud_id FROM bills WHERE id = ?1"; break;
    case CloudTable::Customers: sql = "SELECT cloud_id FROM customers WHERE id = ?1"; break;
    case CloudTable::Items: sql = "SELECT cloud_id FROM items WHERE id = ?1"; break;
    case CloudTable::Suppliers: sql = "SELECT cloud_id FROM suppliers WHERE id = ?1"; break;
    case CloudTable::Purchases: sql = "SELECT cloud_id FROM purchases WHERE id = ?1"; break;
    case CloudTable::BillItems: sql = "SELECT cloud_id FROM bill_items WHERE id = ?1"; break;
    case CloudTable::Coupons: sql = "SELECT cloud_id FROM coupons WHERE id = ?1"; break;
  }
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  TV_TRY(bool row, st.bind(1, *local_id).step());
  if (!row || st.col_null(0)) return std::optional<std::string>();
  // SQLite columns can hold values of any type, so a number or blob in `cloud_id` is reported as
  // an error instead of being converted to text and used as an id.
  if (sqlite3_column_type(st.raw(), 0) != SQLITE_TEXT) return AppError::db("cloud_id is not text");
  std::string id = st.col_text(0);
  if (id.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(id));
}

Result<std::optional<int64_t>> local_id_by_cloud_id(sqlite3* conn, CloudTable table, std::string_view cloud_id) {
  // Without this, an empty id could match a row whose `cloud_id` is stored as "".
  if (cloud_id.empty()) return std::optional<int64_t>();
  const char* sql = "";
  switch (table) {
    case CloudTable::Bills: sql = "SELECT id FROM bills WHERE cloud_id = ?1"; break;
    case CloudTable::Customers: sql = "SELECT id FROM customers WHERE cloud_id = ?1"; break;
    case CloudTable::Items: sql = "SELECT id FROM items WHERE cloud_id = ?1"; break;
    case CloudTable::Suppliers: sql = "SELECT id FROM suppliers WHERE cloud_id = ?1"; break;
    case CloudTable::Purchases: sql = "SELECT id FROM purchases WHERE cloud_id = ?1"; break;
    case CloudTable::BillItems: sql = "SELECT id FROM bill_items WHERE cloud_id = ?1"; break;
    case CloudTable::Coupons: sql = "SELECT id FROM coupons WHERE cloud_id = ?1"; break;
  }
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  TV_TRY(bool row, st.bind(1, cloud_id).step());
  if (!row) return std::optional<int64_t>();
  return std::optional<int64_t>(st.col_int(0));
}

Status outbox_drop(Tx& tx, std::string_view entity, std::span<const int64_t> entity_ids) {
  if (entity_ids.empty()) return {};
  // The ids travel as one JSON text in a single parameter, so the statement stays the same for any
  // number of them and SQLite's parameter limit doesn't apply. All queue rows of each id go,
  // whenever they were added.
  TV_TRY(Stmt st, Stmt::prepare(tx, "DELETE FROM sync_outbox WHERE entity = ?1 AND entity_id IN "
                                    "(SELECT value FROM json_each(?2))"));
  return st.bind(1, entity).bind(2, json_ids(entity_ids)).exec();
}

Status set_cloud_id(Tx& tx, std::string_view table, int64_t row_id, std::string_view prefix,
                    std::optional<std::string_view> device) {
  // When no cloud id can be formed, the row stays as it is and the call still succeeds.
  const auto cloud_id = bill_cloud_id(prefix, device, row_id);
  if (!cloud_id) return {};
  // `table` becomes part of the SQL text, so it must be a fixed table name. The update doesn't
  // look at the present value: a row that already has a cloud id gets it replaced, so the caller
  // chooses which rows to pass.
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE " + std::string(table) + " SET cloud_id = ?1 WHERE id = ?2"));
  return st.bind(1, *cloud_id).bind(2, row_id).exec();
}

}  // namespace tv
