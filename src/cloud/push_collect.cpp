#include "cloud/push_collect.h"

#include <algorithm>

#include "base/ids.h"
#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/versions.h"
#include "cloud/identity.h"
#include "cloud/push_docs.h"
#include "cloud/stock_watermark.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "loyalty/sync.h"
#include "platform/clock.h"

namespace tv {

Result<std::vector<std::pair<int64_t, int64_t>>> outbox_groups(sqlite3* conn, std::string_view entity) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT entity_id, MAX(id) FROM sync_outbox WHERE entity = ?1 "
                                      "GROUP BY entity_id ORDER BY MIN(id)"));
  st.bind(1, entity);
  std::vector<std::pair<int64_t, int64_t>> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.emplace_back(st.col_int(0), st.col_int(1));
  }
}

Result<std::vector<int64_t>> select_ids(sqlite3* conn, std::string_view sql, std::initializer_list<int64_t> binds) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  int i = 1;
  for (int64_t b : binds) st.bind(i++, b);
  std::vector<int64_t> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(st.col_int(0));
  }
}

PushDoc* last_doc_of_bill(PushBatch& batch, int64_t bill_id) {
  if (batch.docs.empty()) return nullptr;
  PushDoc& last = batch.docs.back();
  return last.key.starts_with("bill:" + std::to_string(bill_id) + ":") ? &last : nullptr;
}

Result<bool> append_stock_events(sqlite3* conn, PushBatch& batch, uint64_t limit, const UploadIdentity& who,
                                 int64_t& mark, const PushSkip& skip) {
  TV_TRY(mark, stock_watermark(conn));
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string("SELECT m.id, i.cloud_id, m.change, m.reason, m.timestamp "
                                                  "FROM stock_movements m JOIN items i ON i.id = m.item_id "
                                                  "WHERE m.id > ?1 AND m.reason NOT IN (") +
                                          kStockEventExcluded + ") ORDER BY m.id"));
  st.bind(1, mark);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return false;
    if (batch.docs.size() >= limit) return true;
    // Events go up in movement order: the first that cannot waits, and all after it.
    const StockEventRow move{.id = st.col_int(0),
                             .item_cloud_id = st.col_text(1),
                             .change = st.col_double(2),
                             .reason = st.col_text(3),
                             .timestamp = st.col_int(4)};
    std::optional<PushDoc> doc = stock_event_doc(move, who);
    if (!doc) return false;
    if (!skip.contains(doc->key)) batch.docs.push_back(std::move(*doc));
  }
}

namespace {

constexpr std::string_view kNoCloudId = "(cloud_id IS NULL OR cloud_id = '')";
constexpr std::string_view kHasCloudId = "cloud_id IS NOT NULL AND cloud_id <> ''";

std::string queued(std::string_view entity) {
  return "(SELECT entity_id FROM sync_outbox WHERE entity = '" + std::string(entity) + "')";
}

// Stock movements that need uploading on their own: above the watermark ?1.
std::string moved_items() {
  return std::string("(SELECT item_id FROM stock_movements WHERE id > ?1 AND reason NOT IN (") + kStockEventExcluded +
         "))";
}

std::string ids_json(const std::vector<int64_t>& ids) {
  std::string out = "[";
  for (int64_t id : ids) out += (out.size() > 1 ? "," : "") + std::to_string(id);
  return out + "]";
}

// outbox_enqueue for many records in one statement: each gets a row unless
// it has one, so the outbox is read once, not once per record.
Status enqueue_all(sqlite3* conn, std::string_view entity, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO sync_outbox (entity, entity_id, created_at) "
                                      "SELECT ?1, value, ?2 FROM (SELECT DISTINCT value FROM json_each(?3)) "
                                      "WHERE value NOT IN (SELECT entity_id FROM sync_outbox WHERE entity = ?1)"));
  return st.bind(1, entity).bind(2, std::max<int64_t>(platform::now_ms(), 0)).bind(3, ids_json(ids)).exec();
}

Status give_cloud_ids(Tx& tx, std::string_view table, std::string_view prefix, const std::vector<int64_t>& ids,
                      std::string_view device) {
  for (int64_t id : ids) TV_CHECK(set_cloud_id(tx, table, id, prefix, device));
  return {};
}

// The ids of `table` that `where` selects and that have no cloud id yet, each
// given one. A `where` of "+id IN (...)" keeps the planner on the table, so
// its list is read only when some row lacks an id.
Result<std::vector<int64_t>> mint(Tx& tx, std::string_view table, std::string_view prefix, const std::string& where,
                                  std::string_view device, std::initializer_list<int64_t> binds = {}) {
  TV_TRY(std::vector<int64_t> ids, select_ids(tx, "SELECT id FROM " + std::string(table) + " WHERE " +
                                                      std::string(kNoCloudId) + " AND (" + where + ") ORDER BY id",
                                              binds));
  TV_CHECK(give_cloud_ids(tx, table, prefix, ids, device));
  return ids;
}

// A bill saved before this PC had a device code: its id enters the hashed
// content, so a version links the content it was saved with to the new one.
Status mint_bill_ids(Tx& tx, std::string_view device) {
  TV_TRY(std::vector<int64_t> ids,
         select_ids(tx, "SELECT id FROM bills WHERE id IN " + queued("bill") + " AND " + std::string(kNoCloudId) +
                            " ORDER BY id"));
  for (int64_t id : ids) {
    TV_TRY(std::optional<SavedBill> before, read_saved_bill(tx, id));
    TV_TRY(std::string content, load_bill_hash_content(tx, id));
    TV_CHECK(set_cloud_id(tx, "bills", id, "bill_", device));
    if (before) TV_CHECK(record_unnamed_bill_change(tx, id, "cloud_id", *before, content));
  }
  return {};
}

Status queue_returned_sales(Tx& tx, std::string_view device) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, cloud_id FROM bills WHERE id IN (SELECT return_of FROM bills "
                                    "WHERE return_of IS NOT NULL AND kind = 'return' AND +id IN " + queued("bill") +
                                    ") ORDER BY id"));
  std::vector<int64_t> own, other;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t id = st.col_int(0);
    (sale_is_own(st.col_text(1), id, device) ? own : other).push_back(id);
  }
  TV_CHECK(enqueue_all(tx, "bill", own));
  return enqueue_all(tx, "bill_ret", other);
}

// Every record about to go up gets its cloud id, and every record that
// travels with it a queue row, all or nothing.
Status cloud_id_step(sqlite3* conn, std::string_view device) {
  TV_TRY(Tx tx, Tx::begin(conn));
  const std::string bills_queued = queued("bill");
  TV_CHECK(mint_bill_ids(tx, device));
  TV_CHECK(mint(tx, "bill_items", "bill_item_", "bill_id IN " + bills_queued, device));
  TV_CHECK(mint(tx, "udhaar_transactions", "txn_", "id IN " + queued("txn"), device));

  // The customer of a queued bill or khata entry goes too, cloud id or not:
  // the sale changed its counts, which only its own document carries.
  const std::string buyers = "SELECT customer_id FROM bills WHERE id IN " + bills_queued +
                             " UNION SELECT customer_id FROM udhaar_transactions WHERE id IN " + queued("txn");
  TV_CHECK(mint(tx, "customers", "customer_", "+id IN " + queued("customer") + " OR +id IN (" + buyers + ")", device));
  TV_TRY(auto buyer_ids, select_ids(tx, "SELECT id FROM customers WHERE id IN (" + buyers + ") AND id NOT IN " +
                                            queued("customer")));
  TV_CHECK(enqueue_all(tx, "customer", buyer_ids));

  TV_TRY(int64_t w, stock_watermark(tx));
  TV_TRY(auto items, mint(tx, "items", "item_",
                          "+id IN " + queued("item") + " OR +id IN (SELECT product_id FROM bill_items WHERE bill_id IN " +
                              bills_queued + ") OR +id IN " + moved_items(),
                          device, {w}));
  TV_CHECK(enqueue_all(tx, "item", items));
  TV_TRY(auto stocked,
         select_ids(tx,
                    "SELECT id FROM items WHERE track_stock = 1 AND " + std::string(kHasCloudId) +
                        " AND +id NOT IN " + queued("item_stock") +
                        " AND (+id IN (SELECT product_id FROM bill_items WHERE bill_id IN (SELECT id FROM bills WHERE "
                        "kind = 'sale' AND id IN " + bills_queued + ")) OR +id IN " + moved_items() + ")",
                    {w}));
  TV_CHECK(enqueue_all(tx, "item_stock", stocked));
  TV_CHECK(queue_returned_sales(tx, device));

  TV_CHECK(mint(tx, "credit_notes", "cn_", "is_synced = 0", device));
  TV_CHECK(exec_batch(tx, "DELETE FROM sync_outbox WHERE entity = 'credit_note'"));
  static constexpr std::pair<const char*, const char*> kFlagged[] = {
      {"suppliers", "supplier_"}, {"purchases", "purchase_"}, {"supplier_payments", "spay_"}};
  for (const auto& [table, prefix] : kFlagged) TV_CHECK(mint(tx, table, prefix, "is_synced = 0", device));
  TV_TRY(auto bought, mint(tx, "items", "item_",
                           "+id IN (SELECT l.item_id FROM purchase_lines l JOIN purchases p ON p.id = l.purchase_id "
                           "WHERE p.is_synced = 0)",
                           device));
  TV_CHECK(enqueue_all(tx, "item", bought));

  for (const char* entity : {"customer", "item"}) {
    const std::string table = std::string(entity) + "s";
    TV_TRY(auto unsynced, select_ids(tx, "SELECT id FROM " + table + " WHERE is_synced = 0 AND " +
                                             std::string(kHasCloudId) + " AND id NOT IN " + queued(entity)));
    TV_CHECK(enqueue_all(tx, entity, unsynced));
  }
  return tx.commit();
}

// Rows of records that no longer exist (bill_ret is left: its sale may come back from the cloud).
Status drop_orphans(sqlite3* conn) {
  static constexpr std::pair<const char*, const char*> kOwned[] = {{"customer", "customers"},
                                                                   {"item", "items"},
                                                                   {"item_stock", "items"},
                                                                   {"bill", "bills"},
                                                                   {"txn", "udhaar_transactions"}};
  for (const auto& [entity, table] : kOwned) {
    // NOT EXISTS looks each queued row up by key; NOT IN would read the whole table every call.
    TV_TRY(Stmt st, Stmt::prepare(conn, std::string("DELETE FROM sync_outbox WHERE entity = ?1 AND NOT EXISTS "
                                                    "(SELECT 1 FROM ") +
                                            table + " t WHERE t.id = sync_outbox.entity_id)"));
    TV_CHECK(st.bind(1, entity).exec());
  }
  return {};
}

class Builder {
 public:
  Builder(sqlite3* conn, const UploadIdentity& who, uint64_t limit, const PushSkip& skip)
      : conn(conn), who(who), limit_(limit), skip_(skip) {}

  bool full() const { return batch.docs.size() >= limit_; }
  uint64_t limit() const { return limit_; }
  const PushSkip& skip() const { return skip_; }
  uint64_t room() const { return full() ? 0 : limit_ - batch.docs.size(); }
  bool skipped(std::string_view key) const { return skip_.contains(key); }
  size_t skipped_with_prefix(std::string_view prefix) const {
    return std::count_if(skip_.begin(), skip_.end(), [&](const std::string& k) { return k.starts_with(prefix); });
  }

  void add(std::string_view entity, int64_t id, int64_t stamp, std::string_view collection, std::optional<BuiltDoc> doc) {
    push_merge_doc(batch, entity, id, stamp, collection, std::move(doc));
  }
  void add(PushDoc doc) {
    if (!skipped(doc.key)) batch.docs.push_back(std::move(doc));
  }

  sqlite3* conn;
  const UploadIdentity& who;
  PushBatch batch;
  int64_t stock_mark = 0;  // the watermark the stock events were read above

 private:
  uint64_t limit_;
  const PushSkip& skip_;
};

enum class Phase : uint8_t { Went, Full };

// One document per queued record of the entity, in the order they were queued.
template <class Build>
Result<Phase> outbox_phase(Builder& b, std::string_view entity, std::string_view collection, Build&& build) {
  TV_TRY(auto groups, outbox_groups(b.conn, entity));
  for (const auto& [id, stamp] : groups) {
    if (b.full()) return Phase::Full;
    if (b.skipped(push_key(entity, id, stamp))) continue;
    TV_TRY(std::optional<BuiltDoc> doc, build(id));
    b.add(entity, id, stamp, collection, std::move(doc));
  }
  return Phase::Went;
}

Result<Phase> stock_event_phase(Builder& b) {
  TV_TRY(bool full, append_stock_events(b.conn, b.batch, b.limit(), b.who, b.stock_mark, b.skip()));
  return full ? Phase::Full : Phase::Went;
}

Result<Phase> bill_phase(Builder& b) {
  TV_TRY(auto groups, outbox_groups(b.conn, "bill"));
  for (const auto& [id, stamp] : groups) {
    if (b.full()) return Phase::Full;
    TV_TRY(std::optional<std::string> kind, bill_kind(b.conn, id));
    if (!kind) continue;
    if (*kind != "sale" && *kind != "return") {
      ++b.batch.held;
      continue;
    }
    if (b.skipped(push_key("bill", id, stamp))) continue;
    if (*kind == "return") {
      TV_TRY(std::optional<BuiltDoc> doc, bill_return_doc(b.conn, id, b.who));
      b.add("bill", id, stamp, "bill_returns", std::move(doc));
      continue;
    }
    TV_TRY(std::optional<BuiltDoc> doc, bill_doc(b.conn, id, b.who));
    b.add("bill", id, stamp, "bills", std::move(doc));
    if (PushDoc* sale = last_doc_of_bill(b.batch, id)) {
      TV_TRY(std::string by, bill_history_by(b.conn, id));
      sale->op = "bill";
      sale->history_by = std::move(by);
    }
  }
  return Phase::Went;
}

// Flag-driven records: unsynced rows that have their cloud id, stamped with `updated_at`.
template <class Build>
Result<Phase> flag_phase(Builder& b, std::string_view table, std::string_view entity, Build&& build) {
  TV_TRY(Stmt st, Stmt::prepare(b.conn, "SELECT id, updated_at FROM " + std::string(table) + " WHERE is_synced = 0 AND " +
                                            std::string(kHasCloudId) + " ORDER BY id"));
  std::vector<std::pair<int64_t, int64_t>> rows;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    rows.emplace_back(st.col_int(0), st.col_int(1));
  }
  for (const auto& [id, stamp] : rows) {
    if (b.full()) return Phase::Full;
    if (b.skipped(push_key(entity, id, stamp))) continue;
    TV_TRY(std::optional<BuiltDoc> doc, build(id));
    b.add(entity, id, stamp, table, std::move(doc));
  }
  return Phase::Went;
}

Status shop_phases(Builder& b) {
  if (b.full()) return {};
  TV_TRY(auto profile, owner_profile_doc(b.conn, b.who.install_id));
  if (profile)
    b.add(merge_push_doc(push_key("owner", 1, profile->first), "owner", "profile", std::move(profile->second)));
  if (b.full()) return {};
  TV_TRY(std::optional<PushDoc> settings, shop_settings_doc(b.conn, b.who.install_id));
  if (settings) b.add(std::move(*settings));
  return {};
}

Result<Phase> tombstone_phase(Builder& b) {
  TV_TRY(Stmt st, Stmt::prepare(b.conn, "SELECT cloud_id FROM txn_tombstones WHERE is_synced = 0 ORDER BY at"));
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return Phase::Went;
    if (b.full()) return Phase::Full;
    b.add(tombstone_doc(st.col_text(0), b.who.install_id));
  }
}

// Loyalty answers in its own order: it is asked for room enough to fill the
// batch after the refused documents are dropped.
Status loyalty_phase(Builder& b) {
  const uint64_t room = b.room();
  TV_TRY(std::vector<PushDoc> docs,
         loyalty_sync_push(b.conn, b.who.device_code, b.who.install_id, room + b.skipped_with_prefix("ly_")));
  for (PushDoc& d : docs) {
    if (b.full()) break;
    b.add(std::move(d));
  }
  return {};
}

#define TV_PHASE(expr)                            \
  do {                                            \
    auto tv_phase_ = (expr);                      \
    if (!tv_phase_) return tv_phase_.error();     \
    if (*tv_phase_ == Phase::Full) return b.batch; \
  } while (0)

Result<PushBatch> build_docs(Builder& b) {
  sqlite3* conn = b.conn;
  const UploadIdentity& who = b.who;
  TV_PHASE(outbox_phase(b, "customer", "customers", [&](int64_t id) { return customer_doc(conn, id, who); }));
  TV_PHASE(outbox_phase(b, "item", "items", [&](int64_t id) { return item_doc(conn, id, who); }));
  TV_PHASE(stock_event_phase(b));
  TV_PHASE(bill_phase(b));
  TV_PHASE(outbox_phase(b, "bill_ret", "bills", [&](int64_t id) { return sale_returns_doc(conn, id, who); }));
  TV_PHASE(outbox_phase(b, "txn", "transactions", [&](int64_t id) { return txn_doc(conn, id, who); }));
  TV_PHASE(flag_phase(b, "suppliers", "supplier", [&](int64_t id) { return supplier_doc(conn, id, who); }));
  TV_PHASE(flag_phase(b, "purchases", "purchase", [&](int64_t id) { return purchase_doc(conn, id, who); }));
  TV_PHASE(flag_phase(b, "supplier_payments", "spay", [&](int64_t id) { return supplier_payment_doc(conn, id, who); }));
  TV_CHECK(shop_phases(b));
  TV_PHASE(flag_phase(b, "credit_notes", "cn", [&](int64_t id) { return credit_note_doc(conn, id, who.install_id); }));
  TV_PHASE(outbox_phase(b, "item_stock", "items", [&](int64_t id) { return item_stock_doc(conn, id, who.install_id); }));
  TV_PHASE(tombstone_phase(b));
  TV_CHECK(loyalty_phase(b));

  TV_TRY(int64_t held, outbox_held_count(conn));
  b.batch.held += static_cast<uint64_t>(std::max<int64_t>(held, 0));
  TV_TRY(Stmt clean, Stmt::prepare(conn, "DELETE FROM sync_outbox WHERE entity = 'stock_event' AND entity_id <= ?1"));
  TV_CHECK(clean.bind(1, b.stock_mark).exec());
  return b.batch;
}

#undef TV_PHASE

Status queue_lone_customers(sqlite3* conn) {
  TV_TRY(std::optional<std::string> done, setting_get(conn, kLoneCustomersQueued));
  if (done) return {};
  TV_CHECK(exec_batch(conn, "INSERT INTO sync_outbox (entity, entity_id, created_at) SELECT 'customer', id, created_at "
                            "FROM customers WHERE (cloud_id IS NULL OR cloud_id = '') AND is_deleted = 0 AND id NOT IN "
                            "(SELECT entity_id FROM sync_outbox WHERE entity = 'customer') ORDER BY id"));
  return setting_set(conn, kLoneCustomersQueued, "1");
}

}  // namespace

Result<PushBatch> push_collect(sqlite3* conn, std::string_view uid, uint64_t limit, const PushSkip& skip) {
  TV_TRY(UploadGate gate, upload_identity(conn, uid));
  if (!gate.identity) return PushBatch{.waiting = std::move(gate.waiting)};
  const UploadIdentity& who = *gate.identity;
  TV_CHECK(queue_lone_customers(conn));
  TV_CHECK(cloud_id_step(conn, who.device_code));
  TV_CHECK(drop_orphans(conn));
  Builder b(conn, who, limit, skip);
  return build_docs(b);
}

}  // namespace tv
