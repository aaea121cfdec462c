#include "db/outbox.h"
#include "platform/clock.h"

#include <string>

#include "base/ids.h"
#include "db/mod.h"

namespace tv {

Status outbox_add(Tx& tx, std::string_view entity, int64_t entity_id, std::string_view op) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO sync_outbox (entity, entity_id, op, created_at) VALUES (?1, ?2, ?3, ?4)"));
  return st.bind(1, entity).bind(2, entity_id).bind(3, op).bind(4, platform::now_ms()).exec();
}

Status outbox_drop(Tx& tx, std::string_view entity, std::span<const int64_t> entity_ids) {
  if (entity_ids.empty()) return {};
  std::string ids = "[";
  for (int64_t id : entity_ids) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
  ids += "]";
  TV_TRY(Stmt st, Stmt::prepare(tx, "DELETE FROM sync_outbox WHERE entity = ?1 AND entity_id IN "
                                    "(SELECT value FROM json_each(?2))"));
  return st.bind(1, entity).bind(2, ids).exec();
}

Status set_cloud_id(Tx& tx, std::string_view table, int64_t row_id, std::string_view prefix,
                    std::optional<std::string_view> device) {
  const auto cloud_id = bill_cloud_id(prefix, device, row_id);
  if (!cloud_id) return {};
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE " + std::string(table) + " SET cloud_id = ?1 WHERE id = ?2"));
  return st.bind(1, *cloud_id).bind(2, row_id).exec();
}

}  // namespace tv
