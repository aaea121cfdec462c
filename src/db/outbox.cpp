#include "db/outbox.h"
#include "platform/clock.h"

#include "db/mod.h"

namespace tv {

Status outbox_add(Tx& tx, std::string_view entity, int64_t entity_id, std::string_view op) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO sync_outbox (entity, entity_id, op, created_at) VALUES (?1, ?2, ?3, ?4)"));
  return st.bind(1, entity).bind(2, entity_id).bind(3, op).bind(4, platform::now_ms()).exec();
}

}  // namespace tv
