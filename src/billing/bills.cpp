#include "billing/bills.h"

#include <algorithm>
#include <limits>

#include "base/ids.h"
#include "base/text.h"
#include "billing/credit_notes.h"
#include "billing/draft_check.h"
#include "catalog/products.h"
#include "catalog/stock.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/outbox.h"
#include "ipc/writer.h"
#include "khata/customers.h"
#include "loyalty/bill_hooks.h"
#include "platform/clock.h"
#include "shop/gst.h"
#include "shop/salesmen.h"

namespace tv {

namespace {

constexpr int64_t kBackDatedMs = 600'000;
constexpr size_t kMaxNoteChars = 200;

int64_t add_saturating(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// [{credit-note part}, {the rest in the bill's mode}], keys in byte order.
std::string payments_json(const BillDraft& d, const CreditNote& note, int64_t due) {
  ipc::ojson parts = ipc::ojson::array();
  parts.push_back({{"amountPaise", d.credit_paise}, {"mode", "CREDIT_NOTE"}, {"ref", note.number}});
  parts.push_back({{"amountPaise", due}, {"mode", d.payment_mode}});
  return ipc::write_compact(parts);
}

// Everything the save reads and derives before its transaction.
struct SaleFacts {
  int64_t now = 0;
  int64_t timestamp = 0;
  int64_t due = 0;
  int64_t on_udhaar = 0;
  int64_t amount_paid = 0;
  int64_t item_discount = 0;
  std::optional<Customer> customer;
  std::string salesman;
  std::optional<std::string> device_code;
  std::string device_id;
  std::optional<CreditNote> credit_note;
  std::string buyer_gstin;
};

Result<SaleFacts> check_sale(sqlite3* conn, const BillDraft& d) {
  TV_CHECK(validate_bill(d));
  TV_CHECK(check_bill_gst(d.gst_lines, d.lines.size(), d.tax_paise));
  SaleFacts f;
  if (d.customer_id) {
    TV_TRY(f.customer, customer_by_id(conn, *d.customer_id));
    if (!f.customer) return AppError::invalid("customer not found");
  }
  if (d.salesman_id) {
    TV_TRY(f.salesman, active_salesman_name(conn, *d.salesman_id));
  }
  TV_TRY(auto code, setting_get(conn, "device_code"));
  if (code && !code->empty()) f.device_code = std::move(code);
  TV_TRY(f.device_id, setting_or(conn, "install_id"));

  f.now = platform::now_ms();
  TV_CHECK(check_bill_date(d.extra.bill_date, f.now));
  f.timestamp = d.extra.bill_date.value_or(f.now);
  TV_CHECK(check_paid_now(d));
  f.due = d.total_paise - d.credit_paise;
  f.on_udhaar = d.payment_mode == "UDHAAR" ? f.due - d.extra.paid_now_paise : 0;
  f.amount_paid = d.total_paise - f.on_udhaar;
  TV_CHECK(check_prev_due(d.extra.prev_due_paise, f.customer));
  TV_TRY(f.buyer_gstin, clean_buyer_gstin(d.extra.buyer_gstin));
  if (d.credit_note_id) {
    TV_TRY(CreditNote note, credit_note_by_id(conn, *d.credit_note_id));
    const int64_t left = note.amount_paise - note.used_paise;
    if (left < d.credit_paise)
      return AppError::invalid("credit note " + note.number + " has only " + std::to_string(left) + " paise left");
    f.credit_note = std::move(note);
  }
  f.item_discount = bill_item_discount(d);
  return f;
}

Result<int64_t> insert_bill_row(Tx& tx, const BillDraft& d, const SaleFacts& f, std::string_view created_by) {
  TV_TRY(std::string counter, setting_or(tx, "counter"));
  const std::string_view pricing = d.tax_paise == 0 ? "" : d.added_tax_paise > 0 ? "EXCL" : "INCL";
  const int64_t cash_given =
      d.payment_mode == "CASH" ? std::max(d.cash_given_paise, add_saturating(f.due, d.extra.prev_due_paise)) : 0;
  const bool buyer = !trim_white_space(d.extra.buyer_name).empty() || !f.buyer_gstin.empty();
  const std::string note = truncate_chars(trim_white_space(d.extra.note), kMaxNoteChars);

  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO bills (timestamp, customer_id, subtotal_paise, item_discount_paise, "
                                "discount_paise, gst_pricing, tax_paise, added_tax_paise, round_off_paise, total_paise, "
                                "amount_paid_paise, balance_paise, payment_mode, cash_given_paise, status, counter, "
                                "updated_at, device_id, created_by, buyer_name, customer_gstin, salesman_id, note, "
                                "credit_note_id, credit_paise, payments_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                                "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, "
                                "?26)"));
  st.bind(1, f.timestamp)
      .bind(2, d.customer_id)
      .bind(3, d.subtotal_paise)
      .bind(4, f.item_discount)
      .bind(5, d.discount_paise)
      .bind(6, pricing)
      .bind(7, d.tax_paise)
      .bind(8, d.added_tax_paise)
      .bind(9, d.round_off_paise)
      .bind(10, d.total_paise)
      .bind(11, f.amount_paid)
      .bind(12, f.on_udhaar)
      .bind(13, d.payment_mode)
      .bind(14, cash_given)
      .bind(15, f.on_udhaar > 0 ? "pending" : "completed")
      .bind(16, counter)
      .bind(17, f.now)
      .bind(18, f.device_id)
      .bind(19, created_by)
      .bind(20, buyer ? join_words(d.extra.buyer_name) : std::string())
      .bind(21, buyer ? f.buyer_gstin : std::string())
      .bind(22, d.salesman_id)
      .bind(23, note);
  if (f.credit_note) {
    st.bind(24, f.credit_note->id).bind(25, d.credit_paise).bind(26, payments_json(d, *f.credit_note, f.due));
  } else {
    st.bind_null(24).bind(25, int64_t{0}).bind(26, "[]");
  }
  TV_CHECK(st.exec());
  return sqlite3_last_insert_rowid(tx);
}

// The invoice number and totals of a GST-registered shop.
Status write_gst_invoice(Tx& tx, int64_t bill_id, const BillDraft& d, const SaleFacts& f) {
  TV_TRY(OwnerGst owner, owner_gst(tx));
  if (owner.gst_type.empty() || d.extra.gst_off) return {};
  TV_TRY(std::string number, next_gst_invoice_no(tx, f.timestamp, platform::standard_utc_offset_s(f.now)));
  return write_gst_invoice_fields(tx, bill_id, owner, number, d, f.buyer_gstin);
}

// The customer's counters and the udhaar entries of a credit sale and of an
// old due collected with it.
Status write_customer_side(Tx& tx, int64_t bill_id, const BillDraft& d, const SaleFacts& f) {
  const Customer& c = *f.customer;
  TV_CHECK(note_customer_bill(tx, c.id, f.now));
  UdhaarEntry e{.customer_id = c.id,
                .bill_id = bill_id,
                .now = f.now,
                .device_id = f.device_id,
                .device_code = f.device_code ? std::optional<std::string_view>(*f.device_code) : std::nullopt};
  if (f.on_udhaar > 0) {
    e.amount_paise = f.on_udhaar;
    e.type = "TAKE";
    e.note = "Bill";
    TV_CHECK(add_udhaar_entry(tx, e));
  }
  if (d.extra.prev_due_paise != 0) {
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE bills SET prev_due_paise = ?1, prev_due_paid_paise = ?2 WHERE id = ?3"));
    TV_CHECK(st.bind(1, c.udhaar_paise).bind(2, d.extra.prev_due_paise).bind(3, bill_id).exec());
    e.amount_paise = d.extra.prev_due_paise;
    e.type = "GIVE";
    e.note = "Previous due";
    TV_CHECK(add_udhaar_entry(tx, e));
  }
  return {};
}

SavedBill sale_reply(int64_t bill_id, const std::optional<std::string>& cloud_id, const BillDraft& d,
                     const SaleFacts& f, SavedExtras loyalty) {
  SavedBill b{.id = bill_id,
              .cloud_id = cloud_id.value_or(""),
              .label = bill_label(cloud_id, bill_id, f.device_code),
              .timestamp = f.timestamp,
              .customer = f.customer,
              .lines = d.lines,
              .subtotal_paise = d.subtotal_paise,
              .discount_paise = d.discount_paise,
              .tax_paise = d.tax_paise,
              .round_off_paise = d.round_off_paise,
              .total_paise = d.total_paise,
              .payment_mode = d.payment_mode,
              .cash_given_paise = d.payment_mode == "CASH" ? std::max(d.cash_given_paise, f.due) : 0,
              .salesman = f.salesman,
              .kind = "sale",
              .credit_note = f.credit_note ? f.credit_note->number : std::string(),
              .credit_paise = d.credit_paise,
              .extra = std::move(loyalty)};
  if (b.customer) b.customer->udhaar_paise = b.customer->udhaar_paise - d.extra.prev_due_paise + f.on_udhaar;
  SavedExtras& x = b.extra;
  x.paid_now_paise = d.payment_mode == "UDHAAR" ? d.extra.paid_now_paise : 0;
  x.prev_due_before_paise = d.extra.prev_due_paise != 0 && f.customer ? f.customer->udhaar_paise : 0;
  x.prev_due_paid_paise = d.extra.prev_due_paise;
  x.buyer_name = std::string(trim_white_space(d.extra.buyer_name));
  x.buyer_gstin = f.buyer_gstin;
  x.back_dated = f.timestamp < f.now - kBackDatedMs;
  return b;
}

}  // namespace

Status write_gst_invoice_fields(Tx& tx, int64_t bill_id, const OwnerGst& owner, std::string_view number,
                                const BillDraft& d, std::string_view buyer_gstin) {
  const GstTotals t = compare_gst_totals(d.gst_totals.value_or(GstTotals{}), owner.gstin, buyer_gstin);
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE bills SET gst_type = ?1, shop_gstin = ?2, gst_invoice_no = ?3, "
                                "taxable_paise = ?4, cgst_paise = ?5, sgst_paise = ?6, igst_paise = ?7 WHERE id = ?8"));
  return st.bind(1, owner.gst_type)
      .bind(2, owner.gstin)
      .bind(3, number)
      .bind(4, t.taxable_paise)
      .bind(5, t.cgst_paise)
      .bind(6, t.sgst_paise)
      .bind(7, t.igst_paise)
      .bind(8, bill_id)
      .exec();
}

Status insert_bill_lines(Tx& tx, int64_t bill_id, const BillDraft& d, std::optional<std::string_view> device_code) {
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO bill_items (bill_id, product_id, item_name, variant, unit, price_paise, "
                                 "qty, discount, discount_type, total_paise) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                 "?10)"));
  TV_TRY(Stmt fill, Stmt::prepare(tx,
                                  "UPDATE bill_items SET cloud_id = ?1, mrp_paise = ?2, gst_rate = ?3, "
                                  "taxable_paise = ?4, tax_paise = ?5, hsn = ?6 WHERE id = ?7"));
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const BillLine& l = d.lines[i];
    TV_TRY(auto item, item_facts(tx, l.product_id));
    TV_CHECK(ins.reset());
    TV_CHECK(ins.bind(1, bill_id)
                 .bind(2, l.product_id)
                 .bind(3, l.name)
                 .bind(4, l.variant)
                 .bind(5, item ? item->unit : std::string())
                 .bind(6, l.price_paise)
                 .bind(7, l.qty)
                 .bind(8, l.discount)
                 .bind(9, l.discount_type)
                 .bind(10, l.total_paise)
                 .exec());
    const int64_t line_id = sqlite3_last_insert_rowid(tx);
    const GstLineIn* gst = i < d.gst_lines.size() ? &d.gst_lines[i] : nullptr;
    TV_CHECK(fill.reset());
    TV_CHECK(fill.bind(1, bill_cloud_id("bill_item_", device_code, line_id))
                 .bind(2, item ? item->mrp_paise : 0)
                 .bind(3, gst ? gst->rate : 0.0)
                 .bind(4, gst ? gst->taxable_paise : 0)
                 .bind(5, gst ? gst->tax_paise : 0)
                 .bind(6, gst && item ? item->hsn : std::string())
                 .bind(7, line_id)
                 .exec());
  }
  return {};
}

Result<SavedBill> bill_insert(sqlite3* conn, const BillDraft& d, std::string_view created_by) {
  TV_TRY(SaleFacts f, check_sale(conn, d));

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(int64_t bill_id, insert_bill_row(tx, d, f, created_by));
  if (f.credit_note) TV_CHECK(spend_credit_note(tx, f.credit_note->id, d.credit_paise, f.now));
  TV_CHECK(write_gst_invoice(tx, bill_id, d, f));

  const auto cloud_id = bill_cloud_id("bill_", f.device_code, bill_id);
  if (cloud_id) {
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE bills SET cloud_id = ?1 WHERE id = ?2"));
    TV_CHECK(st.bind(1, *cloud_id).bind(2, bill_id).exec());
  }
  TV_CHECK(insert_bill_lines(tx, bill_id, d, f.device_code));
  for (const auto& l : d.lines)
    TV_CHECK(apply_bill_stock(tx, BillStock{.item_id = l.product_id,
                                            .change = -l.qty,
                                            .bill_id = bill_id,
                                            .reason = "SALE",
                                            .now_ms = f.now}));
  if (f.customer) TV_CHECK(write_customer_side(tx, bill_id, d, f));

  TV_CHECK(chain_bill_hash(tx,
                           BillHashFields{.id = bill_id,
                                          .cloud_id = cloud_id.value_or(""),
                                          .timestamp = f.timestamp,
                                          .customer_id = d.customer_id,
                                          .total_paise = d.total_paise,
                                          .discount_paise = d.discount_paise,
                                          .payment_mode = d.payment_mode},
                           d.lines));
  const std::string detail = ipc::write_compact(ipc::ojson{{"mode", d.payment_mode}, {"total", d.total_paise}});
  TV_CHECK(audit_write(tx, AuditRow{.action = "bill.create", .entity = "bill", .entity_id = bill_id,
                                    .detail_json = detail, .device = true}));
  TV_CHECK(outbox_add(tx, "bill", bill_id));
  TV_CHECK(loyalty_on_bill_saved(tx, d.customer_id, bill_id, d, f.on_udhaar, f.timestamp));
  SavedExtras loyalty;
  TV_CHECK(bill_loyalty_info(tx, bill_id, d.customer_id, loyalty));
  TV_CHECK(tx.commit());
  return sale_reply(bill_id, cloud_id, d, f, std::move(loyalty));
}

Result<std::vector<int64_t>> bill_mrps(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT mrp_paise FROM bill_items WHERE bill_id = ?1 ORDER BY id"));
  st.bind(1, bill_id);
  std::vector<int64_t> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(st.col_int(0));
  }
}

Result<std::optional<SavedBill>> read_saved_bill(sqlite3* conn, int64_t bill_id) {
  TV_TRY(auto device_code, setting_get(conn, "device_code"));
  TV_TRY(std::string install_id, setting_or(conn, "install_id"));
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT COALESCE(b.cloud_id, ''), b.timestamp, b.customer_id, b.subtotal_paise, "
                                "b.discount_paise, b.tax_paise, b.round_off_paise, b.total_paise, b.payment_mode, "
                                "b.cash_given_paise, b.salesman_id, b.kind, b.credit_paise, "
                                "(SELECT number FROM credit_notes WHERE id = b.credit_note_id OR bill_id = b.id LIMIT 1), "
                                "b.amount_paid_paise - b.credit_paise, b.prev_due_paise, b.prev_due_paid_paise, "
                                "b.buyer_name, b.customer_gstin, "
                                "(b.updated_at - b.timestamp > 600000 AND b.kind = 'sale' AND b.device_id = ?2 AND "
                                "NOT EXISTS (SELECT 1 FROM bill_versions v WHERE v.bill_id = b.id AND "
                                "v.kind <> 'cloud_id')), "
                                "COALESCE((SELECT u.name FROM counter_users u WHERE 'user:' || u.id = b.created_by "
                                "LIMIT 1), ''), b.is_deleted "
                                "FROM bills b WHERE b.id = ?1"));
  st.bind(1, bill_id).bind(2, install_id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<SavedBill>{};

  SavedBill b{.id = bill_id,
              .cloud_id = st.col_text(0),
              .timestamp = st.col_int(1),
              .subtotal_paise = st.col_int(3),
              .discount_paise = st.col_int(4),
              .tax_paise = st.col_int(5),
              .round_off_paise = st.col_int(6),
              .total_paise = st.col_int(7),
              .payment_mode = st.col_text(8),
              .cash_given_paise = st.col_int(9),
              .kind = st.col_text(11),
              .credit_note = st.col_text_opt(13).value_or(""),
              .credit_paise = st.col_int(12)};
  const auto customer_id = st.col_int_opt(2);
  const auto salesman_id = st.col_int_opt(10);
  SavedExtras& x = b.extra;
  x.paid_now_paise = b.payment_mode == "UDHAAR" ? st.col_int(14) : 0;
  x.prev_due_before_paise = st.col_int(15);
  x.prev_due_paid_paise = st.col_int(16);
  x.buyer_name = st.col_text(17);
  x.buyer_gstin = st.col_text(18);
  x.back_dated = st.col_int(19) != 0;
  x.made_by = st.col_text(20);
  x.deleted = st.col_int(21) != 0;
  if (b.kind == "return" && b.payment_mode == "CREDIT_NOTE") b.credit_paise = -b.total_paise;

  TV_TRY(x.line_mrps, bill_mrps(conn, bill_id));
  TV_CHECK(bill_loyalty_info(conn, bill_id, customer_id, x));
  b.label = bill_label(b.cloud_id.empty() ? std::nullopt : std::optional<std::string_view>(b.cloud_id), bill_id,
                       device_code ? std::optional<std::string_view>(*device_code) : std::nullopt);
  if (customer_id) {
    TV_TRY(b.customer, customer_by_id(conn, *customer_id));
  }
  TV_TRY(b.lines, read_bill_lines(conn, bill_id));
  TV_TRY(b.salesman, salesman_name(conn, salesman_id));
  return std::optional<SavedBill>{std::move(b)};
}

Result<std::vector<SavedBill>> bills_since_db(sqlite3* conn, int64_t from_ms) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id FROM bills WHERE timestamp >= ?1 AND is_deleted = 0 ORDER BY id DESC "
                                "LIMIT 500"));
  st.bind(1, from_ms);
  std::vector<int64_t> ids;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    ids.push_back(st.col_int(0));
  }
  std::vector<SavedBill> out;
  out.reserve(ids.size());
  for (int64_t id : ids) {
    TV_TRY(auto bill, read_saved_bill(conn, id));
    if (bill) out.push_back(std::move(*bill));
  }
  return out;
}

}  // namespace tv
