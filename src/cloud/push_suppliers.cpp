/*
 * Builds the documents for suppliers, purchases with their lines, supplier payments and credit
 * notes. Each builder reads one row by its local id, swaps local references for cloud ids and
 * converts paise to rupees. A missing row or one without a cloud id yields an empty result, not an
 * error. The builders differ in strictness: a supplier falls back to defaults on odd values, while
 * the others fail on a column of the wrong type. They also differ on a reference that has no cloud
 * id, which holds back some documents and goes up as null in others.
 */
#include "catalog/stock.h"
#include "cloud/push_docs.h"
#include "cloud/push_values.h"
#include "db/outbox.h"

namespace tv {

using ipc::ojson;

// The lenient reads record no fault, so there is no status() check here: a NULL or mistyped column
// becomes an empty text, 0 or false.
Result<std::optional<BuiltDoc>> supplier_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT cloud_id, name, contact_person, phone, gstin, address, category, credit_days, "
                                "opening_paise, notes, created_at, updated_at, is_deleted, upi_id FROM suppliers "
                                "WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  const ColumnReader r(st);
  const std::string cloud_id = r.t_or(0, "");
  if (cloud_id.empty()) return std::optional<BuiltDoc>();
  ojson d = ojson::object();
  d["cloudId"] = cloud_id;
  d["name"] = r.t_or(1, "");
  d["contactPerson"] = r.t_or(2, "");
  d["phone"] = r.t_or(3, "");
  d["gstin"] = r.t_or(4, "");
  d["address"] = r.t_or(5, "");
  d["category"] = r.t_or(6, "");
  d["creditDays"] = r.i_or(7, 0);
  // Paise to rupees without rounding: 12550 is sent as 125.5.
  d["openingBalance"] = rupees(r.i_or(8, 0));
  d["notes"] = r.t_or(9, "");
  d["createdAt"] = r.i_or(10, 0);
  d["updatedAt"] = r.i_or(11, 0);
  d["isDeleted"] = r.b_or(12, false);
  d["upiId"] = r.t_or(13, "");
  d["uploadDevice"] = who.install_id;
  return std::optional<BuiltDoc>(BuiltDoc{.id = cloud_id, .data = std::move(d)});
}

// The positions are those of the line query in purchase_doc, so the two must change together. An
// error here ends json_rows, and with it the whole purchase, so a purchase never goes up with a
// line missing because of a bad value.
Result<ojson> purchase_line_json(const Stmt& st) {
  ColumnReader r(st);
  (void)r.i_opt(0);  // the item's row id: read, never sent
  const std::string item = r.t(1), name = r.t(2), unit = r.t(3);
  const double qty = r.d(4);
  const int64_t rate = r.i(5);
  const double tax_pct = r.d(6);
  const int64_t line_total = r.i(7), selling = r.i(8);
  // The strict reads above carry on past a bad column, so their values may only be used once this
  // check has passed.
  TV_CHECK(r.status());
  ojson d = ojson::object();
  // Local row ids are sent as 0, as they identify a row only in this database; itemCloudId is the
  // reference that counts.
  d["purchaseId"] = 0;
  d["itemId"] = 0;
  // The query turns a missing item or cloud id into an empty text, which becomes null here. The
  // line still goes up with its name, quantity and prices.
  d["itemCloudId"] = nonempty_or_null(item);
  d["itemName"] = name;
  d["unit"] = unit;
  d["quantity"] = round_stock(qty);
  d["rate"] = rupees(rate);
  d["taxPercent"] = tax_pct;
  d["lineTotal"] = rupees(line_total);
  d["sellingPrice"] = rupees(selling);
  return d;
}

// Reads the header strictly, then resolves the supplier, and only then loads the lines, so a
// purchase that cannot go yet costs no line query.
Result<std::optional<BuiltDoc>> purchase_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT cloud_id, supplier_id, type, bill_number, bill_date, due_date, "
                                "subtotal_paise, tax_paise, discount_paise, other_charges_paise, total_paise, "
                                "stock_applied, note, created_at, updated_at, is_deleted FROM purchases WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const int64_t supplier_id = r.i(1);
  const std::string type = r.t(2), bill_number = r.t(3);
  const int64_t bill_date = r.i(4), due_date = r.i(5), subtotal = r.i(6), tax = r.i(7), discount = r.i(8),
                other = r.i(9), total = r.i(10);
  const bool stock_applied = r.b(11);
  const std::string note = r.t(12);
  const int64_t created_at = r.i(13), updated_at = r.i(14);
  const bool deleted = r.b(15);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  TV_TRY(std::optional<std::string> supplier, cloud_id_by_local_id(conn, CloudTable::Suppliers, supplier_id));
  // A purchase is not sent without its supplier's cloud id, since supplierId is always 0 and the
  // document would name no supplier at all.
  if (!supplier) return std::optional<BuiltDoc>();

  // The LEFT JOIN keeps lines whose item row no longer exists; an inner join would drop them and
  // the lines would no longer account for the total. Ordering by line id gives the same sequence
  // on each upload.
  TV_TRY(ojson lines, json_rows(conn,
                                "SELECT l.item_id, COALESCE(i.cloud_id, ''), l.item_name, l.unit, l.qty, "
                                "l.rate_paise, l.tax_pct, l.line_total_paise, l.selling_price_paise FROM "
                                "purchase_lines l LEFT JOIN items i ON i.id = l.item_id WHERE l.purchase_id = ?1 "
                                "ORDER BY l.id",
                                id, purchase_line_json));

  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["supplierId"] = 0;
  d["supplierCloudId"] = *supplier;
  // Anything but the exact text RETURN goes up as PURCHASE, including an empty or differently
  // cased type.
  d["type"] = type == "RETURN" ? "RETURN" : "PURCHASE";
  d["billNumber"] = bill_number;
  d["billDate"] = bill_date;
  d["dueDate"] = due_date;
  d["subtotal"] = rupees(subtotal);
  d["taxAmount"] = rupees(tax);
  d["discount"] = rupees(discount);
  d["otherCharges"] = rupees(other);
  d["totalAmount"] = rupees(total);
  d["stockApplied"] = stock_applied;
  d["note"] = note;
  d["createdAt"] = created_at;
  d["updatedAt"] = updated_at;
  d["isDeleted"] = deleted;
  d["uploadDevice"] = who.install_id;
  d["lines"] = std::move(lines);
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

// The supplier is required, as for a purchase, but the purchase is optional, because a payment
// need not be tied to one.
Result<std::optional<BuiltDoc>> supplier_payment_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT cloud_id, supplier_id, purchase_id, amount_paise, mode, reference, "
                                "payment_date, note, created_at, updated_at, is_deleted FROM supplier_payments "
                                "WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const int64_t supplier_id = r.i(1);
  const std::optional<int64_t> purchase_id = r.i_opt(2);
  const int64_t amount = r.i(3);
  const std::string mode = r.t(4), reference = r.t(5);
  const int64_t payment_date = r.i(6);
  const std::string note = r.t(7);
  const int64_t created_at = r.i(8), updated_at = r.i(9);
  const bool deleted = r.b(10);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  TV_TRY(std::optional<std::string> supplier, cloud_id_by_local_id(conn, CloudTable::Suppliers, supplier_id));
  if (!supplier) return std::optional<BuiltDoc>();
  TV_TRY(std::optional<std::string> purchase, cloud_id_by_local_id(conn, CloudTable::Purchases, purchase_id));
  // Holds the payment back only when it names a purchase that has no cloud id yet. A purchase_id
  // of 12 without a cloud id gives no document, while NULL or 0 lets the payment through.
  if (purchase_id && *purchase_id > 0 && !purchase) return std::optional<BuiltDoc>();

  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["supplierId"] = 0;
  d["purchaseId"] = 0;
  d["supplierCloudId"] = *supplier;
  d["purchaseCloudId"] = text_or_null(purchase);
  d["amount"] = rupees(amount);
  // An empty mode is sent as CASH, so the field is never blank in the cloud.
  d["mode"] = mode.empty() ? "CASH" : mode;
  d["reference"] = reference;
  d["paymentDate"] = payment_date;
  d["note"] = note;
  d["createdAt"] = created_at;
  d["updatedAt"] = updated_at;
  d["isDeleted"] = deleted;
  d["uploadDevice"] = who.install_id;
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

// Unlike a supplier payment, a credit note is not held back by a reference: a customer or return
// bill without a cloud id goes up as null. The customer may be NULL in the row, but a NULL bill_id
// counts as a wrong type and fails the document.
Result<std::optional<BuiltDoc>> credit_note_doc(sqlite3* conn, int64_t id, std::string_view install_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT cloud_id, number, customer_id, bill_id, amount_paise, used_paise, created_at, "
                                "updated_at FROM credit_notes WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const std::string number = r.t(1);
  const std::optional<int64_t> customer_id = r.i_opt(2);
  const int64_t bill_id = r.i(3), amount = r.i(4), used = r.i(5), created_at = r.i(6), updated_at = r.i(7);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  TV_TRY(std::optional<std::string> customer, cloud_id_by_local_id(conn, CloudTable::Customers, customer_id));
  TV_TRY(std::optional<std::string> bill, cloud_id_by_local_id(conn, CloudTable::Bills, bill_id));

  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["number"] = number;
  d["customerCloudId"] = text_or_null(customer);
  d["returnBillCloudId"] = text_or_null(bill);
  d["amount"] = rupees(amount);
  // The amount and the part already used are sent separately; the balance left is not a field of
  // its own.
  d["used"] = rupees(used);
  d["createdAt"] = created_at;
  d["updatedAt"] = updated_at;
  d["uploadDevice"] = std::string(install_id);
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

}  // namespace tv
