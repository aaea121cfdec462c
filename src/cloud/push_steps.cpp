/*
 * Gets local rows ready for upload, builds the documents that need more than one builder call, and
 * settles them once acknowledged. The prepare steps give rows cloud ids first and then queue
 * whatever those rows bring along, because several of the queries take only rows that already have
 * an id. The phases add documents to the run's batch until it is full. The owner and settings
 * acknowledgements compare the key's stamp with the current row, so an edit made in between stays
 * pending. Stock movements have a watermark instead: items are chosen above it, the
 * acknowledgement advances it, and the finish step deletes queue rows up to it.
 */
#include "cloud/push_steps.h"

#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/versions.h"
#include "cloud/push_collect.h"
#include "cloud/push_docs.h"
#include "cloud/stock_watermark.h"
#include "db/settings.h"
#include "shop/business.h"

namespace tv {

namespace {

// Stock movements that need uploading on their own: above the watermark ?1.
std::string moved_items() {
  // A statement that embeds this text must bind the watermark as its first parameter, which is why
  // prepare_items passes {w} with both of its queries that use it.
  return std::string("(SELECT item_id FROM stock_movements WHERE id > ?1 AND reason NOT IN (") + kStockEventExcluded +
         "))";
}

// The callers supply the parentheses. A NULL customer_id is harmless here because the result is
// only tested with IN; under NOT IN a single NULL would keep the test from ever being true.
std::string buyers() {
  return "SELECT customer_id FROM bills WHERE id IN " + queued("bill") +
         " UNION SELECT customer_id FROM udhaar_transactions WHERE id IN " + queued("txn");
}

// Unsynced rows that have a cloud id and no queue row get one.
Status queue_unsynced(Tx& tx, std::string_view entity, std::string_view table) {
  // The entity and table names are spliced into the SQL, so they must be fixed names, not input.
  // Callers run this last, so rows queued earlier in the same transaction are seen and get no
  // second queue row.
  TV_TRY(auto unsynced, select_ids(tx, "SELECT id FROM " + std::string(table) + " WHERE is_synced = 0 AND " +
                                           std::string(kHasCloudId) + " AND id NOT IN " + queued(entity)));
  return enqueue_all(tx, entity, unsynced);
}

// A bill saved before this PC had a device code: its id enters the hashed
// content, so a version links the content it was saved with to the new one.
Status mint_bill_ids(Tx& tx, std::string_view device) {
  TV_TRY(std::vector<int64_t> ids,
         select_ids(tx, "SELECT id FROM bills WHERE id IN " + queued("bill") + " AND " + std::string(kNoCloudId) +
                            " ORDER BY id"));
  for (int64_t id : ids) {
    // Both the saved bill and its hash content have to be read before set_cloud_id, since the old
    // content cannot be rebuilt from the row afterwards. With no saved bill the id is still set,
    // but no version is recorded.
    TV_TRY(std::optional<SavedBill> before, read_saved_bill(tx, id));
    TV_TRY(std::string content, load_bill_hash_content(tx, id));
    TV_CHECK(set_cloud_id(tx, "bills", id, "bill_", device));
    if (before) TV_CHECK(record_unnamed_bill_change(tx, id, "cloud_id", *before, content));
  }
  return {};
}

// A sale made on this device is queued as a whole bill; one from another device is queued as
// bill_ret, which merges only the returns into its document. The ids are collected first and
// queued after the loop, so the queue is not written while the query is still reading it.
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

}  // namespace

// The marker's presence alone means done, whatever its value. It is written after the insert, so a
// failed insert is tried again, and a repeat adds no duplicates because customers already in the
// queue are left out.
Status queue_lone_customers(sqlite3* conn) {
  TV_TRY(std::optional<std::string> done, setting_get(conn, kLoneCustomersQueued));
  if (done) return {};
  TV_CHECK(exec_batch(conn, "INSERT INTO sync_outbox (entity, entity_id, created_at) SELECT 'customer', id, created_at "
                            "FROM customers WHERE (cloud_id IS NULL OR cloud_id = '') AND is_deleted = 0 AND id NOT IN "
                            "(SELECT entity_id FROM sync_outbox WHERE entity = 'customer') ORDER BY id"));
  return setting_set(conn, kLoneCustomersQueued, "1");
}

// The customer of a queued bill or khata entry goes too, cloud id or not:
// the sale changed its counts, which only its own document carries.
Status prepare_customers(Tx& tx, std::string_view device) {
  // Ids come first: queue_unsynced at the end passes over customers that have none.
  TV_CHECK(mint(tx, "customers", "customer_", "+id IN " + queued("customer") + " OR +id IN (" + buyers() + ")", device));
  TV_TRY(auto buyer_ids, select_ids(tx, "SELECT id FROM customers WHERE id IN (" + buyers() + ") AND id NOT IN " +
                                            queued("customer")));
  TV_CHECK(enqueue_all(tx, "customer", buyer_ids));
  return queue_unsynced(tx, "customer", "customers");
}

// The stock rows are queued before the purchases' items get their ids: an
// item known only from a purchase sends its stock with a later batch.
Status prepare_items(Tx& tx, std::string_view device) {
  const std::string bills_queued = queued("bill");
  TV_TRY(int64_t w, stock_watermark(tx));
  TV_TRY(auto items, mint(tx, "items", "item_",
                          "+id IN " + queued("item") + " OR +id IN (SELECT product_id FROM bill_items WHERE bill_id IN " +
                              bills_queued + ") OR +id IN " + moved_items(),
                          device, {w}));
  TV_CHECK(enqueue_all(tx, "item", items));
  // Bill lines count only for sales; an item on a return gets a stock row through a movement above
  // the watermark. With the watermark at 40, movement 41 queues its item here, and once 41 is
  // acknowledged it no longer does.
  TV_TRY(auto stocked,
         select_ids(tx,
                    "SELECT id FROM items WHERE track_stock = 1 AND " + std::string(kHasCloudId) +
                        " AND +id NOT IN " + queued("item_stock") +
                        " AND (+id IN (SELECT product_id FROM bill_items WHERE bill_id IN (SELECT id FROM bills WHERE "
                        "kind = 'sale' AND id IN " + bills_queued + ")) OR +id IN " + moved_items() + ")",
                    {w}));
  TV_CHECK(enqueue_all(tx, "item_stock", stocked));
  TV_TRY(auto bought, mint(tx, "items", "item_",
                           "+id IN (SELECT l.item_id FROM purchase_lines l JOIN purchases p ON p.id = l.purchase_id "
                           "WHERE p.is_synced = 0)",
                           device));
  TV_CHECK(enqueue_all(tx, "item", bought));
  return queue_unsynced(tx, "item", "items");
}

// The order matters: queue_returned_sales decides whose a sale is from its cloud id, so the queued
// bills need theirs by then.
Status prepare_bills(Tx& tx, std::string_view device) {
  TV_CHECK(mint_bill_ids(tx, device));
  TV_CHECK(mint(tx, "bill_items", "bill_item_", "bill_id IN " + queued("bill"), device));
  return queue_returned_sales(tx, device);
}

// These entries are already in the queue and lack only their ids, so nothing is enqueued.
Status prepare_entries(Tx& tx, std::string_view device) {
  TV_CHECK(mint(tx, "udhaar_transactions", "txn_", "id IN " + queued("txn"), device));
  return {};
}

Status prepare_credit_notes(Tx& tx, std::string_view device) {
  TV_CHECK(mint(tx, "credit_notes", "cn_", "is_synced = 0", device));
  return exec_batch(tx, "DELETE FROM sync_outbox WHERE entity = 'credit_note'");
}

Result<PhaseEnd> bill_phase(PushRun& b) {
  TV_TRY(auto groups, outbox_groups(b.conn, "bill"));
  for (const auto& [id, stamp] : groups) {
    // Tested before anything is read for the bill, so a bill that does not fit is left whole for a
    // later batch.
    if (b.full()) return PhaseEnd::Full;
    TV_TRY(std::optional<std::string> kind, bill_kind(b.conn, id));
    // A queue row whose bill is gone is passed over without counting as held; a bill of an unknown
    // kind is counted.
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
    // The pointer leads into the batch, so add nothing to the batch between this lookup and the
    // writes through it.
    if (PushDoc* sale = last_doc_of_bill(b.batch, id)) {
      TV_TRY(std::string by, bill_history_by(b.conn, id));
      sale->op = "bill";
      sale->history_by = std::move(by);
    }
  }
  return PhaseEnd::Went;
}

// The mark filled in here is dropped on purpose: the stored watermark moves only in
// stock_event_ack, so events that were built but not acknowledged are picked again.
Result<PhaseEnd> stock_event_phase(PushRun& b) {
  int64_t mark = 0;
  TV_TRY(bool full, append_stock_events(b.conn, b.batch, b.limit(), b.who, mark, b.skip()));
  return full ? PhaseEnd::Full : PhaseEnd::Went;
}

Status finish_stock_events(sqlite3* conn) {
  TV_TRY(int64_t mark, stock_watermark(conn));
  TV_TRY(Stmt clean, Stmt::prepare(conn, "DELETE FROM sync_outbox WHERE entity = 'stock_event' AND entity_id <= ?1"));
  return clean.bind(1, mark).exec();
}

Result<PhaseEnd> owner_phase(PushRun& b) {
  // A full batch is no error here: the row keeps its unsynced flag and can go with a later batch.
  if (b.full()) return PhaseEnd::Went;
  TV_TRY(auto profile, owner_profile_doc(b.conn, b.who.install_id));
  if (profile)
    b.add(merge_push_doc(push_key("owner", 1, profile->first), "owner", "profile", std::move(profile->second)));
  return PhaseEnd::Went;
}

Result<PhaseEnd> settings_phase(PushRun& b) {
  if (b.full()) return PhaseEnd::Went;
  TV_TRY(std::optional<PushDoc> settings, shop_settings_doc(b.conn, b.who.install_id));
  if (settings) b.add(std::move(*settings));
  return PhaseEnd::Went;
}

Result<PhaseEnd> tombstone_phase(PushRun& b) {
  TV_TRY(Stmt st, Stmt::prepare(b.conn, "SELECT cloud_id FROM txn_tombstones WHERE is_synced = 0 ORDER BY at"));
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return PhaseEnd::Went;
    // Tested after the step, so a batch filled exactly by the last tombstone ends as Went. With
    // room for two, two tombstones give Went and three give Full.
    if (b.full()) return PhaseEnd::Full;
    b.add(tombstone_doc(st.col_text(0), b.who.install_id));
  }
}

// An owner row edited after its document was built has another updated_at, so the update matches
// nothing, still succeeds, and leaves the row unsynced.
Status owner_ack(sqlite3* conn, std::string_view, const PushKey& k) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE owner SET is_synced = 1 WHERE id = 1 AND updated_at = ?1"));
  return st.bind(1, k.stamp).exec();
}

Status settings_ack(sqlite3* conn, std::string_view, const PushKey& k) {
  TV_TRY(int64_t version, read_shop_settings_ver(conn));
  return version == k.stamp ? setting_set(conn, setting_key::kShopSettingsDirty, "0") : Status{};
}

Status tombstone_ack(sqlite3* conn, std::string_view, const PushKey& k) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE txn_tombstones SET is_synced = 1 WHERE cloud_id = ?1"));
  return st.bind(1, k.id).exec();
}

// The watermark only moves forward: at 57, an acknowledgement of 55 changes nothing and one of 58
// stores 58. A key whose id is not a number is answered with an error.
Status stock_event_ack(sqlite3* conn, std::string_view key, const PushKey& k) {
  const std::optional<int64_t> id = parse_setting_i64(k.id);
  if (!id) return AppError::invalid(std::string(key));
  TV_TRY(int64_t mark, stock_watermark(conn));
  return *id > mark ? setting_set(conn, "push_stock_after", std::to_string(*id)) : Status{};
}

Result<WaitingCount> stock_events_waiting(sqlite3* conn) {
  TV_TRY(StockEventsPending stock, stock_events_pending(conn));
  return WaitingCount{.count = stock.count, .oldest_ms = stock.earliest_ms};
}

Result<WaitingCount> settings_waiting(sqlite3* conn) {
  TV_TRY(std::optional<std::string> dirty, setting_get(conn, setting_key::kShopSettingsDirty));
  // The settings are a single document, so the count is 0 or 1; a flag that was never set counts
  // as 0.
  return WaitingCount{.count = dirty == "1" ? 1 : 0};
}

}  // namespace tv
