// Item, customer, khata-entry, return, credit-note and owner profile
// documents.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/money.h"
#include "base/text.h"
#include "catalog/products.h"
#include "cloud/pull_appliers.h"
#include "cloud/pull_docs.h"
#include "db/outbox.h"
#include "khata/customers.h"
#include "db/settings.h"
#include "ipc/cloud_read.h"
#include "platform/clock.h"
#include "shop/profile.h"
#include "shop/upi.h"

namespace tv {

namespace {

using ipc::json;

// Writes one pulled document at a time into the local tables, turning the cloud ids it names into
// local row ids. An applier that returns false wrote nothing: the item has no name, the return is
// already here, or a record the document depends on is not. So a customer has to arrive before his
// khata entries, a sale before its return and a return before its credit note. A number that a
// checked reader refuses ends the applier with an error instead. The owner profile differs: it
// fills the single owner row and some settings, and has no such skipped case.
bool flag_or(const json& data, std::string_view key, bool fallback) {
  const json* v = json_field(data, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// A khata entry's amount in paise: positive, to the paisa; the entry's type
// gives its direction.
Result<int64_t> entry_amount(const json& data) {
  TV_TRY(const int64_t paise, json_paise(data, "amount"));
  const json* v = json_field(data, "amount");
  // With no number in the field there is nothing to compare, so the reading json_paise gave
  // stands.
  if (!v || !v->is_number()) return paise;
  // The unrounded value is what both checks need. 12.50 gives 1250 and passes, while 12.505 gives
  // 1250.5, half a paisa from any whole number, and is refused. -0.000001 gives -0.0001, which the
  // second check could not tell from zero, so the sign is tested first.
  const double exact = v->get<double>() * 100.0;
  if (exact < 0) return AppError::invalid("amount is negative");
  // A thousandth of a paisa is far above the rounding of any amount in range.
  if (std::fabs(exact - static_cast<double>(paise)) > 1e-3) return AppError::invalid("amount has a part of a paisa");
  return paise;
}

}  // namespace

// --- items ----------------------------------------------------------------

Result<bool> apply_cloud_item(Tx& tx, const CloudDoc& doc) {
  // The row is replaced whatever its is_synced says. A caller that must keep edits not yet
  // uploaded has to look first, as item_step does; item_restore_step overwrites on purpose.
  const json& d = doc.data;
  const std::string name = json_str(d, "name");
  // item_step counts a nameless document as applied all the same, while item_restore_step reports
  // it as skipped.
  if (name.empty()) return false;
  std::string unit = json_str(d, "unit");
  if (unit.empty()) unit = "Pcs";
  TV_TRY(const double stock, json_f64(d, "stockQuantity", ipc::kQuantity));
  // A document without the flag is tracked if it carries stock: a quantity of 12 turns tracking
  // on, 0 leaves it off.
  const bool track = flag_or(d, "trackStock", stock != 0);
  // -1 keeps "no rate given" apart from a real rate of 0. This fallback and the 5 below are
  // repeated in item_step and item_holds_content; if they drifted apart, an item whose document
  // lacks the field would compare as changed.
  TV_TRY(const double gst_rate, number_or(d, "gstRate", -1, ipc::kPercent));
  TV_TRY(const double min_stock, number_or(d, "minStockAlert", 5, ipc::kQuantity));
  // Below 0 it would raise the price, and the counter's bill refuses it.
  TV_TRY(const double discount, json_f64(d, "discountValue", ipc::kAmountUp));
  TV_TRY(const int64_t pin_rank, json_i64(d, "pinRank", ipc::kCount));
  TV_TRY(const int64_t use_count, json_i64(d, "useCount", ipc::kCount));
  std::string barcode = json_str(d, "barcode");
  // A barcode that another undeleted item holds stays with that item, and this one is saved
  // without any. The COALESCE makes items that have no cloud id count as others: a bare NULL <> ?2
  // is NULL, so the query would pass over them.
  if (!barcode.empty()) {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT 1 FROM items WHERE barcode = ?1 AND is_deleted = 0 "
                                      "AND COALESCE(cloud_id, '') <> ?2 LIMIT 1"));
    TV_TRY(bool taken, st.bind(1, barcode).bind(2, doc.id).step());
    if (taken) barcode.clear();
  }
  std::string discount_type = json_str(d, "discountType");
  if (discount_type.empty()) discount_type = "PERCENTAGE";
  // is_synced is the literal 1 between ?25 and ?26, so updated_at is parameter 26 though it is the
  // 27th column. A new column needs its place in the column list, the values, the update list and
  // the binds alike.
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO items (cloud_id, name, variant, category, aliases, barcode, sku, unit, "
                                "price_paise, mrp_paise, purchase_price_paise, gst_rate, hsn, stock, min_stock_alert, "
                                "track_stock, loose, discount_value, discount_type, pin_rank, use_count, last_used, "
                                "image_url, is_available_online, is_deleted, is_synced, updated_at) VALUES (?1, ?2, "
                                "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
                                "?21, ?22, ?23, ?24, ?25, 1, ?26) ON CONFLICT(cloud_id) DO UPDATE SET "
                                "name = excluded.name, variant = excluded.variant, category = excluded.category, "
                                "aliases = excluded.aliases, barcode = excluded.barcode, sku = excluded.sku, "
                                "unit = excluded.unit, price_paise = excluded.price_paise, "
                                "mrp_paise = excluded.mrp_paise, purchase_price_paise = excluded.purchase_price_paise, "
                                "gst_rate = excluded.gst_rate, hsn = excluded.hsn, stock = excluded.stock, "
                                "min_stock_alert = excluded.min_stock_alert, track_stock = excluded.track_stock, "
                                "loose = excluded.loose, discount_value = excluded.discount_value, "
                                "discount_type = excluded.discount_type, pin_rank = excluded.pin_rank, "
                                "use_count = excluded.use_count, last_used = excluded.last_used, "
                                "image_url = excluded.image_url, is_available_online = excluded.is_available_online, "
                                "is_deleted = excluded.is_deleted, is_synced = 1, updated_at = excluded.updated_at"));
  TV_TRY(const int64_t price, json_paise(d, "lastPrice"));
  TV_TRY(const int64_t mrp, json_paise(d, "mrp"));
  TV_TRY(const int64_t cost, json_paise(d, "purchasePrice"));
  st.bind(1, doc.id).bind(2, name).bind(3, json_str(d, "variant")).bind(4, json_str(d, "category"));
  st.bind(5, json_str(d, "aliases")).bind(6, barcode).bind(7, json_str(d, "sku")).bind(8, unit);
  st.bind(9, price).bind(10, mrp).bind(11, cost);
  st.bind(12, gst_rate).bind(13, json_str(d, "hsn")).bind(14, stock).bind(15, min_stock);
  // loose is worked out from the unit and not read from the document, so an item with a blank unit
  // is judged as "Pcs".
  st.bind(16, track).bind(17, unit_is_fractional(unit)).bind(18, discount);
  st.bind(19, discount_type).bind(20, pin_rank).bind(21, use_count);
  st.bind(22, json_i64(d, "lastUsed")).bind(23, json_str(d, "imageUrl"));
  // An item whose document does not say is taken as available online. updated_at gets this PC's
  // time, not one from the document.
  st.bind(24, flag_or(d, "isAvailableOnline", true)).bind(25, json_bool(d, "isDeleted")).bind(26, now_ms_or_zero());
  TV_CHECK(st.exec());
  return true;
}

// --- customers and khata entries ---------------------------------------

Result<bool> apply_cloud_customer(Tx& tx, const CloudDoc& doc) {
  // The totals are set to what the document says, not added to. For a new customer customer_step
  // first puts the opening amounts in their place, if the document has them, because the entries
  // pulled later each move the balance again.
  const json& d = doc.data;
  // Stays empty, and so is stored as NULL, when the document has no phone or another customer has
  // the number. Unlike the barcode check for items, a deleted customer still holds his number
  // here.
  std::optional<std::string> phone;
  if (std::string p = json_str(d, "phone"); !p.empty()) {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT 1 FROM customers WHERE phone = ?1 AND COALESCE(cloud_id, '') <> ?2 "
                                      "LIMIT 1"));
    TV_TRY(bool taken, st.bind(1, p).bind(2, doc.id).step());
    if (!taken) phone = std::move(p);
  }
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO customers (cloud_id, name, phone, address, udhaar_paise, paid_paise, "
                                "last_visit, created_at, bill_count, is_deleted, is_synced, updated_at) VALUES (?1, "
                                "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1, ?11) ON CONFLICT(cloud_id) DO UPDATE SET "
                                "name = excluded.name, phone = excluded.phone, address = excluded.address, "
                                "udhaar_paise = excluded.udhaar_paise, paid_paise = excluded.paid_paise, "
                                "last_visit = excluded.last_visit, created_at = excluded.created_at, "
                                "bill_count = excluded.bill_count, is_deleted = excluded.is_deleted, is_synced = 1, "
                                "updated_at = excluded.updated_at"));
  TV_TRY(const int64_t owes, json_paise(d, "totalUdhaar"));
  TV_TRY(const int64_t paid, json_paise(d, "totalPaid"));
  TV_TRY(const int64_t bill_count, json_i64(d, "billCount", ipc::kCount));
  st.bind(1, doc.id).bind(2, json_str(d, "name")).bind(3, phone).bind(4, json_str(d, "address"));
  st.bind(5, owes).bind(6, paid).bind(7, json_i64(d, "lastVisit"));
  st.bind(8, json_i64(d, "createdAt")).bind(9, bill_count).bind(10, json_bool(d, "isDeleted"));
  TV_CHECK(st.bind(11, now_ms_or_zero()).exec());
  // The id is looked up again because the upsert may have updated an existing row, and SQLite's
  // last insert rowid does not follow an update.
  TV_TRY(std::optional<int64_t> id, local_id_by_cloud_id(tx, CloudTable::Customers, doc.id));
  if (id) TV_CHECK(mark_dues_stale(tx, *id));
  return true;
}

// Writes the entry's row and marks dues stale, but does not touch the customer's balance.
// transaction_step compares the entry before and after this call and moves the balance itself;
// transaction_restore_step corrects the restored opening instead. A false result means the
// customer is not here, and both callers answer Kept.
Result<bool> apply_cloud_transaction(Tx& tx, const CloudDoc& doc) {
  const json& d = doc.data;
  TV_TRY(std::optional<int64_t> customer,
         local_id_by_cloud_id(tx, CloudTable::Customers, json_cloud_ref(d, "customerCloudId", "customerId", "customer_")));
  if (!customer) return false;
  // Unlike the customer, a bill that is not here does not hold the entry back; it is written
  // without the link.
  TV_TRY(std::optional<int64_t> bill,
         local_id_by_cloud_id(tx, CloudTable::Bills, json_cloud_ref(d, "billCloudId", "billId", "bill_")));
  {
    // The entry's customer before, if it moves to another one.
    TV_TRY(Stmt was, Stmt::prepare(tx, "SELECT customer_id FROM udhaar_transactions WHERE cloud_id = ?1"));
    TV_TRY(bool row, was.bind(1, doc.id).step());
    // This has to be read before the upsert overwrites customer_id. If an entry moves from
    // customer 4 to customer 7, 4 is marked here and 7 just below, since the dues of both change.
    if (row && was.col_int(0) != *customer) TV_CHECK(mark_dues_stale(tx, was.col_int(0)));
  }
  TV_CHECK(mark_dues_stale(tx, *customer));
  // device_id and created_by are missing from the update list, so an entry that changes later
  // keeps those it was first stored with.
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO udhaar_transactions (cloud_id, customer_id, amount_paise, type, "
                                "timestamp, note, bill_id, is_synced, updated_at, device_id, created_by) VALUES (?1, "
                                "?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9, ?10) ON CONFLICT(cloud_id) DO UPDATE SET "
                                "customer_id = excluded.customer_id, amount_paise = excluded.amount_paise, "
                                "type = excluded.type, timestamp = excluded.timestamp, note = excluded.note, "
                                "bill_id = excluded.bill_id, is_synced = 1, updated_at = excluded.updated_at"));
  TV_TRY(const int64_t amount, entry_amount(d));
  TV_TRY(const int64_t timestamp, pulled_date(doc, "timestamp"));
  st.bind(1, doc.id).bind(2, *customer).bind(3, amount).bind(4, json_str(d, "type"));
  st.bind(5, timestamp).bind(6, json_str(d, "note")).bind(7, bill).bind(8, now_ms_or_zero());
  TV_CHECK(st.bind(9, json_str(d, "deviceId")).bind(10, json_str(d, "createdBy")).exec());
  return true;
}

// --- returns and credit notes ----------------------------------------------

Result<bool> apply_cloud_bill_return(Tx& tx, const CloudDoc& doc) {
  const json& d = doc.data;
  TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
  if (here) return false;  // a return is written once
  // A return cannot stand without its sale, which return_of points to and whose lines are searched
  // below. The callers answer Kept when it is missing.
  TV_TRY(std::optional<int64_t> sale, local_id_by_cloud_id(tx, CloudTable::Bills, json_str(d, "returnOfCloudId")));
  if (!sale) return false;
  // A return with no customer known here is still written, with customer_id left empty.
  TV_TRY(std::optional<int64_t> customer,
         local_id_by_cloud_id(tx, CloudTable::Customers, json_str(d, "customerCloudId")));
  TV_TRY(const int64_t refund, json_paise(d, "amount"));
  TV_TRY(const int64_t refund_tax, json_paise(d, "tax"));
  // The document holds the refund as positive amounts, the bills table as negative ones. A refund
  // of 118.00 with 18.00 tax is stored as -11800 and -1800 paise.
  const int64_t amount = -refund, tax = -refund_tax;
  std::string mode = json_str(d, "refundMode");
  if (mode.empty()) mode = "CASH";
  {
    // ?4 fills subtotal, total and amount paid alike, so the return counts as settled in full.
    // There is no conflict clause, as the check at the top has already turned away a return that
    // is here.
    TV_TRY(Stmt st, Stmt::prepare(tx,
                                  "INSERT INTO bills (cloud_id, timestamp, customer_id, subtotal_paise, total_paise, "
                                  "amount_paid_paise, tax_paise, payment_mode, status, kind, return_of, is_deleted, "
                                  "is_synced, updated_at, device_id, created_by) VALUES (?1, ?2, ?3, ?4, ?4, ?4, ?5, "
                                  "?6, 'completed', 'return', ?7, ?8, 1, ?9, ?10, ?11)"));
    st.bind(1, doc.id).bind(2, json_i64(d, "timestamp")).bind(3, customer).bind(4, amount).bind(5, tax);
    st.bind(6, mode).bind(7, *sale).bind(8, json_bool(d, "isDeleted")).bind(9, now_ms_or_zero());
    TV_CHECK(st.bind(10, json_str(d, "deviceId")).bind(11, json_str(d, "createdBy")).exec());
  }
  // Has to be taken before any line goes in, because each insert into bill_items moves the
  // connection's last rowid on.
  const int64_t bill_id = sqlite3_last_insert_rowid(tx);
  const json* lines = json_field(d, "lines");
  // A return without lines is kept as a bill alone and still counts as written.
  if (!lines || !lines->is_array() || lines->empty()) return true;
  TV_TRY(Stmt first_sold, Stmt::prepare(tx, "SELECT id FROM bill_items WHERE bill_id = ?1 AND product_id = ?2 "
                                            "ORDER BY id LIMIT 1"));
  // A line whose cloud id is already in bill_items is left as it stands and is not an error.
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO bill_items (bill_id, cloud_id, product_id, returned_item_id, item_name, "
                                 "variant, price_paise, qty, total_paise, gst_rate, hsn, taxable_paise, tax_paise) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
                                 "ON CONFLICT(cloud_id) DO NOTHING"));
  for (size_t n = 0; n < lines->size(); ++n) {
    const json& l = (*lines)[n];
    TV_TRY(std::optional<int64_t> item, local_id_by_cloud_id(tx, CloudTable::Items, json_str(l, "productCloudId")));
    TV_TRY(std::optional<int64_t> sold,
           local_id_by_cloud_id(tx, CloudTable::BillItems, json_str(l, "returnedLineCloudId")));
    if (!sold && item) {
      // SQLite refuses to bind to a statement that has been stepped and not reset, so each round
      // starts with a reset. The one after the read comes only once the id is copied out, and
      // closes the cursor before the insert.
      TV_CHECK(first_sold.reset());
      TV_TRY(bool row, first_sold.bind(1, *sale).bind(2, *item).step());
      if (row) sold = first_sold.col_int(0);
      TV_CHECK(first_sold.reset());
    }
    std::string cloud_id = json_str(l, "cloudId");
    // Made from the return's id and the line's position from zero: return "abc" gets "abc_l0",
    // "abc_l1" and so on. It stays the same for the same document only while the lines keep their
    // order.
    if (cloud_id.empty()) cloud_id = doc.id + "_l" + std::to_string(n);
    TV_TRY(const int64_t price, json_paise(l, "price"));
    TV_TRY(const int64_t total, json_paise(l, "total"));
    TV_TRY(const int64_t taxable, json_paise(l, "taxable"));
    TV_TRY(const int64_t line_tax, json_paise(l, "tax"));
    TV_TRY(const double qty, json_f64(l, "qty", ipc::kQuantity));
    TV_TRY(const double gst_rate, json_f64(l, "gstRate", ipc::kPercent));
    TV_CHECK(ins.reset());
    // A product that is not here is stored as 0, not NULL, whereas an unknown sold line is left
    // empty.
    ins.bind(1, bill_id).bind(2, cloud_id).bind(3, item.value_or(0)).bind(4, sold).bind(5, json_str(l, "itemName"));
    // The unit price keeps its sign and the quantity and sums turn negative, so that they still
    // multiply out. A price of 50.00, quantity 2 and total 100.00 become 5000, -2 and -10000.
    ins.bind(6, json_str(l, "variant")).bind(7, price).bind(8, -qty);
    ins.bind(9, -total).bind(10, gst_rate).bind(11, json_str(l, "hsn"));
    TV_CHECK(ins.bind(12, -taxable).bind(13, -line_tax).exec());
  }
  return true;
}

// Stores the note and then ties it to the bills that were paid with it but got here first. It
// returns false when the return that gave rise to the note is not here, which credit_note_step
// answers with Kept.
Result<bool> apply_cloud_credit_note(Tx& tx, const CloudDoc& doc) {
  const json& d = doc.data;
  TV_TRY(std::optional<int64_t> ret, local_id_by_cloud_id(tx, CloudTable::Bills, json_str(d, "returnBillCloudId")));
  if (!ret) return false;
  TV_TRY(std::optional<int64_t> customer,
         local_id_by_cloud_id(tx, CloudTable::Customers, json_str(d, "customerCloudId")));
  TV_TRY(const int64_t amount, json_paise(d, "amount"));
  TV_TRY(const int64_t used, json_paise(d, "used"));
  {
    // A note already here takes only used_paise and updated_at from the cloud; its number, amount,
    // customer and bill stay as first written. The WHERE passes over a row with is_synced 0, so a
    // change here that still has to go up is not overwritten.
    TV_TRY(Stmt st, Stmt::prepare(tx,
                                  "INSERT INTO credit_notes (cloud_id, number, customer_id, bill_id, amount_paise, "
                                  "used_paise, created_at, is_synced, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                                  "1, ?8) ON CONFLICT(cloud_id) DO UPDATE SET used_paise = excluded.used_paise, "
                                  "updated_at = excluded.updated_at WHERE credit_notes.is_synced = 1"));
    st.bind(1, doc.id).bind(2, json_str(d, "number")).bind(3, customer).bind(4, *ret).bind(5, amount);
    st.bind(6, used).bind(7, json_i64(d, "createdAt"));
    // This is the document's own time, where the other appliers store this PC's clock.
    TV_CHECK(st.bind(8, json_i64(d, "updatedAt")).exec());
  }
  // Read back by cloud id because the upsert may have updated the row or left it alone, and the
  // last insert rowid would then belong to something else. The number also comes from the row,
  // since an update does not take the document's.
  TV_TRY(Stmt note, Stmt::prepare(tx, "SELECT id, number FROM credit_notes WHERE cloud_id = ?1"));
  TV_TRY(bool row, note.bind(1, doc.id).step());
  if (!row) return AppError::db("the credit note just written is missing");
  const int64_t note_id = note.col_int(0);
  const std::string number = note.col_text(1);
  TV_CHECK(note.reset());
  // Finds bills with credit spent but no note tied, whose payments name this one:
  // [{"mode":"CREDIT_NOTE","ref":"N7"}] matches number N7. The CASE keeps json_each away from text
  // that is not JSON, which would fail the whole update. The type test does the same for
  // json_extract, as a plain string in the array is not JSON by itself.
  TV_TRY(Stmt tie, Stmt::prepare(tx,
                                 "UPDATE bills SET credit_note_id = ?1 WHERE credit_paise > 0 AND credit_note_id IS "
                                 "NULL AND CASE WHEN json_valid(payments_json) AND json_type(payments_json) = 'array' "
                                 "THEN EXISTS (SELECT 1 FROM json_each(payments_json) p WHERE p.type = 'object' AND "
                                 "json_extract(p.value, '$.mode') = 'CREDIT_NOTE' AND json_extract(p.value, '$.ref') "
                                 "= ?2) ELSE 0 END"));
  TV_CHECK(tie.bind(1, note_id).bind(2, number).exec());
  return true;
}

// --- the owner profile -------------------------------------------------------

Status apply_cloud_owner_profile(sqlite3* conn, const ipc::json& data) {
  // Works on a plain connection and opens no transaction, so whether its several writes stand or
  // fall together depends on the caller.
  const std::string pulled_phone = json_str(data, "phone");
  TV_CHECK(setting_set(conn, "cloud_owner_phone", pulled_phone));
  // Has to be read before the upsert replaces the phone with the pulled one; the last step puts it
  // back if the cloud had none. NULL or white space alone counts as no phone.
  std::optional<std::string> local_phone;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT phone FROM owner WHERE id = 1"));
    TV_TRY(bool row, st.step());
    if (row && !st.col_null(0)) {
      std::string p = st.col_text(0);
      if (!trim_white_space(p).empty()) local_phone = std::move(p);
    }
  }
  TV_TRY(const double gst_rate, json_f64(data, "gstDefaultRate", ipc::kPercent));
  {
    // There is one owner row, id 1, and the columns listed take what the document gives. Only the
    // phone is put back afterwards.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "INSERT INTO owner (id, shop_name, owner_name, phone, address, state, upi_id, "
                                  "logo_path, gst_type, gstin, gst_default_rate, gst_bill_default, gst_exclusive, "
                                  "round_off, show_mrp, is_synced, updated_at) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                                  "?8, ?9, ?10, ?11, ?12, ?13, ?14, 1, ?15) ON CONFLICT(id) DO UPDATE SET "
                                  "shop_name = excluded.shop_name, owner_name = excluded.owner_name, "
                                  "phone = excluded.phone, address = excluded.address, state = excluded.state, "
                                  "upi_id = excluded.upi_id, logo_path = excluded.logo_path, "
                                  "gst_type = excluded.gst_type, gstin = excluded.gstin, "
                                  "gst_default_rate = excluded.gst_default_rate, "
                                  "gst_bill_default = excluded.gst_bill_default, gst_exclusive = excluded.gst_exclusive, "
                                  "round_off = excluded.round_off, show_mrp = excluded.show_mrp, is_synced = 1, "
                                  "updated_at = excluded.updated_at"));
    // Kept in the form the shop's own form stores (ten digits for an Indian
    // number), so the receipt shows one phone however it came; the cloud's
    // form stays in cloud_owner_phone for the next upload.
    const std::string kept_phone = ten_digit_phone(pulled_phone).value_or(pulled_phone);
    // A number that ten_digit_phone gives no result for is stored just as it was pulled.
    st.bind(1, json_str(data, "shopName")).bind(2, json_str(data, "ownerName")).bind(3, kept_phone);
    st.bind(4, json_str(data, "address")).bind(5, json_str(data, "state")).bind(6, json_str(data, "upiId"));
    st.bind(7, json_str(data, "logoPath")).bind(8, json_str(data, "gstType")).bind(9, json_str(data, "gstin"));
    st.bind(10, gst_rate).bind(11, json_bool(data, "gstBillDefault"));
    st.bind(12, json_bool(data, "gstExclusive")).bind(13, json_bool(data, "roundOff"));
    TV_CHECK(st.bind(14, json_bool(data, "showMrp")).bind(15, now_ms_or_zero()).exec());
  }
  // The UPI id and the daily target are the shop's settings; a document
  // from before it carried them leaves this PC's own.
  if (auto upi = data.find("upiId"); upi != data.end() && upi->is_string()) {
    // If kept_upi_id gives nothing back, the setting keeps its value, though the owner row above
    // has already taken the document's text.
    if (auto id = kept_upi_id(upi->get_ref<const std::string&>())) TV_CHECK(setting_set(conn, setting_key::kUpiId, *id));
  }
  if (auto target = data.find("dailyTargetPaise"); target != data.end() && target->is_number()) {
    // A target below zero becomes 0 and one above the limit becomes the limit, so a number out of
    // range is pulled in and does not stop the profile.
    const int64_t kept = std::clamp<int64_t>(json_i64(data, "dailyTargetPaise"), 0, kMaxDailyTargetPaise);
    TV_CHECK(setting_set(conn, setting_key::kDailyTarget, std::to_string(kept)));
  }
  // The upsert has just stored the blank phone and marked the row synced. This restores the shop's
  // number and sets is_synced back to 0, so that the row counts as changed here and not as equal
  // to the cloud's. Run before the upsert, it would be overwritten.
  if (trim_white_space(pulled_phone).empty() && local_phone) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE owner SET phone = ?1, is_synced = 0, updated_at = ?2 WHERE id = 1"));
    TV_CHECK(st.bind(1, *local_phone).bind(2, now_ms_or_zero()).exec());
  }
  return {};
}

}  // namespace tv
