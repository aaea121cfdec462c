// The loyalty programme's synced records: the programme, members, coupons,
// ledger rows, coupon uses, delete markers and points lines, as entries of
// the cloud copy's table (command/synced.h).
#include "command/synced.h"
#include "db/settings.h"
#include "loyalty/commands.h"
#include "loyalty/doc_refs.h"
#include "loyalty/sync.h"

namespace tv {

namespace {

// Begins the record keys added below; loyalty_phase counts the skipped entries by it.
constexpr std::string_view kFamily = "ly_";

// Loyalty answers in its own order, every kind in one phase: it is asked for
// room enough to fill the batch after the refused documents are dropped.
Result<PhaseEnd> loyalty_phase(PushRun& b) {
  const uint64_t room = b.room();
  // With room for 10 and 3 loyalty entries skipped so far, this asks for 13, so that 10 can remain
  // after the drop.
  TV_TRY(std::vector<PushDoc> docs,
         loyalty_sync_push(b.conn, b.who.device_code, b.who.install_id, room + b.skipped_with_prefix(kFamily)));
  for (PushDoc& d : docs) {
    if (b.full()) break;
    b.add(std::move(d));
  }
  return PhaseEnd::Went;
}

// Binds `a` to ?1 and `b` to ?2. The callers differ in the order they need: points_ack passes the
// id first, revision_ack the stamp.
Status run(sqlite3* conn, std::string_view sql, int64_t a, int64_t b) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  return st.bind(1, a).bind(2, b).exec();
}

Result<int64_t> key_id(const PushKey& k) {
  const std::optional<int64_t> id = parse_setting_i64(k.id);
  if (!id) return AppError::invalid(k.id);
  return *id;
}

// Marks the programme as uploaded only while its revision is still the one sent. If revision 7 was
// sent and an edit has since made it 8, nothing is stored, and config_step finds the newer state
// still waiting.
Status config_ack(sqlite3* conn, std::string_view, const PushKey& k) {
  TV_TRY(int64_t rev, setting_i64(conn, "loyalty.cfg_rev"));
  if (rev != k.stamp) return {};
  return setting_set(conn, "loyalty.cfg_synced", std::to_string(k.stamp));
}

// The id is the pair tombstones_step joined: collection, bar, cloud id. It is cut at the first
// bar, so a bar inside the cloud id stays there.
Status deleted_ack(sqlite3* conn, std::string_view, const PushKey& k) {
  const size_t bar = k.id.find('|');
  if (bar == std::string::npos) return AppError::invalid(k.id);
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE loyalty_tombstones SET is_synced = 1 WHERE collection = ?1 AND cloud_id = ?2"));
  return st.bind(1, std::string_view(k.id).substr(0, bar)).bind(2, std::string_view(k.id).substr(bar + 1)).exec();
}

// Takes the customer off the queue only while `n` is the value that was sent; a line whose `n` has
// changed meanwhile stays for another upload.
Status points_ack(sqlite3* conn, std::string_view, const PushKey& k) {
  TV_TRY(int64_t id, key_id(k));
  return run(conn, "DELETE FROM loyalty_points_dirty WHERE customer_id = ?1 AND n = ?2", id, k.stamp);
}

// The row's revision up to the stamp is in the cloud.
template <const char* Sql>
Status revision_ack(sqlite3* conn, std::string_view, const PushKey& k) {
  TV_TRY(int64_t id, key_id(k));
  return run(conn, Sql, k.stamp, id);
}
// Stores the stamp, not the current `rev`: a row sent at 4 and now at 5 gets 4 and still counts as
// waiting. The last condition keeps a late answer from lowering `synced_rev`.
constexpr char kMemberSynced[] = "UPDATE loyalty_members SET synced_rev = ?1 WHERE customer_id = ?2 AND synced_rev < ?1";
constexpr char kCouponSynced[] = "UPDATE coupons SET synced_rev = ?1 WHERE id = ?2 AND synced_rev < ?1";
constexpr char kTxnSynced[] = "UPDATE loyalty_txns SET synced_rev = ?1 WHERE id = ?2 AND synced_rev < ?1";
constexpr char kUseSynced[] = "UPDATE coupon_uses SET synced_rev = ?1 WHERE id = ?2 AND synced_rev < ?1";

Result<DocOutcome> loyalty_step(Tx& tx, std::string_view collection, const CloudDoc& doc) {
  TV_TRY(LoyaltyApplied a, apply_cloud_loyalty_doc(tx, collection, doc));
  switch (a) {
    case LoyaltyApplied::Applied: return DocOutcome::Applied;
    // The document names a customer or coupon that isn't here, which the caller must be able to
    // tell from a document passed over.
    case LoyaltyApplied::Missing: return DocOutcome::Kept;
    case LoyaltyApplied::Skipped: break;
  }
  return DocOutcome::Skipped;
}

void named(std::string_view collection, const ipc::json& data, std::vector<NamedRecord>& out) {
  for (LoyaltyDocRef& r : loyalty_doc_refs(collection, data)) out.push_back({r.collection, r.table, std::move(r.cloud_id)});
}

// A `pull_order` of 0 makes a record that is uploaded but not downloaded: it gets neither a pull
// step nor a list of named records.
SyncedRecord loyalty_record(std::string_view key, std::string_view table, std::string_view collection,
                            std::string_view prefix, Status (*ack)(sqlite3*, std::string_view, const PushKey&),
                            int pull_order) {
  return {.key = key, .table = table, .collection = collection, .prefix = prefix, .trace = SyncTrace::Revision,
          .ack = ack, .pull_order = pull_order, .pull = pull_order > 0 ? loyalty_step : nullptr,
          .named = pull_order > 0 ? named : nullptr};
}

}  // namespace

void add_loyalty_records(SyncedRecords& r) {
  r.add_family({.prefix = kFamily, .refusal = "bad loyalty push kind "});
  SyncedRecord config = loyalty_record("ly_cfg", "", "loyalty_config", "", config_ack, 12);
  // loyalty_phase gathers the documents of all the loyalty kinds, so it hangs on this one record;
  // on a second one it would ask for the same documents again.
  config.phase = loyalty_phase;
  r.add(std::move(config));
  r.add(loyalty_record("ly_mem", "loyalty_members", "loyalty_members", "", revision_ack<kMemberSynced>, 13));
  r.add(loyalty_record("ly_cpn", "coupons", "loyalty_coupons", "cpn_", revision_ack<kCouponSynced>, 14));
  r.add(loyalty_record("ly_txn", "loyalty_txns", "loyalty_txns", "lt_", revision_ack<kTxnSynced>, 15));
  // Numbered after the coupons, because apply_coupon_use answers Missing while the coupon isn't
  // here.
  r.add(loyalty_record("ly_use", "coupon_uses", "loyalty_coupon_uses", "cu_", revision_ack<kUseSynced>, 16));
  r.add(loyalty_record("ly_del", "loyalty_tombstones", "loyalty_deleted", "", deleted_ack, 17));
  // Points lines go merged onto the customers' documents.
  r.add(loyalty_record("ly_pts", "loyalty_points_dirty", "customers", "", points_ack, 0));
}

}  // namespace tv
