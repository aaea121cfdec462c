/*
 * Builds the upload documents of sales and returns from `bills` and `bill_items`: a full sale, its
 * due alone, a return, and the list of returns under a sale. Each builder reads its row, checks
 * the reader's status before using the values, swaps local ids for cloud ids and answers an empty
 * optional when there is nothing to upload. Return rows hold negative quantities and totals, which
 * are turned positive on the way out. Nothing here writes or opens a transaction, so a consistent
 * view across the several queries is up to the caller.
 */
#include <cmath>

#include "base/money.h"
#include "base/text.h"
#include "catalog/stock.h"
#include "cloud/push_docs.h"
#include "cloud/push_values.h"
#include "db/outbox.h"

namespace tv {

using ipc::ojson;

namespace {


// Every mode but these two goes out as UPI, an empty one included; the full sale carries the
// stored mode beside it in `pcPaymentMode`.
std::string cloud_payment_mode(const std::string& stored) {
  if (stored == "CASH" || stored == "UDHAAR") return stored;
  return "UPI";
}

// Only an UDHAAR sale with something still owed is not PAID. With a balance of 500, 200 paid gives
// PARTIAL and 0 paid gives PENDING; a balance of 0 or less gives PAID.
std::string payment_status(const std::string& mode, int64_t balance, int64_t paid) {
  if (mode != "UDHAAR" || balance <= 0) return "PAID";
  return paid > 0 ? "PARTIAL" : "PENDING";
}

// The stored payments as they are; [] for a text that is not one JSON value.
ojson stored_payments(const std::string& text) {
  ojson v = ojson::parse(text, nullptr, false);
  return v.is_discarded() ? ojson::array() : v;
}

}  // namespace

// A missing bill is an empty optional, not an error. Deleted bills still answer, since the flag is
// not looked at.
Result<std::optional<std::string>> bill_kind(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT kind FROM bills WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<std::string>();
  ColumnReader r(st);
  std::string kind = r.t(0);
  TV_CHECK(r.status());
  return std::optional<std::string>(std::move(kind));
}

// Takes the newest edit or delete and passes over other version kinds. Empty stands both for no
// such version and for "Owner", so a caller cannot tell the two apart.
Result<std::string> bill_history_by(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT by_name FROM bill_versions WHERE bill_id = ?1 AND kind IN ('edit', 'delete') "
                                "ORDER BY id DESC LIMIT 1"));
  TV_TRY(bool found, st.bind(1, bill_id).step());
  if (!found) return std::string();
  ColumnReader r(st);
  std::string name = r.t(0);
  TV_CHECK(r.status());
  return name == "Owner" ? std::string() : name;
}

// Totals of return bills are negative, so the sum is negated: -3000 and -2000 give 5000. Deleted
// returns do not count, and a sale without returns gives 0.
Result<int64_t> sale_returned_total(sqlite3* conn, int64_t sale_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT COALESCE(SUM(-total_paise), 0) FROM bills WHERE kind = 'return' AND "
                                "return_of = ?1 AND is_deleted = 0"));
  TV_TRY(bool found, st.bind(1, sale_id).step());
  return found ? st.col_int(0) : 0;
}

// Fields are read by position, so this order must follow `kBillLineColumns`; a column moved in one
// place only would land in the wrong field. A NULL cloud id becomes empty text.
Result<BillLineRow> bill_line_row(const Stmt& st) {
  ColumnReader r(st);
  BillLineRow l;
  l.cloud_id = r.t_opt(0).value_or("");
  l.product_id = r.i(1);
  l.item_name = r.t(2);
  l.variant = r.t(3);
  l.unit = r.t(4);
  l.price_paise = r.i(5);
  l.qty = r.d(6);
  l.discount = r.d(7);
  l.discount_type = r.t(8);
  l.total_paise = r.i(9);
  l.gst_rate = r.d(10);
  l.hsn = r.t(11);
  l.taxable_paise = r.i(12);
  l.tax_paise = r.i(13);
  l.mrp_paise = r.i(14);
  l.rate_paise = r.i(15);
  TV_CHECK(r.status());
  return l;
}

// A line takes one of two shapes. A whole quantity goes out as it is; a fractional one becomes a
// single piece priced at its gross, with the weight written into the variant. The `pc` fields
// carry the real quantity, unit price, unit and variant in both shapes.
Result<ojson> bill_line_json(sqlite3* conn, const BillLineRow& l) {
  TV_TRY(std::optional<std::string> product, cloud_id_by_local_id(conn, CloudTable::Items, l.product_id));
  const int64_t whole_qty = round_paise(l.qty);
  // The tolerance absorbs floating-point residue: 2.9999 is 0.0001 from 3 and counts as 3 whole,
  // while 1.25 is 0.25 from 1 and takes the fractional shape.
  const bool whole = std::fabs(l.qty - static_cast<double>(whole_qty)) < 0.0005;

  // A rate of at least 1 paisa kept on the line wins. Otherwise a whole quantity takes the item's
  // present price, which may differ from the one at the sale. The line's own price stands for a
  // fractional quantity or an item that is gone.
  int64_t master = l.price_paise;
  if (l.rate_paise >= 1) {
    master = l.rate_paise;
  } else if (whole) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT price_paise FROM items WHERE id = ?1"));
    TV_TRY(bool found, st.bind(1, l.product_id).step());
    if (found) {
      ColumnReader r(st);
      master = r.i(0);
      TV_CHECK(r.status());
    }
  }

  ojson d = ojson::object();
  d["cloudId"] = l.cloud_id;
  d["productCloudId"] = text_or_null(product);
  // The product is linked by cloud id alone, null when it has none; the two numeric ids below are
  // fixed at 0, so local row ids do not leave this PC.
  d["productId"] = 0;
  d["billId"] = 0;
  d["itemName"] = l.item_name;
  if (whole) {
    d["variant"] = l.variant;
    d["price"] = rupees(l.price_paise);
    d["quantity"] = whole_qty;
    d["itemDiscount"] = l.discount;
    d["itemDiscountType"] = l.discount_type;
  } else {
    // For 1.25 kg at 4000 paise the gross is 5000, sent as the price of one piece with "1.25 kg"
    // in the variant.
    const int64_t gross = round_paise(static_cast<double>(l.price_paise) * l.qty);
    // Trimming drops the space left at the end when the line has no unit.
    const std::string weight(trim_white_space(plain_decimal(round_stock(l.qty)) + " " + l.unit));
    d["variant"] = l.variant.empty() ? weight : l.variant + " \u00B7 " + weight;
    d["price"] = rupees(gross);
    d["quantity"] = 1;
    // The discount is worked back from the total, whatever its stored type, so price less discount
    // gives the subtotal: gross 5000 and total 4500 leave 500 paise. A total above the gross gives
    // 0 rather than a negative discount.
    d["itemDiscount"] = rupees(std::max<int64_t>(sub_sat(gross, l.total_paise), 0));
    d["itemDiscountType"] = "FIXED";
  }
  d["subtotal"] = rupees(l.total_paise);
  d["gstRate"] = l.gst_rate;
  d["hsn"] = l.hsn;
  d["taxableAmt"] = rupees(l.taxable_paise);
  d["taxAmt"] = rupees(l.tax_paise);
  d["mrp"] = rupees(l.mrp_paise);
  d["masterItemPrice"] = rupees(master);
  d["pcQty"] = round_stock(l.qty);
  d["pcUnitPrice"] = rupees(l.price_paise);
  d["pcUnit"] = l.unit;
  d["pcVariant"] = l.variant;
  return d;
}

// The query does not filter on kind, yet the document is marked "sale" at the end, so the caller
// must pass a sale's id. A deleted sale is still built, with `isDeleted` set.
Result<std::optional<BuiltDoc>> bill_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT b.cloud_id, b.timestamp, b.customer_id, b.item_discount_paise, "
                                "b.discount_paise, b.gst_pricing, b.taxable_paise, b.cgst_paise, b.sgst_paise, "
                                "b.igst_paise, b.round_off_paise, b.total_paise, b.amount_paid_paise, "
                                "b.balance_paise, b.payment_mode, b.payments_json, b.cash_given_paise, b.note, "
                                "b.gst_type, b.gst_invoice_no, b.shop_gstin, b.customer_gstin, b.buyer_name, "
                                "b.prev_due_paise, b.prev_due_paid_paise, b.is_deleted, b.device_id, b.created_by, "
                                "b.counter, COALESCE((SELECT s.name FROM salesmen s WHERE s.id = b.salesman_id), '') "
                                "FROM bills b WHERE b.id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const int64_t timestamp = r.i(1);
  const std::optional<int64_t> customer_id = r.i_opt(2);
  const int64_t item_discount = r.i(3), discount = r.i(4);
  const std::string gst_pricing = r.t(5);
  const int64_t taxable = r.i(6), cgst = r.i(7), sgst = r.i(8), igst = r.i(9), round_off = r.i(10),
                total = r.i(11), paid = r.i(12), balance = r.i(13);
  const std::string mode = r.t(14), payments = r.t(15);
  const int64_t cash_given = r.i(16);
  const std::string note = r.t(17), gst_type = r.t(18), invoice = r.t(19), shop_gstin = r.t(20),
                    customer_gstin = r.t(21), buyer = r.t(22);
  const int64_t prev_due = r.i(23), prev_due_paid = r.i(24);
  const bool deleted = r.b(25);
  const std::string device_id = r.t(26), created_by = r.t(27), counter = r.t(28), salesman = r.t(29);
  TV_CHECK(r.status());
  // The cloud id is the document's own id, so a bill without one cannot be addressed and yields no
  // document.
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();

  // Line order follows the row id. Each line may run further queries on the same connection while
  // this one is still being stepped.
  TV_TRY(ojson lines, json_rows(conn, std::string("SELECT ") + kBillLineColumns +
                                          " FROM bill_items WHERE bill_id = ?1 ORDER BY id",
                                id, [&](const Stmt& ls) -> Result<ojson> {
                                  TV_TRY(BillLineRow line, bill_line_row(ls));
                                  return bill_line_json(conn, line);
                                }));
  TV_TRY(std::optional<std::string> customer, cloud_id_by_local_id(conn, CloudTable::Customers, customer_id));
  // The returned amount is summed afresh from the sale's return rows, so it follows returns added
  // or deleted since the sale.
  TV_TRY(int64_t returned, sale_returned_total(conn, id));
  const std::string cloud_mode = cloud_payment_mode(mode);

  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["timestamp"] = timestamp;
  d["customerCloudId"] = text_or_null(customer);
  d["totalAmount"] = rupees(total);
  // Savings are line discounts plus the bill's own, while `discountGiven` below holds the latter
  // alone: 300 and 200 paise give 500 saved and 200 given, before conversion to rupees.
  d["totalSavedAmount"] = rupees(add_sat(item_discount, discount));
  d["amountPaid"] = rupees(paid);
  d["balance"] = rupees(balance);
  d["paymentMode"] = cloud_mode;
  d["status"] = payment_status(cloud_mode, balance, paid);
  d["discountGiven"] = rupees(discount);
  d["discountType"] = "MONEY";
  d["returnAmount"] = rupees(returned);
  d["note"] = note;
  d["isDeleted"] = deleted;
  d["prevDue"] = rupees(prev_due);
  d["prevDuePaid"] = rupees(prev_due_paid);
  d["gstType"] = gst_type;
  d["gstInvoiceNo"] = invoice;
  d["shopGstin"] = shop_gstin;
  d["customerGstin"] = customer_gstin;
  d["buyerName"] = buyer;
  // Only "EXCL" is passed on; every other stored value goes out as empty text.
  d["gstPricing"] = gst_pricing == "EXCL" ? "EXCL" : "";
  d["roundOff"] = rupees(round_off);
  d["taxableAmt"] = rupees(taxable);
  d["cgstAmt"] = rupees(cgst);
  d["sgstAmt"] = rupees(sgst);
  d["igstAmt"] = rupees(igst);
  add_origin(d, device_id, who);
  d["lines"] = std::move(lines);
  // The stored mode goes along unmapped, since `paymentMode` has folded all but two modes into
  // UPI.
  d["pcPaymentMode"] = mode;
  d["payments"] = stored_payments(payments);
  d["cashGiven"] = rupees(cash_given);
  d["pcCounter"] = counter;
  d["pcUser"] = created_by;
  d["salesmanName"] = salesman;
  d["pcKind"] = "sale";
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

// Carries only the cloud id, balance and status, and answers nothing for a return. The status
// comes from the same two functions as the full sale's, so both documents agree for the same row;
// a change to the rule belongs there, not here.
Result<std::optional<BuiltDoc>> bill_due_doc(sqlite3* conn, int64_t id, const UploadIdentity&) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT cloud_id, balance_paise, amount_paid_paise, payment_mode FROM bills "
                                      "WHERE id = ?1 AND kind = 'sale'"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const int64_t balance = r.i(1), paid = r.i(2);
  const std::string mode = r.t(3);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["balance"] = rupees(balance);
  d["status"] = payment_status(cloud_payment_mode(mode), balance, paid);
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

// --- returns ----------------------------------------------------------------

Result<ojson> return_line_json(const Stmt& st) {
  // Columns are read in the order `bill_return_doc` selects them. Quantity and totals change sign
  // but the unit price does not: quantity -2, price 5000 and total -10000 go out as 2, 5000 and
  // 10000 paise, the amounts in rupees.
  ColumnReader r(st);
  const std::string name = r.t(0), variant = r.t(1);
  const double qty = r.d(2);
  const int64_t price = r.i(3), total = r.i(4);
  const std::string product = r.t(5), cloud_id = r.t(6), sold = r.t(7);
  const int64_t taxable = r.i(8), tax = r.i(9);
  const double gst_rate = r.d(10);
  const std::string hsn = r.t(11);
  TV_CHECK(r.status());
  ojson d = ojson::object();
  d["itemName"] = name;
  d["variant"] = variant;
  d["qty"] = round_stock(-qty);
  d["price"] = rupees(price);
  d["total"] = rupees(sub_sat(0, total));
  d["productCloudId"] = nonempty_or_null(product);
  d["cloudId"] = cloud_id;
  // Null when the returned line is not tied to a sold line, or that line has no cloud id.
  d["returnedLineCloudId"] = nonempty_or_null(sold);
  d["taxable"] = rupees(sub_sat(0, taxable));
  d["tax"] = rupees(sub_sat(0, tax));
  d["gstRate"] = gst_rate;
  d["hsn"] = hsn;
  return d;
}

// Besides its own cloud id, a return needs that of the sale it belongs to. The credit note number
// is that of the return's earliest note, or empty text when it has none.
Result<std::optional<BuiltDoc>> bill_return_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT b.cloud_id, b.timestamp, b.customer_id, b.total_paise, b.tax_paise, "
                                "b.payment_mode, b.return_of, b.is_deleted, b.device_id, COALESCE((SELECT n.number "
                                "FROM credit_notes n WHERE n.bill_id = b.id ORDER BY n.id LIMIT 1), '') "
                                "FROM bills b WHERE b.id = ?1 AND b.kind = 'return'"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const int64_t timestamp = r.i(1);
  const std::optional<int64_t> customer_id = r.i_opt(2);
  const int64_t total = r.i(3), tax = r.i(4);
  const std::string mode = r.t(5);
  const std::optional<int64_t> return_of = r.i_opt(6);
  const bool deleted = r.b(7);
  const std::string device_id = r.t(8), credit_note = r.t(9);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  TV_TRY(std::optional<std::string> sale, cloud_id_by_local_id(conn, CloudTable::Bills, return_of));
  // Without the sale's cloud id the document could not say what was returned against, so none is
  // built and the lines are not read.
  if (!sale) return std::optional<BuiltDoc>();

  // The left joins keep a line whose product or sold line is no longer there; an inner join would
  // drop it and the lines would no longer add up to the amount. Missing ids arrive as empty text
  // and become null.
  TV_TRY(ojson lines, json_rows(conn,
                                "SELECT l.item_name, l.variant, l.qty, l.price_paise, l.total_paise, "
                                "COALESCE(i.cloud_id, ''), COALESCE(l.cloud_id, ''), COALESCE(s.cloud_id, ''), "
                                "l.taxable_paise, l.tax_paise, l.gst_rate, l.hsn FROM bill_items l "
                                "LEFT JOIN items i ON i.id = l.product_id "
                                "LEFT JOIN bill_items s ON s.id = l.returned_item_id "
                                "WHERE l.bill_id = ?1 ORDER BY l.id",
                                id, return_line_json));
  TV_TRY(std::optional<std::string> customer, cloud_id_by_local_id(conn, CloudTable::Customers, customer_id));

  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["returnOfCloudId"] = *sale;
  d["timestamp"] = timestamp;
  // The stored refund total is negative, so -10000 paise is sent as an amount of 10000; the tax is
  // turned the same way.
  d["amount"] = rupees(sub_sat(0, total));
  d["tax"] = rupees(sub_sat(0, tax));
  d["refundMode"] = mode;
  d["creditNote"] = credit_note;
  d["customerCloudId"] = text_or_null(customer);
  d["lines"] = std::move(lines);
  d["isDeleted"] = deleted;
  add_origin(d, device_id, who);
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

// One entry of a sale's return list, read in the order `sale_returns_doc` selects. A return
// without a cloud id is still listed, with empty text.
Result<ojson> sale_return_json(const Stmt& st) {
  ColumnReader r(st);
  const std::string cloud_id = r.t_opt(0).value_or("");
  const int64_t timestamp = r.i(1), total = r.i(2);
  const std::string mode = r.t(3);
  TV_CHECK(r.status());
  ojson d = ojson::object();
  d["cloudId"] = cloud_id;
  d["timestamp"] = timestamp;
  d["amount"] = rupees(sub_sat(0, total));
  d["mode"] = mode;
  return d;
}

// Addressed to the sale's document but holding only its return fields, without the cloud id among
// them. Once the last return is deleted it is still built, with an amount of 0.
Result<std::optional<BuiltDoc>> sale_returns_doc(sqlite3* conn, int64_t sale_id, const UploadIdentity& who) {
  TV_TRY(std::optional<std::string> cloud_id, cloud_id_by_local_id(conn, CloudTable::Bills, sale_id));
  if (!cloud_id) return std::optional<BuiltDoc>();
  // This filter must match the one in `sale_returned_total`: both take the sale's returns that are
  // not deleted, which makes `returnAmount` the sum of the listed amounts.
  TV_TRY(ojson returns, json_rows(conn,
                                  "SELECT cloud_id, timestamp, total_paise, payment_mode FROM bills WHERE kind = "
                                "'return' AND return_of = ?1 AND is_deleted = 0 ORDER BY id",
                                  sale_id, sale_return_json));
  TV_TRY(int64_t returned, sale_returned_total(conn, sale_id));
  ojson d = ojson::object();
  d["returnAmount"] = rupees(returned);
  d["pcReturns"] = std::move(returns);
  d["uploadDevice"] = who.install_id;
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

}  // namespace tv
