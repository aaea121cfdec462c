// Reads what a receipt prints of a bill: header, customer, lines, salesman,
// credit note and extras. Loyalty figures (coupon, points) are left at none.
#include "printing/bill_source.h"

#include "base/ids.h"
#include "db/mod.h"
#include "db/sqlite.h"

namespace tv {

// Reads the bill, then its customer, then its lines, on the one connection. An error in any of
// these returns without a bill, while a customer id that matches no row only leaves the customer
// unset.
Result<std::optional<SavedBill>> load_saved_bill(sqlite3* conn, int64_t id) {
  TV_TRY(auto device, setting_get(conn, "device_code"));
  // The col_ calls below go by position in this list, counted from 0, so a column added in the
  // middle shifts those after it. A credit note is found from either side: the bill's
  // credit_note_id or the note's own bill_id.
  TV_TRY(Stmt h, Stmt::prepare(conn,
                               "SELECT COALESCE(b.cloud_id, ''), b.timestamp, b.customer_id, b.subtotal_paise, "
                               "b.discount_paise, b.tax_paise, b.round_off_paise, b.total_paise, b.payment_mode, "
                               "b.cash_given_paise, b.kind, b.credit_paise, "
                               "(SELECT number FROM credit_notes WHERE id = b.credit_note_id OR bill_id = b.id LIMIT 1), "
                               "b.amount_paid_paise - b.credit_paise, b.prev_due_paise, b.prev_due_paid_paise, "
                               "b.buyer_name, b.customer_gstin, b.is_deleted, "
                               "COALESCE((SELECT name FROM salesmen WHERE id = b.salesman_id), '') "
                               "FROM bills b WHERE b.id = ?1"));
  h.bind(1, id);
  TV_TRY(bool found, h.step());
  if (!found) return std::optional<SavedBill>{};
  SavedBill b;
  b.id = id;
  b.cloud_id = h.col_text(0);
  b.timestamp = h.col_int(1);
  const auto customer_id = h.col_int_opt(2);
  b.subtotal_paise = h.col_int(3);
  b.discount_paise = h.col_int(4);
  b.tax_paise = h.col_int(5);
  b.round_off_paise = h.col_int(6);
  b.total_paise = h.col_int(7);
  b.payment_mode = h.col_text(8);
  b.cash_given_paise = h.col_int(9);
  b.kind = h.col_text(10);
  // For a return settled by credit note the credit is the total with its sign turned: a total of
  // -25000 paise gives 25000. Other bills use the stored credit.
  b.credit_paise = b.kind == "return" && b.payment_mode == "CREDIT_NOTE" ? -b.total_paise : h.col_int(11);
  b.credit_note = h.col_text_opt(12).value_or("");
  // Column 13 is the amount paid less the credit: 50000 paid with 20000 of credit gives 30000.
  // Bills in other payment modes get 0.
  b.extra.paid_now_paise = b.payment_mode == "UDHAAR" ? h.col_int(13) : 0;
  b.extra.prev_due_before_paise = h.col_int(14);
  b.extra.prev_due_paid_paise = h.col_int(15);
  b.extra.buyer_name = h.col_text(16);
  b.extra.buyer_gstin = h.col_text(17);
  b.extra.deleted = h.col_int(18) != 0;
  b.salesman = h.col_text(19);
  // The query turned a null cloud id into an empty text; here it becomes none again, so that
  // bill_label can tell it is absent. The device code is likewise passed as none when the setting
  // is missing.
  b.label = bill_label(b.cloud_id.empty() ? std::nullopt : std::optional<std::string_view>(b.cloud_id), id,
                       device ? std::optional<std::string_view>(*device) : std::nullopt);

  if (customer_id) {
    TV_TRY(Stmt c, Stmt::prepare(conn, "SELECT id, name, COALESCE(phone, ''), udhaar_paise FROM customers WHERE id = ?1"));
    c.bind(1, *customer_id);
    TV_TRY(bool has, c.step());
    if (has) b.customer = Customer{c.col_int(0), c.col_text(1), c.col_text(2), c.col_int(3)};
  }

  // Ordered by id, since SQL promises no order without it and the receipt's lines should come out
  // the same each time.
  TV_TRY(Stmt l, Stmt::prepare(conn, "SELECT product_id, item_name, variant, price_paise, qty, discount, "
                                     "discount_type, total_paise, mrp_paise FROM bill_items WHERE bill_id = ?1 ORDER BY id"));
  l.bind(1, id);
  while (true) {
    TV_TRY(bool row, l.step());
    if (!row) break;
    b.lines.push_back(BillLine{l.col_int(0), l.col_text(1), l.col_text(2), l.col_int(3), l.col_double(4),
                               l.col_double(5), l.col_text(6), l.col_int(7)});
    // Runs parallel to `lines`: entry i is the MRP of line i, so both must be appended in the same
    // pass.
    b.extra.line_mrps.push_back(l.col_int(8));
  }
  return std::optional<SavedBill>{std::move(b)};
}

}  // namespace tv
