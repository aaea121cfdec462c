// The synced records whose documents and appliers cloud/ holds, in the
// upload's order: customers, items, stock events, bills and their returns,
// khata entries, suppliers, purchases, supplier payments, the shop profile
// and settings, credit notes, item stock and deleted khata entries.
#include "cloud/commands.h"
#include "cloud/pull_steps.h"
#include "cloud/push_docs.h"
#include "cloud/push_steps.h"

namespace tv {

namespace {

Result<std::optional<BuiltDoc>> credit_note_build(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  return credit_note_doc(conn, id, who.install_id);
}

Result<std::optional<BuiltDoc>> item_stock_build(sqlite3* conn, int64_t id, const UploadIdentity&) {
  return item_stock_doc(conn, id);
}

constexpr std::string_view kSynced = "is_synced = 1";

}  // namespace

void add_cloud_records(SyncedRecords& r) {
  r.add({.key = "customer", .table = "customers", .collection = "customers", .prefix = "customer_",
         .queue = queue_lone_customers, .prepare = prepare_customers, .build = customer_doc,
         .synced_sets = {kSynced, "profile_dirty = 0", kCustomerSyncedProfile},
         .pull_order = 1, .pull = customer_step, .restore = customer_restore_step,
         .own_ids = true, .table_id = CloudTable::Customers, .holds_content = customer_holds_content});
  r.add({.key = "item", .table = "items", .collection = "items", .prefix = "item_",
         .prepare = prepare_items, .build = item_doc, .synced_sets = {kSynced, item_synced_profile()},
         .pull_order = 2, .pull = item_step, .restore = item_restore_step,
         .own_ids = true, .table_id = CloudTable::Items, .holds_content = item_holds_content});
  r.add({.key = "sm", .table = "stock_movements", .collection = "stock_events", .prefix = "sm_",
         .trace = SyncTrace::Watermark, .bookkeeping = "stock_event", .phase = stock_event_phase,
         .finish = finish_stock_events, .ack = stock_event_ack, .waiting = "stock", .count = stock_events_waiting,
         .pull_order = 4, .pull = stock_event_step, .restore = stock_event_restore_step,
         .refs = {{.field = "itemCloudId", .collection = "items", .table = CloudTable::Items}}});
  // A return goes up under its bill's key, to its own collection.
  r.add({.key = "bill", .table = "bills", .collection = "bills", .prefix = "bill_",
         .prepare = prepare_bills, .phase = bill_phase, .synced_sets = {kSynced},
         .pull_order = 3, .pull = bill_pull_step, .restore = bill_restore_step, .lines_apart = "items",
         .own_ids = true, .table_id = CloudTable::Bills, .holds_content = bill_holds_content,
         .refs = {{.field = "customerCloudId", .collection = "customers", .table = CloudTable::Customers},
                  {.field = "productCloudId", .in_lines = true, .collection = "items", .table = CloudTable::Items}}});
  r.add({.table = "bills", .collection = "bill_returns",
         .pull_order = 10, .pull = return_step, .restore = return_restore_step,
         .refs = {{.field = "returnOfCloudId", .collection = "bills", .table = CloudTable::Bills},
                  {.field = "customerCloudId", .collection = "customers", .table = CloudTable::Customers}}});
  // Returns merged onto a sale made on another device; the sale may come
  // back from the cloud, so its queue rows stay.
  r.add({.key = "bill_ret", .table = "bills", .collection = "bills", .build = sale_returns_doc,
         .keeps_orphans = true});
  // Only the due, merged into the sale's document when the khata moved it.
  r.add({.key = "bill_due", .table = "bills", .collection = "bills", .build = bill_due_doc});
  r.add({.key = "txn", .table = "udhaar_transactions", .collection = "transactions", .prefix = "txn_",
         .prepare = prepare_entries, .build = txn_doc, .synced_sets = {kSynced},
         .pull_order = 5, .pull = transaction_step, .restore = transaction_restore_step,
         .refs = {{.field = "customerCloudId", .collection = "customers", .table = CloudTable::Customers}}});
  r.add({.key = "supplier", .table = "suppliers", .collection = "suppliers", .prefix = "supplier_",
         .trace = SyncTrace::Flag, .build = supplier_doc, .waiting = "supplier",
         .pull_order = 7, .pull_alone = supplier_step, .restore_alone = supplier_step, .restore_after_done = true});
  r.add({.key = "purchase", .table = "purchases", .collection = "purchases", .prefix = "purchase_",
         .trace = SyncTrace::Flag, .build = purchase_doc, .waiting = "purchase",
         .pull_order = 8, .pull_alone = purchase_step, .restore_alone = purchase_step, .restore_after_done = true,
         .refs = {{.field = "supplierCloudId", .collection = "suppliers", .table = CloudTable::Suppliers},
                  {.field = "itemCloudId", .in_lines = true, .collection = "items", .table = CloudTable::Items}}});
  r.add({.key = "spay", .table = "supplier_payments", .collection = "supplier_payments", .prefix = "spay_",
         .trace = SyncTrace::Flag, .build = supplier_payment_doc, .waiting = "spay",
         .pull_order = 9, .pull_alone = supplier_payment_step, .restore_alone = supplier_payment_step,
         .restore_after_done = true,
         .refs = {{.field = "supplierCloudId", .collection = "suppliers", .table = CloudTable::Suppliers},
                  {.field = "purchaseCloudId", .collection = "purchases", .table = CloudTable::Purchases}}});
  // The shop's own: pulled by `pull_shop`, not page by page.
  r.add({.key = "owner", .table = "owner", .collection = "owner", .trace = SyncTrace::Flag, .phase = owner_phase,
         .ack = owner_ack, .waiting = "shop", .restore_page = owner_restore_page});
  r.add({.key = "settings", .collection = "settings", .trace = SyncTrace::Flag, .phase = settings_phase,
         .ack = settings_ack, .waiting = "settings", .count = settings_waiting});
  r.add({.key = "cn", .table = "credit_notes", .collection = "credit_notes", .prefix = "cn_",
         .trace = SyncTrace::Flag, .prepare = prepare_credit_notes, .bookkeeping = "credit_note",
         .build = credit_note_build, .waiting = "cn",
         .pull_order = 11, .pull = credit_note_step, .restore = credit_note_step,
         // A return lives in its own collection and in this PC's bills.
         .refs = {{.field = "returnBillCloudId", .collection = "bill_returns", .table = CloudTable::Bills}}});
  // Only the stock, merged into the item's document.
  r.add({.key = "item_stock", .table = "items", .collection = "items", .build = item_stock_build});
  r.add({.key = "tomb", .table = "txn_tombstones", .collection = "deleted_txns", .trace = SyncTrace::Flag,
         .phase = tombstone_phase, .ack = tombstone_ack, .pull_order = 6, .pull = deleted_entry_step,
         .cursor_only = true});
}

}  // namespace tv
