#include "cloud/pull_steps.h"

#include <algorithm>

#include "billing/chain.h"
#include "catalog/stock.h"
#include "catalog/styles.h"
#include "cloud/pull_appliers.h"
#include "cloud/pull_docs.h"
#include "cloud/push_docs.h"
#include "db/outbox.h"
#include "ipc/cloud_read.h"
#include "khata/customers.h"
#include "loyalty/phone_bills.h"
#include "platform/clock.h"
#include "suppliers/cloud.h"

namespace tv {

namespace {

using ipc::json;

Result<DocOutcome> applied_or(Result<bool> r, DocOutcome otherwise) {
  if (!r) return r.error();
  return *r ? DocOutcome::Applied : otherwise;
}

// The comparison of a row with a document; a row that is not here has
// nothing to tell, and the upload device alone decides.
Result<bool> held_or_gone(Stmt& st) {
  TV_TRY(bool row, st.step());
  return !row || st.col_int(0) != 0;
}

// The profile just taken from the copy is the one an edit here starts from.
Status note_synced_profile(Tx& tx, std::string_view table, std::string_view set, const std::string& cloud_id) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE " + std::string(table) + " SET " + std::string(set) +
                                        " WHERE cloud_id = ?1"));
  return st.bind(1, cloud_id).exec();
}

}  // namespace

// --- customers --------------------------------------------------------------

Result<DocOutcome> customer_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  std::optional<int64_t> id;
  bool synced = false;
  int64_t profile_at = 0;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, is_synced, profile_at FROM customers WHERE cloud_id = ?1"));
    TV_TRY(bool row, st.bind(1, doc.id).step());
    if (row) id = st.col_int(0), synced = st.col_int(1) != 0, profile_at = st.col_int(2);
  }
  if (id && !synced) {
    TV_CHECK(mark_points_dirty(tx, doc.id, doc.data));
    return DocOutcome::Skipped;
  }
  const int64_t edited_at = json_i64(doc.data, "profileEditedAt");
  if (id && edited_at > 0 && edited_at < profile_at) {
    // This PC changed the profile after the edit the cloud holds: the later
    // edit stays and goes up again.
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET profile_dirty = 1 WHERE id = ?1"));
    TV_CHECK(st.bind(1, *id).exec());
    TV_CHECK(outbox_enqueue(tx, "customer", *id));
    TV_CHECK(mark_points_dirty(tx, doc.id, doc.data));
    return DocOutcome::Applied;
  }
  if (id) {
    const std::string phone = json_str(doc.data, "phone");
    bool keep_phone = false;
    if (!phone.empty()) {
      TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT 1 FROM customers WHERE phone = ?1 AND id <> ?2 LIMIT 1"));
      TV_TRY(bool taken, st.bind(1, phone).bind(2, *id).step());
      keep_phone = taken;
    }
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET name = ?1, phone = CASE WHEN ?2 THEN phone ELSE ?3 END, "
                                      "address = ?4, is_deleted = ?5, updated_at = ?6, profile_at = MAX(profile_at, ?8) "
                                      "WHERE id = ?7"));
    st.bind(1, json_str(doc.data, "name")).bind(2, keep_phone);
    if (phone.empty()) st.bind_null(3); else st.bind(3, phone);
    st.bind(4, json_str(doc.data, "address")).bind(5, json_bool(doc.data, "isDeleted")).bind(6, now_ms_or_zero());
    TV_CHECK(st.bind(7, *id).bind(8, edited_at).exec());
    TV_CHECK(note_synced_profile(tx, "customers", kCustomerSyncedProfile, doc.id));
    TV_CHECK(mark_points_dirty(tx, doc.id, doc.data));
    return DocOutcome::Applied;
  }
  CloudDoc copy = doc;
  if (const json* opening = json_field(doc.data, "opening"); opening && opening->is_number()) {
    const json* paid = json_field(doc.data, "openingPaid");
    copy.data["totalUdhaar"] = opening->get<double>();
    copy.data["totalPaid"] = paid && paid->is_number() ? paid->get<double>() : 0.0;
  }
  TV_TRY(bool applied, apply_cloud_customer(tx, copy));
  (void)applied;
  TV_CHECK(note_synced_profile(tx, "customers", kCustomerSyncedProfile, doc.id));
  TV_CHECK(mark_points_dirty(tx, doc.id, doc.data));
  return DocOutcome::Applied;
}

Result<bool> customer_holds_content(sqlite3* conn, const CloudDoc& doc) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT COALESCE(name, '') = ?2 AND COALESCE(phone, '') = ?3 "
                                      "AND COALESCE(address, '') = ?4 AND is_deleted = ?5 FROM customers "
                                      "WHERE cloud_id = ?1"));
  st.bind(1, doc.id).bind(2, json_str(doc.data, "name")).bind(3, json_str(doc.data, "phone"));
  st.bind(4, json_str(doc.data, "address")).bind(5, json_bool(doc.data, "isDeleted"));
  return held_or_gone(st);
}

// --- items ----------------------------------------------------------------

Result<bool> item_holds_content(sqlite3* conn, const CloudDoc& doc) {
  const json& d = doc.data;
  // A number out of its range holds nothing: the step answers for it.
  auto price = json_paise(d, "lastPrice"), mrp = json_paise(d, "mrp"), cost = json_paise(d, "purchasePrice");
  auto gst_rate = number_or(d, "gstRate", -1, ipc::kPercent);
  auto min_stock = number_or(d, "minStockAlert", 5, ipc::kQuantity);
  if (!price || !mrp || !cost || !gst_rate || !min_stock) return false;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT COALESCE(name, '') = ?2 AND COALESCE(variant, '') = ?3 "
                                      "AND COALESCE(category, '') = ?4 AND (?5 = '' OR barcode IS ?5) "
                                      "AND (?6 = '' OR unit IS ?6) AND price_paise = ?7 AND mrp_paise = ?8 "
                                      "AND purchase_price_paise = ?9 AND gst_rate = ?10 AND min_stock_alert = ?11 "
                                      "AND is_deleted = ?12 FROM items WHERE cloud_id = ?1"));
  st.bind(1, doc.id).bind(2, json_str(d, "name")).bind(3, json_str(d, "variant")).bind(4, json_str(d, "category"));
  st.bind(5, json_str(d, "barcode")).bind(6, json_str(d, "unit")).bind(7, *price).bind(8, *mrp).bind(9, *cost);
  st.bind(10, *gst_rate).bind(11, *min_stock).bind(12, json_bool(d, "isDeleted"));
  return held_or_gone(st);
}

Result<DocOutcome> item_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  std::optional<int64_t> id;
  bool synced = false;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, is_synced FROM items WHERE cloud_id = ?1"));
    TV_TRY(bool row, st.bind(1, doc.id).step());
    if (row) id = st.col_int(0), synced = st.col_int(1) != 0;
  }
  if (id && !synced) return DocOutcome::Skipped;
  const json& d = doc.data;
  if (id) {
    TV_TRY(Stmt st, Stmt::prepare(tx,
                                  "UPDATE items SET name = ?1, variant = ?2, category = ?3, "
                                  "barcode = CASE WHEN ?4 = '' THEN barcode ELSE ?4 END, "
                                  "unit = CASE WHEN ?5 = '' THEN unit ELSE ?5 END, price_paise = ?6, mrp_paise = ?7, "
                                  "purchase_price_paise = ?8, gst_rate = ?9, min_stock_alert = ?10, is_deleted = ?11, "
                                  "updated_at = ?12 WHERE id = ?13"));
    TV_TRY(const int64_t price, json_paise(d, "lastPrice"));
    TV_TRY(const int64_t mrp, json_paise(d, "mrp"));
    TV_TRY(const int64_t cost, json_paise(d, "purchasePrice"));
    TV_TRY(const double gst_rate, number_or(d, "gstRate", -1, ipc::kPercent));
    TV_TRY(const double min_stock, number_or(d, "minStockAlert", 5, ipc::kQuantity));
    st.bind(1, json_str(d, "name")).bind(2, json_str(d, "variant")).bind(3, json_str(d, "category"));
    st.bind(4, json_str(d, "barcode")).bind(5, json_str(d, "unit")).bind(6, price);
    st.bind(7, mrp).bind(8, cost).bind(9, gst_rate);
    st.bind(10, min_stock).bind(11, json_bool(d, "isDeleted")).bind(12, now_ms_or_zero());
    TV_CHECK(st.bind(13, *id).exec());
    TV_CHECK(note_synced_profile(tx, "items", item_synced_profile(), doc.id));
    TV_CHECK(style_for_cloud_item(tx, doc.id));
    return DocOutcome::Applied;
  }
  CloudDoc copy = doc;
  if (const json* opening = json_field(d, "stockOpening"); opening && opening->is_number()) {
    TV_TRY(const double stock, json_f64(d, "stockOpening", ipc::kQuantity));
    copy.data["stockQuantity"] = stock;
  }
  TV_TRY(bool applied, apply_cloud_item(tx, copy));
  (void)applied;  // counted as applied either way
  TV_TRY(Stmt pin, Stmt::prepare(tx, "UPDATE items SET pin_rank = 0 WHERE cloud_id = ?1"));
  TV_CHECK(pin.bind(1, doc.id).exec());
  TV_CHECK(note_synced_profile(tx, "items", item_synced_profile(), doc.id));
  TV_CHECK(style_for_cloud_item(tx, doc.id));
  return DocOutcome::Applied;
}

// --- stock events -----------------------------------------------------------

namespace {

// The pull and the restore record an event under the same note, so that
// neither takes it twice. The restore only records it: an item's stock is
// worked out at its end, or is its document's, which counted the event.
Result<DocOutcome> take_stock_event(Tx& tx, const CloudDoc& doc, bool restoring) {
  const std::string note = "event " + doc.id;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT 1 FROM stock_movements WHERE reason = 'REMOTE' AND note = ?1 LIMIT 1"));
    TV_TRY(bool seen, st.bind(1, note).step());
    // A restore run again still counts the event it recorded before.
    if (seen) return restoring ? DocOutcome::Applied : DocOutcome::Skipped;
  }
  TV_TRY(std::optional<int64_t> item, local_id_by_cloud_id(tx, CloudTable::Items, json_str(doc.data, "itemCloudId")));
  if (!item) return DocOutcome::Kept;
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE items SET track_stock = 1 WHERE id = ?1"));
  TV_CHECK(st.bind(1, *item).exec());
  TV_TRY(const double change, json_f64(doc.data, "change", ipc::kQuantity));
  if (!restoring) {
    TV_CHECK(apply_remote_stock_change(tx, *item, change, std::nullopt, note));
    return DocOutcome::Applied;
  }
  TV_TRY(Stmt stock, Stmt::prepare(tx, "SELECT stock FROM items WHERE id = ?1"));
  TV_TRY(bool row, stock.bind(1, *item).step());
  if (!row) return AppError::db("no item with id " + std::to_string(*item));
  TV_CHECK(record_stock_movement(tx, StockMove{.item_id = *item, .change = change, .balance_after = stock.col_double(0),
                                               .reason = "REMOTE", .note = note, .upload = false}));
  return DocOutcome::Applied;
}

}  // namespace

Result<DocOutcome> stock_event_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  return take_stock_event(tx, doc, false);
}

Result<DocOutcome> stock_event_restore_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  return take_stock_event(tx, doc, true);
}

// --- khata entries ------------------------------------------------------------

namespace {

struct Entry {
  int64_t customer_id = 0;
  int64_t amount = 0;
  std::string type;
};

// The khata's own move, so that a payment pulled from the phone app cancels
// queued reminders as one taken at the counter does.
Status move_balance(Tx& tx, const Entry& e, int way) {
  return move_entry_balance(tx, e.customer_id, e.type, e.amount, way, std::nullopt);
}

// The customer's balance moved by a change another device made: this PC's
// counters go up again, so the cloud copy ends with what the PC that saw
// every change last holds, once the PCs are quiet.
Status counters_moved(Tx& tx, int64_t customer_id) { return outbox_enqueue(tx, "customer", customer_id); }

Result<std::optional<Entry>> entry_by_cloud_id(sqlite3* conn, std::string_view cloud_id, bool* synced = nullptr,
                                               int64_t* row_id = nullptr) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT customer_id, amount_paise, type, is_synced, id FROM udhaar_transactions "
                                      "WHERE cloud_id = ?1"));
  TV_TRY(bool row, st.bind(1, cloud_id).step());
  if (!row) return std::optional<Entry>();
  if (synced) *synced = st.col_int(3) != 0;
  if (row_id) *row_id = st.col_int(4);
  return std::optional<Entry>(Entry{st.col_int(0), st.col_int(1), st.col_text(2)});
}

}  // namespace

Result<DocOutcome> transaction_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  bool synced = true;
  TV_TRY(std::optional<Entry> old, entry_by_cloud_id(tx, doc.id, &synced));
  if (old && !synced) return DocOutcome::Skipped;
  TV_TRY(bool applied, apply_cloud_transaction(tx, doc));
  if (!applied) return DocOutcome::Kept;  // its customer is not here yet
  TV_TRY(std::optional<Entry> now, entry_by_cloud_id(tx, doc.id));
  if (!now) return AppError::db("the khata entry just written is missing");
  if (old && old->customer_id == now->customer_id && old->amount == now->amount && old->type == now->type)
    return DocOutcome::Applied;
  if (old) TV_CHECK(move_balance(tx, *old, -1));
  TV_CHECK(move_balance(tx, *now, +1));
  if (old && old->customer_id != now->customer_id) TV_CHECK(counters_moved(tx, old->customer_id));
  TV_CHECK(counters_moved(tx, now->customer_id));
  return DocOutcome::Applied;
}

Result<DocOutcome> deleted_entry_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  int64_t row_id = 0;
  TV_TRY(std::optional<Entry> entry, entry_by_cloud_id(tx, doc.id, nullptr, &row_id));
  if (!entry) return DocOutcome::Skipped;
  TV_TRY(Stmt st, Stmt::prepare(tx, "DELETE FROM udhaar_transactions WHERE id = ?1"));
  TV_CHECK(st.bind(1, row_id).exec());
  TV_CHECK(move_balance(tx, *entry, -1));
  TV_CHECK(counters_moved(tx, entry->customer_id));
  return DocOutcome::Applied;
}

// --- returns ----------------------------------------------------------------

Result<DocOutcome> return_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
  if (here) return DocOutcome::Skipped;  // written once, never updated
  TV_TRY(bool applied, apply_cloud_bill_return(tx, doc));
  if (!applied) return DocOutcome::Kept;  // its sale is not here yet
  TV_TRY(std::optional<int64_t> id, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
  if (!id) return AppError::db("the return just written is missing");
  TV_CHECK(chain_pulled_bill_hash(tx, *id));
  return DocOutcome::Applied;
}

// An edit's upload leaves a deletion made elsewhere in the document, so a
// bill this PC wrote last still brings that deletion here.
Result<bool> bill_holds_content(sqlite3* conn, const CloudDoc& doc) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT is_deleted = ?2 FROM bills WHERE cloud_id = ?1"));
  st.bind(1, doc.id).bind(2, json_bool(doc.data, "isDeleted"));
  return held_or_gone(st);
}

Result<DocOutcome> bill_pull_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  return applied_or(apply_pulled_bill(tx, doc), DocOutcome::Skipped);
}

// Not applied: its return is not here yet.
Result<DocOutcome> credit_note_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  return applied_or(apply_cloud_credit_note(tx, doc), DocOutcome::Kept);
}

// The suppliers' appliers open their own transactions; a purchase or
// payment they skip has no supplier here.
namespace {

template <auto Apply>
Result<DocOutcome> one_supplier_doc(sqlite3* conn, const CloudDoc& doc, DocOutcome otherwise) {
  TV_TRY(CloudApplied r, Apply(conn, std::vector<CloudDoc>{doc}));
  return r.applied != 0 ? DocOutcome::Applied : otherwise;
}

}  // namespace

Result<DocOutcome> supplier_step(sqlite3* conn, std::string_view, const CloudDoc& doc) {
  return one_supplier_doc<apply_cloud_supplier>(conn, doc, DocOutcome::Skipped);
}

Result<DocOutcome> purchase_step(sqlite3* conn, std::string_view, const CloudDoc& doc) {
  return one_supplier_doc<apply_cloud_purchase>(conn, doc, DocOutcome::Kept);
}

Result<DocOutcome> supplier_payment_step(sqlite3* conn, std::string_view, const CloudDoc& doc) {
  return one_supplier_doc<apply_cloud_supplier_payment>(conn, doc, DocOutcome::Kept);
}

// --- the restore's steps: rows overwritten whatever their `is_synced` ---------

Result<DocOutcome> item_restore_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  TV_TRY(bool applied, apply_cloud_item(tx, doc));
  if (!applied) return DocOutcome::Skipped;
  TV_CHECK(note_synced_profile(tx, "items", item_synced_profile(), doc.id));
  TV_CHECK(style_for_cloud_item(tx, doc.id));
  // With its opening, the stock is worked out at the end from the events and
  // bills restored; without one, the document's stock stands.
  std::optional<double> opening;
  if (const json* o = json_field(doc.data, "stockOpening"); o && o->is_number()) {
    TV_TRY(const double v, json_f64(doc.data, "stockOpening", ipc::kQuantity));
    opening = v;
  }
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE items SET restore_stock_opening = ?2 WHERE cloud_id = ?1"));
  TV_CHECK(st.bind(1, doc.id).bind(2, opening).exec());
  return DocOutcome::Applied;
}

Result<DocOutcome> bill_restore_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  return applied_or(apply_cloud_bill(tx, doc), DocOutcome::Skipped);
}

Result<DocOutcome> customer_restore_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  TV_TRY(bool applied, apply_cloud_customer(tx, doc));
  if (!applied) return DocOutcome::Skipped;
  // With its opening, the balance is worked out at the end from the entries
  // restored. A document made on the phone has none: its totals stand for
  // one plus the entries they counted, those synced until it was. Without a
  // time either, the totals stand.
  const json* opening = json_field(doc.data, "opening");
  const int64_t synced_at = json_i64(doc.data, "syncedAt");
  std::optional<int64_t> from, paid_from, counted_until;
  if (opening && opening->is_number()) {
    TV_TRY(int64_t o, json_paise(doc.data, "opening"));
    TV_TRY(int64_t p, json_paise(doc.data, "openingPaid"));
    from = o, paid_from = p;
  } else if (synced_at > 0) {
    TV_TRY(int64_t o, json_paise(doc.data, "totalUdhaar"));
    TV_TRY(int64_t p, json_paise(doc.data, "totalPaid"));
    from = o, paid_from = p, counted_until = synced_at;
  }
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET restore_opening_paise = ?2, restore_opening_paid_paise = ?3, "
                                    "restore_counted_until = ?4 WHERE cloud_id = ?1"));
  TV_CHECK(st.bind(1, doc.id).bind(2, from).bind(3, paid_from).bind(4, counted_until).exec());
  return DocOutcome::Applied;
}

// Not applied: its customer is not here. An entry his document's totals
// already counted comes off the opening those totals stand for.
Result<DocOutcome> transaction_restore_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  TV_TRY(bool applied, apply_cloud_transaction(tx, doc));
  if (!applied) return DocOutcome::Kept;
  TV_TRY(std::optional<Entry> e, entry_by_cloud_id(tx, doc.id));
  if (!e) return AppError::db("the khata entry just written is missing");
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET restore_opening_paise = restore_opening_paise - ?2, "
                                    "restore_opening_paid_paise = restore_opening_paid_paise - ?3 "
                                    "WHERE id = ?1 AND restore_counted_until >= ?4"));
  const int64_t paid = entry_sign(e->type) < 0 ? e->amount : 0;
  st.bind(1, e->customer_id).bind(2, entry_change(e->type, e->amount)).bind(3, paid);
  TV_CHECK(st.bind(4, json_i64(doc.data, "syncedAt")).exec());
  return DocOutcome::Applied;
}

Result<DocOutcome> return_restore_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
  if (here) return DocOutcome::Skipped;  // a return is written once
  return applied_or(apply_cloud_bill_return(tx, doc), DocOutcome::Kept);  // else its sale is not here
}

Result<RestoreResult> owner_restore_page(sqlite3* conn, const std::vector<CloudDoc>& docs) {
  RestoreResult out;
  if (docs.empty()) return out;
  const auto profile = std::find_if(docs.begin(), docs.end(), [](const CloudDoc& d) { return d.id == "profile"; });
  if (profile != docs.end()) TV_CHECK(apply_cloud_owner_profile(conn, profile->data));
  out.saved = 1;
  return out;
}

}  // namespace tv
