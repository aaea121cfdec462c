#include "cloud/push_ack.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"
#include "cloud/stock_watermark.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "shop/business.h"

namespace tv {

Result<PushKey> parse_push_key(std::string_view key) {
  auto bad = [&] { return AppError::invalid("bad push key " + std::string(key)); };
  const size_t last = key.rfind(':');
  if (last == std::string_view::npos) return bad();
  const std::optional<int64_t> stamp = parse_setting_i64(key.substr(last + 1));
  const std::string_view left = key.substr(0, last);
  const size_t mid = left.rfind(':');
  if (!stamp || mid == std::string_view::npos) return bad();
  return PushKey{.entity = std::string(left.substr(0, mid)), .id = std::string(left.substr(mid + 1)), .stamp = *stamp};
}

Result<bool> outbox_rows_remain(sqlite3* conn, std::string_view entity, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT 1 FROM sync_outbox WHERE entity = ?1 AND entity_id = ?2"));
  return st.bind(1, entity).bind(2, id).step();
}

namespace {

Status run(sqlite3* conn, std::string_view sql, int64_t a, int64_t b) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  return st.bind(1, a).bind(2, b).exec();
}

// Loyalty keys: each one statement, no transaction.
Status loyalty_ack(sqlite3* conn, const PushKey& k) {
  if (k.entity == "ly_cfg") {
    TV_TRY(int64_t rev, setting_i64(conn, "loyalty.cfg_rev"));
    if (rev != k.stamp) return {};
    return setting_set(conn, "loyalty.cfg_synced", std::to_string(k.stamp));
  }
  if (k.entity == "ly_del") {
    const size_t bar = k.id.find('|');
    if (bar == std::string::npos) return AppError::invalid(k.id);
    TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE loyalty_tombstones SET is_synced = 1 WHERE collection = ?1 AND cloud_id = ?2"));
    return st.bind(1, std::string_view(k.id).substr(0, bar)).bind(2, std::string_view(k.id).substr(bar + 1)).exec();
  }
  static constexpr std::pair<const char*, const char*> kRevised[] = {
      {"ly_mem", "UPDATE loyalty_members SET synced_rev = ?1 WHERE customer_id = ?2 AND synced_rev < ?1"},
      {"ly_cpn", "UPDATE coupons SET synced_rev = ?1 WHERE id = ?2 AND synced_rev < ?1"},
      {"ly_txn", "UPDATE loyalty_txns SET synced_rev = ?1 WHERE id = ?2 AND synced_rev < ?1"},
      {"ly_use", "UPDATE coupon_uses SET synced_rev = ?1 WHERE id = ?2 AND synced_rev < ?1"}};
  const char* sql = nullptr;
  for (const auto& [entity, statement] : kRevised)
    if (k.entity == entity) sql = statement;
  if (!sql && k.entity != "ly_pts") return AppError::invalid("bad loyalty push kind " + k.entity);
  const std::optional<int64_t> id = parse_setting_i64(k.id);
  if (!id) return AppError::invalid(k.id);
  if (sql) return run(conn, sql, k.stamp, *id);
  return run(conn, "DELETE FROM loyalty_points_dirty WHERE customer_id = ?1 AND n = ?2", *id, k.stamp);
}

// The outbox entities: the rows up to the stamp go; the record is synced
// once none is left, whatever it was stamped with.
Status outbox_ack(Tx& tx, const PushKey& k, int64_t id) {
  TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM sync_outbox WHERE entity = ?1 AND entity_id = ?2 AND id <= ?3"));
  TV_CHECK(del.bind(1, k.entity).bind(2, id).bind(3, k.stamp).exec());
  if (k.entity == "item_stock" || k.entity == "bill_ret") return {};
  TV_TRY(bool remain, outbox_rows_remain(tx, k.entity, id));
  if (remain) return {};
  static constexpr std::pair<const char*, const char*> kSynced[] = {
      {"customer", "UPDATE customers SET is_synced = 1 WHERE id = ?1"},
      {"item", "UPDATE items SET is_synced = 1 WHERE id = ?1"},
      {"bill", "UPDATE bills SET is_synced = 1 WHERE id = ?1"},
      {"txn", "UPDATE udhaar_transactions SET is_synced = 1 WHERE id = ?1"}};
  for (const auto& [entity, sql] : kSynced) {
    if (k.entity != entity) continue;
    TV_TRY(Stmt st, Stmt::prepare(tx, sql));
    TV_CHECK(st.bind(1, id).exec());
  }
  if (k.entity != "customer") return {};
  TV_TRY(Stmt clean, Stmt::prepare(tx, "UPDATE customers SET profile_dirty = 0 WHERE id = ?1"));
  return clean.bind(1, id).exec();
}

Status stamped_ack(Tx& tx, std::string_view table, int64_t id, int64_t stamp) {
  return run(tx, "UPDATE " + std::string(table) + " SET is_synced = 1 WHERE id = ?1 AND updated_at = ?2", id, stamp);
}

Status ack_in(Tx& tx, std::string_view key, const PushKey& k) {
  if (k.entity == "owner") {
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE owner SET is_synced = 1 WHERE id = 1 AND updated_at = ?1"));
    return st.bind(1, k.stamp).exec();
  }
  if (k.entity == "settings") {
    TV_TRY(int64_t version, read_shop_settings_ver(tx));
    return version == k.stamp ? setting_set(tx, setting_key::kShopSettingsDirty, "0") : Status{};
  }
  if (k.entity == "tomb") {
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE txn_tombstones SET is_synced = 1 WHERE cloud_id = ?1"));
    return st.bind(1, k.id).exec();
  }
  static constexpr std::string_view kOutbox[] = {"customer", "item", "bill", "txn", "item_stock", "bill_ret"};
  static constexpr std::pair<std::string_view, std::string_view> kStamped[] = {
      {"supplier", "suppliers"}, {"purchase", "purchases"}, {"spay", "supplier_payments"}, {"cn", "credit_notes"}};
  const bool outbox = std::find(std::begin(kOutbox), std::end(kOutbox), k.entity) != std::end(kOutbox);
  const auto stamped = std::find_if(std::begin(kStamped), std::end(kStamped),
                                    [&](const auto& e) { return e.first == k.entity; });
  if (!outbox && stamped == std::end(kStamped) && k.entity != "sm")
    return AppError::invalid("bad push key " + std::string(key));
  const std::optional<int64_t> id = parse_setting_i64(k.id);
  if (!id) return AppError::invalid(std::string(key));
  if (outbox) return outbox_ack(tx, k, *id);
  if (stamped != std::end(kStamped)) return stamped_ack(tx, stamped->second, *id, k.stamp);
  TV_TRY(int64_t mark, stock_watermark(tx));
  return *id > mark ? setting_set(tx, "push_stock_after", std::to_string(*id)) : Status{};
}

}  // namespace

Status push_ack(sqlite3* conn, std::string_view key) {
  TV_TRY(PushKey k, parse_push_key(key));
  if (k.entity.starts_with("ly_")) return loyalty_ack(conn, k);
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(ack_in(tx, key, k));
  return tx.commit();
}

Status push_record_failure(sqlite3* conn, std::string_view key, std::string_view error) {
  TV_TRY(PushKey k, parse_push_key(key));
  const std::optional<int64_t> id = parse_setting_i64(k.id);
  if (!id) return {};
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE sync_outbox SET attempts = attempts + 1, last_error = ?1 "
                                      "WHERE entity = ?2 AND entity_id = ?3"));
  return st.bind(1, truncate_chars(error, 300)).bind(2, k.entity).bind(3, *id).exec();
}

Result<std::vector<SyncPendingRow>> sync_pending_rows(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT entity, count(*), MIN(created_at) FROM sync_outbox GROUP BY entity "
                                      "ORDER BY 2 DESC"));
  std::vector<SyncPendingRow> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back({.entity = st.col_text(0), .count = st.col_int(1), .oldest_ms = st.col_int(2)});
  }
}

void to_json(ipc::ojson& j, const SyncPendingRow& r) { j = ipc::ojson::array({r.entity, r.count, r.oldest_ms}); }

}  // namespace tv
