// Bill documents and the 'REMOTE' stock change.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/money.h"
#include "base/ids.h"
#include "base/text.h"
#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/versions.h"
#include "catalog/products.h"
#include "catalog/stock.h"
#include "cloud/pull_appliers.h"
#include "cloud/pull_docs.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "khata/customers.h"
#include "ipc/cloud_read.h"
#include "loyalty/phone_bills.h"
#include "platform/clock.h"

namespace tv {

namespace {

using ipc::json;

// Holds when the field is there and is a JSON number, so a number sent as text does not count.
// read_line uses it to decide whether a line carries the PC's own quantity and price.
bool is_number(const json& data, std::string_view key) {
  const json* v = json_field(data, key);
  return v && v->is_number();
}

// A PC's bill document names the kind of bill it was on the PC; a phone's
// never does, whatever its id looks like (the main PC's ids carry no device
// part, as some phones' ids).
bool made_on_pc(const json& data) {
  const json* kind = json_field(data, "pcKind");
  return kind && kind->is_string();
}

// The mode the upload sends for a mode stored on a PC.
std::string upload_mode(std::string_view stored) {
  // Several stored modes share the uploaded name "UPI", so the name alone cannot be turned back
  // into the stored mode. That is why pulled_payment_mode compares through this mapping.
  if (stored == "CASH" || stored == "UDHAAR") return std::string(stored);
  return "UPI";
}

// `paymentMode` upper-cased ("CASH" when empty), or the PC's exact mode when
// the document still carries it unchanged by a phone.
std::string pulled_payment_mode(const json& data) {
  // A bill stored here as CARD goes up as UPI. If it comes back with paymentMode "upi" and
  // pcPaymentMode "CARD", upload_mode("CARD") equals "UPI" and CARD is kept. If a phone has since
  // set "CASH", the two differ and CASH wins over the PC's older mode.
  std::string mode = to_upper(json_str(data, "paymentMode"));
  if (mode.empty()) mode = "CASH";
  const json* pc = json_field(data, "pcPaymentMode");
  if (pc && pc->is_string()) {
    const std::string pc_mode = to_upper(json_str(data, "pcPaymentMode"));
    if (!pc_mode.empty() && upload_mode(pc_mode) == mode) return pc_mode;
  }
  return mode;
}

// One bill line as read from the document, held in memory until the bill row is written. Money is
// in paise. An empty product_id means the named item has no row here, and a rate of 0 means the
// line carries no rate of its own.
struct PulledLine {
  std::string cloud_id;
  std::optional<int64_t> product_id;
  std::string item_name, variant, discount_type, hsn;
  double qty = 0, discount = 0, gst_rate = 0;
  int64_t price = 0, rate = 0, total = 0, taxable = 0, tax = 0, mrp = 0;
};

// Turns one entry of the document's lines into local values without writing anything. The first
// field that cannot be read ends it with an error, and apply_cloud_bill passes that on before it
// touches the bill row. The index n counts from 0 and serves just the fallback id.
Result<PulledLine> read_line(sqlite3* conn, const json& l, std::string_view bill_cloud_id, size_t n) {
  PulledLine out;
  TV_TRY(out.product_id, local_id_by_cloud_id(conn, CloudTable::Items,
                                                json_cloud_ref(l, "productCloudId", "productId", "item_")));
  out.cloud_id = json_str(l, "cloudId");
  // A line without an id is named by its place: the third line of bill B7 becomes B7_l2. The same
  // document read again gives the same id, so the line is updated and not doubled. A line that
  // changes place takes the id of its new place.
  if (out.cloud_id.empty()) out.cloud_id = std::string(bill_cloud_id) + "_l" + std::to_string(n);
  // The plain quantity and price count in the bill's gross either way.
  TV_TRY(const double quantity, json_f64(l, "quantity", ipc::kLineQuantity));
  TV_TRY(const int64_t price, json_paise(l, "price"));
  // The PC's quantity and price are taken as a pair: with one of them missing, both come from the
  // plain fields, since a quantity from one source and a price from the other would not describe
  // the same sale.
  if (is_number(l, "pcQty") && is_number(l, "pcUnitPrice")) {
    TV_TRY(out.qty, json_f64(l, "pcQty", ipc::kLineQuantity));
    TV_TRY(out.price, json_paise(l, "pcUnitPrice"));
    // With no rate on the line, bill_stock_quantities falls back to the item's own price.
    out.rate = 0;
  } else {
    out.qty = quantity;
    out.price = price;
    TV_TRY(out.rate, json_paise(l, "masterItemPrice"));
    // Zero and negative rates are stored as 0, the value that bill_stock_quantities reads as no
    // rate. It would otherwise divide by this figure.
    if (out.rate < 1) out.rate = 0;
  }
  // The presence of pcVariant decides, not its text: an empty pcVariant still wins over a filled
  // variant.
  out.variant = json_field(l, "pcVariant") ? json_str(l, "pcVariant") : json_str(l, "variant");
  out.item_name = json_str(l, "itemName");
  if (out.item_name.empty()) out.item_name = "Item";
  TV_TRY(out.discount, json_f64(l, "itemDiscount", ipc::kAmount));
  // Anything but the exact text PERCENTAGE, a missing type included, is stored as a fixed amount.
  out.discount_type = json_str(l, "itemDiscountType") == "PERCENTAGE" ? "PERCENTAGE" : "FIXED";
  TV_TRY(out.total, json_paise(l, "subtotal"));
  TV_TRY(out.gst_rate, json_f64(l, "gstRate", ipc::kPercent));
  out.hsn = json_str(l, "hsn");
  TV_TRY(out.taxable, json_paise(l, "taxableAmt"));
  TV_TRY(out.tax, json_paise(l, "taxAmt"));
  TV_TRY(out.mrp, json_paise(l, "mrp"));
  return out;
}

// Used for a bill that has no row here yet. Parameter ?32 is true when the document came without a
// lines array: subtotal and item discount are sums over the lines, so a conflicting row keeps its
// stored figures instead of being set to 0. The row is written with is_synced = 1, because it came
// from the cloud and holds no local change waiting to go up.
constexpr const char* kUpsertBill =
    "INSERT INTO bills (cloud_id, timestamp, customer_id, subtotal_paise, item_discount_paise, discount_paise, "
    "gst_pricing, taxable_paise, cgst_paise, sgst_paise, igst_paise, tax_paise, added_tax_paise, round_off_paise, "
    "total_paise, amount_paid_paise, balance_paise, payment_mode, status, note, gst_type, gst_invoice_no, "
    "shop_gstin, customer_gstin, buyer_name, prev_due_paise, prev_due_paid_paise, is_deleted, device_id, "
    "created_by, is_synced, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
    "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, 1, ?31) "
    "ON CONFLICT(cloud_id) DO UPDATE SET timestamp = excluded.timestamp, customer_id = excluded.customer_id, "
    "subtotal_paise = CASE WHEN ?32 THEN bills.subtotal_paise ELSE excluded.subtotal_paise END, "
    "item_discount_paise = CASE WHEN ?32 THEN bills.item_discount_paise ELSE excluded.item_discount_paise END, "
    "discount_paise = excluded.discount_paise, gst_pricing = excluded.gst_pricing, "
    "taxable_paise = excluded.taxable_paise, cgst_paise = excluded.cgst_paise, sgst_paise = excluded.sgst_paise, "
    "igst_paise = excluded.igst_paise, tax_paise = excluded.tax_paise, added_tax_paise = excluded.added_tax_paise, "
    "round_off_paise = excluded.round_off_paise, total_paise = excluded.total_paise, "
    "amount_paid_paise = excluded.amount_paid_paise, balance_paise = excluded.balance_paise, "
    "payment_mode = excluded.payment_mode, status = excluded.status, note = excluded.note, "
    "gst_type = excluded.gst_type, gst_invoice_no = excluded.gst_invoice_no, shop_gstin = excluded.shop_gstin, "
    "customer_gstin = excluded.customer_gstin, buyer_name = excluded.buyer_name, "
    "prev_due_paise = excluded.prev_due_paise, prev_due_paid_paise = excluded.prev_due_paid_paise, "
    "is_deleted = excluded.is_deleted, device_id = excluded.device_id, created_by = excluded.created_by, "
    "is_synced = 1, updated_at = excluded.updated_at";

// The same columns and parameters for a bill already here: an upsert that
// finds its row still takes a row id from the AUTOINCREMENT sequence, and a
// bill's id is part of its hashed content, so a page sent again must not
// move the ids of the bills after it. A customer's bill keeps the due worked
// out here from his khata: the other device's figure would only be recounted,
// and sent back when the two khatas differ.
constexpr const char* kUpdateBill =
    "UPDATE bills SET timestamp = ?2, customer_id = ?3, "
    "subtotal_paise = CASE WHEN ?32 THEN subtotal_paise ELSE ?4 END, "
    "item_discount_paise = CASE WHEN ?32 THEN item_discount_paise ELSE ?5 END, discount_paise = ?6, "
    "gst_pricing = ?7, taxable_paise = ?8, cgst_paise = ?9, sgst_paise = ?10, igst_paise = ?11, tax_paise = ?12, "
    "added_tax_paise = ?13, round_off_paise = ?14, total_paise = ?15, amount_paid_paise = ?16, "
    "balance_paise = CASE WHEN ?3 IS NOT NULL AND customer_id IS ?3 THEN balance_paise ELSE ?17 END, "
    "payment_mode = ?18, status = ?19, note = ?20, gst_type = ?21, gst_invoice_no = ?22, shop_gstin = ?23, "
    "customer_gstin = ?24, buyer_name = ?25, prev_due_paise = ?26, prev_due_paid_paise = ?27, is_deleted = ?28, "
    "device_id = ?29, created_by = ?30, is_synced = 1, updated_at = ?31 WHERE cloud_id = ?1";

// Numbers its parameters exactly as kUpsertLine does, so that one run of binds in apply_cloud_bill
// serves both. Change the order in one and the other must follow. It also sets bill_id, so a line
// known by its cloud id moves to the bill that now lists it.
constexpr const char* kUpdateLine =
    "UPDATE bill_items SET bill_id = ?1, product_id = ?3, item_name = ?4, variant = ?5, price_paise = ?6, qty = ?7, "
    "discount = ?8, discount_type = ?9, total_paise = ?10, gst_rate = ?11, hsn = ?12, taxable_paise = ?13, "
    "tax_paise = ?14, mrp_paise = ?15, rate_paise = ?16 WHERE cloud_id = ?2";

// Run for a line whose cloud id is not here yet; a known line goes through kUpdateLine and keeps
// its row id.
constexpr const char* kUpsertLine =
    "INSERT INTO bill_items (bill_id, cloud_id, product_id, item_name, variant, price_paise, qty, discount, "
    "discount_type, total_paise, gst_rate, hsn, taxable_paise, tax_paise, mrp_paise, rate_paise) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) "
    "ON CONFLICT(cloud_id) DO UPDATE SET bill_id = excluded.bill_id, product_id = excluded.product_id, "
    "item_name = excluded.item_name, variant = excluded.variant, price_paise = excluded.price_paise, "
    "qty = excluded.qty, discount = excluded.discount, discount_type = excluded.discount_type, "
    "total_paise = excluded.total_paise, gst_rate = excluded.gst_rate, hsn = excluded.hsn, "
    "taxable_paise = excluded.taxable_paise, tax_paise = excluded.tax_paise, mrp_paise = excluded.mrp_paise, "
    "rate_paise = excluded.rate_paise";

// Which local item a line pointed to before the document was applied, with the name and variant by
// which the line can be found again afterwards.
struct LineLink {
  std::string item_name, variant;
  int64_t product_id = 0;
};

// Must run before apply_cloud_bill, which overwrites product_id. Lines without an item are left
// out, and the row order lets reconnect_lines hand out links of equal lines in the order they
// stood.
Result<std::vector<LineLink>> line_links(sqlite3* conn, int64_t bill_id) {
  std::vector<LineLink> out;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT item_name, variant, product_id FROM bill_items "
                                      "WHERE bill_id = ?1 AND product_id > 0 ORDER BY id"));
  st.bind(1, bill_id);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.push_back({st.col_text(0), st.col_text(1), st.col_int(2)});
  }
  return out;
}

// Gives back the item link to lines that the document left without one, matching name and variant
// exactly. Each link fills at most one line, and a filled line no longer has product_id 0, so the
// next link moves on. With two unlinked Rice lines that both pointed to item 12, the first link
// fills the first line and the second link the second. A link whose line kept its item normally
// finds nothing and is passed over.
Status reconnect_lines(Tx& tx, int64_t bill_id, const std::vector<LineLink>& links) {
  if (links.empty()) return {};
  TV_TRY(Stmt find, Stmt::prepare(tx, "SELECT id FROM bill_items WHERE bill_id = ?1 AND product_id = 0 "
                                      "AND item_name = ?2 AND variant = ?3 ORDER BY id LIMIT 1"));
  TV_TRY(Stmt set, Stmt::prepare(tx, "UPDATE bill_items SET product_id = ?1 WHERE id = ?2"));
  for (const auto& link : links) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
    // search is reset before each round.
    TV_CHECK(find.reset());
    TV_TRY(bool row, find.bind(1, bill_id).bind(2, link.item_name).bind(3, link.variant).step());
    if (!row) continue;
    const int64_t line = find.col_int(0);
    // The row id is read first because the reset ends the row. The reset itself closes the search
    // on bill_items before the update below writes to that table.
    TV_CHECK(find.reset());
    TV_CHECK(set.reset());
    TV_CHECK(set.bind(1, link.product_id).bind(2, line).exec());
  }
  return {};
}

// A deletion made elsewhere takes back a bill whose last change was an
// edit on this PC: its shopkeeper is told, by the bill's number.
Status note_edit_undone(sqlite3* conn, int64_t bill_id) {
  // Needs the bill as it stood before the deletion: a row already marked deleted gives no notice,
  // so the same deletion pulled twice is told once. A bill without versions makes the inner query
  // NULL, which also gives no row. The latest version must be an edit and carry this PC's install
  // id.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT b.cloud_id FROM bills b WHERE b.id = ?1 AND b.is_deleted = 0 AND "
                                      "(SELECT v.kind = 'edit' AND v.device_id = (SELECT value FROM settings WHERE "
                                      "key = 'install_id') FROM bill_versions v WHERE v.bill_id = b.id ORDER BY v.id "
                                      "DESC LIMIT 1)"));
  TV_TRY(bool row, st.bind(1, bill_id).step());
  if (!row) return {};
  TV_TRY(std::optional<std::string> device, setting_get(conn, setting_key::kDeviceCode));
  return add_deleted_bill_notice(conn, bill_label(st.col_text(0), bill_id, device));
}

// Looks the id up by cloud id because a bill may have been updated and not inserted, in which case
// SQLite's last inserted row id would belong to some other row.
Result<int64_t> bill_row_id(sqlite3* conn, std::string_view cloud_id) {
  TV_TRY(std::optional<int64_t> id, local_id_by_cloud_id(conn, CloudTable::Bills, cloud_id));
  if (!id) return AppError::db("the bill just written is missing");
  return *id;
}

}  // namespace

// Writes the document's bill row, payments and lines, in that order, and leaves stock, hash chain
// and loyalty to apply_pulled_bill. It relies on the caller's transaction: an error among the
// lines comes after the bill row has been written, and just a rollback takes that back.
Result<bool> apply_cloud_bill(Tx& tx, const CloudDoc& doc) {
  const json& d = doc.data;
  TV_TRY(const int64_t timestamp, pulled_date(doc, "timestamp"));
  const json* lines = json_field(d, "lines");
  // A missing lines array and an empty one mean different things: without the array the stored
  // lines stay, while an empty array removes them all.
  const bool has_lines = lines && lines->is_array();

  TV_TRY(std::optional<int64_t> customer,
         local_id_by_cloud_id(tx, CloudTable::Customers, json_cloud_ref(d, "customerCloudId", "customerId", "customer_")));
  // The lines are read before the bill is written, since the bill's subtotal and item discount
  // come from them and not from fields of the document.
  std::vector<PulledLine> pulled;
  int64_t subtotal = 0, gross = 0;
  if (has_lines) {
    pulled.reserve(lines->size());
    for (size_t n = 0; n < lines->size(); ++n) {
      const json& l = (*lines)[n];
      TV_TRY(PulledLine line, read_line(tx, l, doc.id, n));
      subtotal = add_sat(subtotal, line.total);
      pulled.push_back(std::move(line));
      // Gross uses the plain price and quantity even where the PC's pair was stored. Two pieces at
      // 50.00 give 10000 paise; with a line subtotal of 90.00, or 9000 paise, the item discount
      // comes to 1000. read_line has already turned away a quantity out of range.
      gross = add_sat(gross, round_paise(json_f64(l, "price") * json_f64(l, "quantity") * 100.0));
    }
  }
  // Line totals above the gross, say 11800 against 10000 where tax is in the total, give a
  // discount of 0 and not a negative one.
  const int64_t item_discount = gross - subtotal > 0 ? sub_sat(gross, subtotal) : 0;
  TV_TRY(const int64_t cgst, json_paise(d, "cgstAmt"));
  TV_TRY(const int64_t sgst, json_paise(d, "sgstAmt"));
  TV_TRY(const int64_t igst, json_paise(d, "igstAmt"));
  TV_TRY(const int64_t discount, json_paise(d, "discountGiven"));
  TV_TRY(const int64_t taxable, json_paise(d, "taxableAmt"));
  TV_TRY(const int64_t round_off, json_paise(d, "roundOff"));
  TV_TRY(const int64_t total, json_paise(d, "totalAmount"));
  TV_TRY(const int64_t paid, json_paise(d, "amountPaid"));
  TV_TRY(const int64_t balance, json_paise(d, "balance"));
  TV_TRY(const int64_t prev_due, json_paise(d, "prevDue"));
  TV_TRY(const int64_t prev_due_paid, json_paise(d, "prevDuePaid"));
  const int64_t tax = add_sat(add_sat(cgst, sgst), igst);
  const std::string pricing = json_str(d, "gstPricing");
  // With cgst and sgst of 900 each and no igst, tax is 1800. Under EXCL pricing the added tax is
  // also 1800; under other pricing it is 0 while the tax column still holds 1800.
  const int64_t added_tax = pricing == "EXCL" ? tax : 0;
  std::string status = json_str(d, "status");
  if (status.empty()) status = "completed";
  const int64_t now = std::max<int64_t>(platform::now_ms(), 0);

  {
    // Whether the bill is already here decides two things: whether an earlier customer must be
    // looked at, and which of the two statements runs.
    TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
    if (here) {
      // A bill moved to another customer changes what the first one's bills owe.
      TV_TRY(Stmt was, Stmt::prepare(tx, "SELECT customer_id FROM bills WHERE id = ?1"));
      TV_TRY(bool row, was.bind(1, *here).step());
      // The earlier customer can be read just now, before the update overwrites customer_id. A
      // document that names no known customer counts as a move too, since an empty id differs from
      // the stored one.
      if (row && !was.col_null(0) && was.col_int_opt(0) != customer) TV_CHECK(mark_dues_stale(tx, was.col_int(0)));
    }
    // Both statements share one parameter numbering, so the binds below fit either. A new column
    // has to be added to both under the same number.
    TV_TRY(Stmt st, Stmt::prepare(tx, here ? kUpdateBill : kUpsertBill));
    st.bind(1, doc.id).bind(2, timestamp).bind(3, customer).bind(4, subtotal).bind(5, item_discount);
    // The pricing kind is stored empty on a bill without tax, even when the document names one.
    st.bind(6, discount).bind(7, tax != 0 ? pricing : std::string());
    st.bind(8, taxable).bind(9, cgst).bind(10, sgst).bind(11, igst).bind(12, tax);
    st.bind(13, added_tax).bind(14, round_off).bind(15, total);
    st.bind(16, paid).bind(17, balance).bind(18, pulled_payment_mode(d));
    st.bind(19, status).bind(20, json_str(d, "note")).bind(21, json_str(d, "gstType"));
    st.bind(22, json_str(d, "gstInvoiceNo")).bind(23, json_str(d, "shopGstin")).bind(24, json_str(d, "customerGstin"));
    st.bind(25, json_str(d, "buyerName")).bind(26, prev_due).bind(27, prev_due_paid);
    st.bind(28, json_bool(d, "isDeleted")).bind(29, json_str(d, "deviceId")).bind(30, json_str(d, "createdBy"));
    // Without a lines array the two sums computed above are 0, and ?32 tells the update to keep
    // the stored ones.
    TV_CHECK(st.bind(31, now).bind(32, !has_lines).exec());
  }
  TV_TRY(int64_t bill_id, bill_row_id(tx, doc.id));
  // The balance the other PC sent is what the bill owed there then; here it
  // is what of it the customer still owes, worked out once the page is in.
  if (customer) TV_CHECK(mark_dues_stale(tx, *customer));

  const json* payments = json_field(d, "payments");
  // A missing or empty payments list leaves payments_json and credit_paise as they were.
  if (payments && payments->is_array() && !payments->empty()) {
    // Counts just the part paid by credit note: 5000 paise in CASH and 2000 in CREDIT_NOTE give
    // 2000. These amounts are already in paise, unlike the rupee price of a line.
    int64_t credit = 0;
    for (const json& p : *payments)
      if (json_str(p, "mode") == "CREDIT_NOTE") {
        TV_TRY(const int64_t paise, json_i64(p, "amountPaise", ipc::kAmount));
        credit = add_sat(credit, paise);
      }
    // Compact, each object's keys in byte order (ipc::json keeps them so).
    const std::string text = payments->dump(-1, ' ', false, json::error_handler_t::replace);
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE bills SET payments_json = ?1, credit_paise = ?2 WHERE id = ?3"));
    TV_CHECK(st.bind(1, text).bind(2, credit).bind(3, bill_id).exec());
  }

  // The stored lines stay, matching the sums kept through ?32.
  if (!has_lines) return true;
  // Collects the cloud ids of the document's lines as a JSON array, so the delete below needs one
  // parameter however many lines there are.
  std::string kept = "[";
  {
    TV_TRY(Stmt insert, Stmt::prepare(tx, kUpsertLine));
    TV_TRY(Stmt update, Stmt::prepare(tx, kUpdateLine));
    for (const PulledLine& l : pulled) {
      TV_TRY(std::optional<int64_t> line_here, local_id_by_cloud_id(tx, CloudTable::BillItems, l.cloud_id));
      Stmt& ins = line_here ? update : insert;
      TV_CHECK(ins.reset());
      // An item not known here is stored as 0, the value that reconnect_lines searches for.
      ins.bind(1, bill_id).bind(2, l.cloud_id).bind(3, l.product_id.value_or(0)).bind(4, l.item_name);
      ins.bind(5, l.variant).bind(6, l.price).bind(7, l.qty).bind(8, l.discount).bind(9, l.discount_type);
      ins.bind(10, l.total).bind(11, l.gst_rate).bind(12, l.hsn).bind(13, l.taxable).bind(14, l.tax);
      TV_CHECK(ins.bind(15, l.mrp).bind(16, l.rate).exec());
      // The text starts as a lone bracket, so a length above 1 means an id already stands before
      // this one and needs a comma.
      if (kept.size() > 1) kept += ',';
      // Dumping the id as JSON escapes quotes in it, and the replace handler substitutes invalid
      // UTF-8 where the default would throw.
      kept += json(l.cloud_id).dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  kept += ']';
  // Removes the lines the document no longer lists. Without COALESCE, a NULL cloud id would make
  // NOT IN yield NULL and the row would stay. read_line gives every line an id, so the empty text
  // is never in the list. An empty lines array yields [] and deletes every line of the bill.
  TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM bill_items WHERE bill_id = ?1 AND COALESCE(cloud_id, '') NOT IN "
                                     "(SELECT value FROM json_each(?2))"));
  TV_CHECK(del.bind(1, bill_id).bind(2, kept).exec());
  return true;
}

// Takes a picture of the stored bill, applies the document, then works from the difference: lines
// are linked again, the hash chain or the change record is written, and stock moves by what
// changed. The answer is false, with nothing written, when the bill has a local change that is
// still to go up.
Result<bool> apply_pulled_bill(Tx& tx, const CloudDoc& doc) {
  std::optional<int64_t> existing;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, is_synced FROM bills WHERE cloud_id = ?1"));
    TV_TRY(bool row, st.bind(1, doc.id).step());
    if (row) {
      if (st.col_int(1) == 0) return false;  // changed here, not uploaded yet: the local change wins
      existing = st.col_int(0);
    }
  }
  // These are filled before apply_cloud_bill overwrites the rows. For a new bill they stay empty,
  // so its full quantities count as the change.
  std::map<int64_t, double> before;
  std::vector<LineLink> links;
  std::optional<SavedBill> before_bill;
  std::string before_content;
  if (existing) {
    TV_TRY(before, bill_stock_quantities(tx, *existing));
    TV_TRY(links, line_links(tx, *existing));
    TV_TRY(before_bill, read_saved_bill(tx, *existing));
    TV_TRY(before_content, load_bill_hash_content(tx, *existing));
    // Has to come before the document is applied, because note_edit_undone looks for a bill that
    // is not yet marked deleted.
    if (json_bool(doc.data, "isDeleted")) TV_CHECK(note_edit_undone(tx, *existing));
  }
  TV_TRY(bool applied, apply_cloud_bill(tx, doc));
  if (!applied) return false;
  TV_TRY(int64_t bill_id, bill_row_id(tx, doc.id));
  // Must come before the quantities are read again, since they skip lines without an item. If a
  // line of 3 pieces lost its link here, the item would look returned and its stock would rise by
  // 3.
  TV_CHECK(reconnect_lines(tx, bill_id, links));
  // A new bill gets its place in the hash chain. A bill already here is instead recorded as a
  // change against its earlier state and content.
  if (!existing) {
    TV_CHECK(chain_pulled_bill_hash(tx, bill_id));
  } else if (before_bill) {
    TV_CHECK(record_phone_bill_change(tx, bill_id, *before_bill, before_content));
  }
  TV_TRY(auto now_quantities, bill_stock_quantities(tx, bill_id));
  // The union is needed because an item taken off the bill stands just in the old quantities, and
  // an item put on it just in the new ones.
  std::set<int64_t> items;
  for (const auto& [id, q] : before) items.insert(id);
  for (const auto& [id, q] : now_quantities) items.insert(id);
  const std::string note = "bill " + doc.id;
  for (int64_t item : items) {
    const double was = before.contains(item) ? before.at(item) : 0.0;
    const double is = now_quantities.contains(item) ? now_quantities.at(item) : 0.0;
    // Old minus new is what goes back to stock. A line cut from 5 to 3 gives +2, a new bill of 3
    // gives -3, and a deleted bill has no quantities left, so everything it took returns.
    TV_CHECK(apply_remote_stock_change(tx, item, was - is, bill_id, note));
  }
  // A bill made on a PC of the shop earned its points there; they arrive
  // with the loyalty download. Only a phone's bill earns here.
  if (!made_on_pc(doc.data)) {
    TV_TRY(bool points, loyalty_from_cloud_bill(tx, bill_id, platform::now_ms()));
    (void)points;
  }
  return true;
}

// Works out what a bill takes from stock, by item id, adding up lines of the same item. Items that
// do not track stock are left out. A deleted bill gives an empty map while a missing one is an
// error, so that a lost row is not taken for a bill that sold nothing.
Result<std::map<int64_t, double>> bill_stock_quantities(sqlite3* conn, int64_t bill_id) {
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT is_deleted FROM bills WHERE id = ?1"));
    TV_TRY(bool row, st.bind(1, bill_id).step());
    if (!row) return AppError::db("no bill with id " + std::to_string(bill_id));
    if (st.col_int(0) != 0) return std::map<int64_t, double>();
  }
  std::map<int64_t, double> out;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT l.qty, l.price_paise, l.rate_paise, i.id, i.track_stock, i.loose, "
                                      "i.price_paise, i.unit FROM bill_items l JOIN items i ON i.id = l.product_id "
                                      "WHERE l.bill_id = ?1 AND l.product_id > 0 ORDER BY l.id"));
  st.bind(1, bill_id);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    double qty = st.col_double(0);
    const int64_t price = st.col_int(1), line_rate = st.col_int(2), item = st.col_int(3);
    const bool track = st.col_int(4) != 0, loose = st.col_int(5) != 0;
    // The rate stored on the line comes first; without one, the item's present price stands in, so
    // the result for such a line shifts when that price is changed.
    const int64_t rate = line_rate >= 1 ? line_rate : st.col_int(6);
    // A quantity such as 0.25 is taken as the measured amount itself. The small tolerance lets a
    // value that floating point left just beside a whole number count as whole.
    const bool whole = std::fabs(qty - std::round(qty)) < kStockEpsilon;
    // For goods sold by measure, a whole quantity at a price other than the rate counts portions:
    // one portion at 1000 paise with a rate of 4000 takes 1 * 1000 / 4000 = 0.25 of the unit.
    // Where price and rate are equal, the quantity is already in units. The test for a rate above
    // 0 also keeps the division from meeting zero.
    if (whole && (loose || unit_is_fractional(st.col_text(7))) && rate > 0 && price != rate)
      qty = qty * static_cast<double>(price) / static_cast<double>(rate);
    if (track) out[item] += qty;
  }
  return out;
}

// The change is signed: positive puts goods back, negative takes them out. The new stock, the
// upload request and the movement are three writes that belong together, so they rely on the
// caller's transaction.
Status apply_remote_stock_change(Tx& tx, int64_t item_id, double change, std::optional<int64_t> bill_id,
                                 std::string_view note) {
  // Converted quantities can differ by a trace of floating-point error; such a change writes no
  // movement and queues no upload.
  if (std::fabs(change) < kStockEpsilon) return {};
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT stock FROM items WHERE id = ?1"));
  TV_TRY(bool row, st.bind(1, item_id).step());
  if (!row) return AppError::db("no item with id " + std::to_string(item_id));
  // The rounded figure is also the movement's balance_after, so the record agrees with the item
  // row.
  const double stock = round_stock(st.col_double(0) + change);
  TV_TRY(Stmt set, Stmt::prepare(tx, "UPDATE items SET stock = ?1 WHERE id = ?2"));
  TV_CHECK(set.bind(1, stock).bind(2, item_id).exec());
  // Another device's change moved this PC's stock: its figure goes up again,
  // so the cloud copy ends with what the PC that saw every change holds.
  TV_TRY(Stmt again, Stmt::prepare(tx, "INSERT INTO sync_outbox (entity, entity_id, created_at) "
                                       "SELECT 'item_stock', id, ?2 FROM items WHERE id = ?1 AND track_stock = 1 "
                                       "AND COALESCE(cloud_id, '') <> '' AND NOT EXISTS (SELECT 1 FROM sync_outbox "
                                       "WHERE entity = 'item_stock' AND entity_id = ?1)"));
  TV_CHECK(again.bind(1, item_id).bind(2, std::max<int64_t>(platform::now_ms(), 0)).exec());
  // The movement itself is marked as not for upload, unlike the stock figure queued above.
  return record_stock_movement(tx, StockMove{.item_id = item_id,
                                             .change = change,
                                             .balance_after = stock,
                                             .reason = "REMOTE",
                                             .note = note,
                                             .bill_id = bill_id,
                                             .upload = false});
}

}  // namespace tv
