/*
 * Stores a sale in a single transaction and reads stored bills back. A save first checks the draft
 * and works out its amounts into SaleFacts with no transaction open. It then builds the whole row
 * and inserts it; the id this gives the row is what the lines, stock movements, udhaar entries,
 * audit, outbox and loyalty writes refer to, so they come after. Any error before the commit
 * returns early and keeps none of it. The saved bill goes through the same reader as older bills
 * and is adjusted for the bill screen only after the commit.
 */
#include "billing/bills.h"

#include <algorithm>
#include <limits>

#include "base/ids.h"
#include "base/text.h"
#include "billing/credit_notes.h"
#include "billing/draft_check.h"
#include "billing/dues.h"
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

// Counted in characters, not bytes, so a note of 200 three-byte characters is kept whole at 600
// bytes.
constexpr size_t kMaxNoteChars = 200;

// The sum, held at the end of the int64 range instead of wrapping. A sum can overflow only when
// both numbers have the same sign, so the sign of b alone tells which end was passed: the largest
// value plus 1 gives the largest value again.
int64_t add_saturating(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// [{credit-note part}, {the rest in the bill's mode}], keys in byte order.
std::string payments_json(const BillDraft& d, const CreditNote& note, int64_t due) {
  ipc::ojson parts = ipc::ojson::array();
  parts.push_back({{"amountPaise", d.credit_paise}, {"mode", "CREDIT_NOTE"}, {"ref", note.number}});
  // Written even when `due` is 0, and with the mode picked in the draft, although the row's own
  // mode may by then say CREDIT_NOTE or POINTS. The two amounts add up to the bill's total: 100000
  // with a note of 30000 gives 30000 and 70000.
  parts.push_back({{"amountPaise", due}, {"mode", d.payment_mode}});
  return ipc::write_compact(parts);
}

// Everything the save reads and derives before its transaction.
struct SaleFacts {
  // Read once, so the date check, the row, the stock movements and the udhaar entries of one sale
  // all carry the same moment.
  int64_t now = 0;
  // The bill's own date: the one picked in the draft, or `now` when none was picked.
  int64_t timestamp = 0;
  // What is left of this bill after the credit note. An old due collected along with it is not
  // included.
  int64_t due = 0;
  // The part of `due` that goes on the customer's account; 0 for each mode but UDHAAR.
  int64_t on_udhaar = 0;
  // Counts the credit note as paid. read_saved_bill takes credit_paise off again to get the money
  // handed over.
  int64_t amount_paid = 0;
  DraftFacts draft;
  ThisDevice device;
};

// Splits the total into what is paid and what is owed. A total of 100000 with a note of 20000,
// mode UDHAAR and 30000 paid now gives due 80000, on_udhaar 50000 and amount_paid 50000, which is
// the note plus the money.
Result<SaleFacts> check_sale(sqlite3* conn, const BillDraft& d) {
  SaleFacts f;
  f.now = platform::now_ms();
  // Comes before the subtractions below, so they work only on a draft that has passed the check.
  TV_TRY(f.draft, check_draft(conn, d, f.now, DraftRoad{}));
  TV_TRY(f.device, this_device(conn));
  f.timestamp = d.extra.bill_date.value_or(f.now);
  f.due = d.total_paise - d.credit_paise;
  f.on_udhaar = d.payment_mode == "UDHAAR" ? f.due - d.extra.paid_now_paise : 0;
  f.amount_paid = d.total_paise - f.on_udhaar;
  return f;
}

// The new bill's row but its id, cloud id and link: the GST invoice number
// and the old due are decided before the insert too.
Result<StoredBillRow> sale_row(Tx& tx, const BillDraft& d, const SaleFacts& f, std::string_view created_by) {
  StoredBillRow r{.timestamp = f.timestamp, .customer_id = d.customer_id};
  fill_from_draft(r, d, f.draft.buyer_gstin);
  r.amount_paid_paise = f.amount_paid;
  r.balance_paise = f.on_udhaar;
  // Reads the row's mode, not the draft's, so it must follow fill_from_draft: a bill paid in full
  // by a note then stores 0. For cash the figure is at least the due plus the old due: with 50000
  // due, 20000 old due and nothing typed it is 70000, while a typed 100000 stays 100000.
  r.cash_given_paise =
      r.payment_mode == "CASH" ? std::max(d.cash_given_paise, add_saturating(f.due, d.extra.prev_due_paise)) : 0;
  r.status = f.on_udhaar > 0 ? "pending" : "completed";
  r.updated_at = f.now;
  TV_TRY(OwnerGst owner, owner_gst(tx));
  // An invoice number is asked for only when the bill will carry it: the shop has a GST type and
  // the draft does not switch GST off. The number goes by the bill's date, but the UTC offset is
  // the one at the time of saving.
  if (!owner.gst_type.empty() && !d.extra.gst_off) {
    TV_TRY(std::string number, next_gst_invoice_no(tx, f.timestamp, platform::standard_utc_offset_s(f.now)));
    fill_gst_invoice(r, owner, number, d);
  }
  // The customer's balance is the one the draft check read, so it does not yet hold this sale's
  // own entries. A customer who owed 50000 and pays 20000 of it gets 50000 and 20000 here.
  if (d.extra.prev_due_paise != 0 && f.draft.customer) {
    r.prev_due_paise = f.draft.customer->udhaar_paise;
    r.prev_due_paid_paise = d.extra.prev_due_paise;
  }
  TV_TRY(r.counter, setting_or(tx, setting_key::kCounter));
  r.device_id = f.device.install_id;
  r.created_by = std::string(created_by);
  // Trimmed before the cut, so blanks at the front do not use up the 200 characters.
  r.note = truncate_chars(trim_white_space(d.extra.note), kMaxNoteChars);
  if (const auto& note = f.draft.credit_note) {
    // fill_from_draft has already set CREDIT_NOTE if the note covers the whole bill and no old due
    // is collected. A bill paid only in part keeps its picked mode, even with a PTS- note.
    if (r.payment_mode == "CREDIT_NOTE" && note->number.starts_with("PTS-")) r.payment_mode = "POINTS";
    r.credit_note_id = note->id;
    r.credit_paise = d.credit_paise;
    r.payments_json = payments_json(d, *note, f.due);
  }
  return r;
}

// The customer's counters and the udhaar entries of a credit sale and of an
// old due collected with it. The entries carry the bill's date, so a
// back-dated bill takes its place in the customer's statement.
Status write_customer_side(Tx& tx, int64_t bill_id, const BillDraft& d, const SaleFacts& f) {
  // The caller must have made sure that the draft has a customer; the optional is not tested here.
  const Customer& c = *f.draft.customer;
  TV_CHECK(note_customer_bill(tx, c.id, f.now));
  // One entry serves both writes below. Only the amount, type and note change between them, so
  // both point to the same bill and carry its date.
  UdhaarEntry e{.customer_id = c.id,
                .bill_id = bill_id,
                .now = f.now,
                .device_id = f.device.install_id,
                .device_code = f.device.code_view(),
                .timestamp = f.timestamp};
  // Both branches can run for one sale: 50000 left on udhaar with 20000 of old due paid writes a
  // TAKE of 50000 and a GIVE of 20000, kept as two entries and not netted.
  if (f.on_udhaar > 0) {
    e.amount_paise = f.on_udhaar;
    e.type = "TAKE";
    e.note = "Bill";
    TV_CHECK(add_udhaar_entry(tx, e));
  }
  if (d.extra.prev_due_paise != 0) {
    e.amount_paise = d.extra.prev_due_paise;
    e.type = "GIVE";
    e.note = "Previous due";
    TV_CHECK(add_udhaar_entry(tx, e));
  }
  return {};
}

// The save answers the stored bill as the bill screen sent it: the cash
// given for this bill alone (the stored figure includes an old due paid with
// it) and the buyer's name as typed; the line MRPs and who made the bill are
// left to the bill's own screen.
SavedBill sale_answer(SavedBill b, const BillDraft& d, const SaleFacts& f) {
  // With 50000 due, 20000 of old due and no cash typed, the row holds 70000 but the answer says
  // 50000. A typed 100000 is the same in both.
  b.cash_given_paise = b.payment_mode == "CASH" ? std::max(d.cash_given_paise, f.due) : 0;
  // The stored name has its inner runs of blanks joined into one; here only the ends are trimmed,
  // so double blanks inside the typed name survive.
  b.extra.buyer_name = std::string(trim_white_space(d.extra.buyer_name));
  b.extra.line_mrps.clear();
  b.extra.made_by.clear();
  return b;
}

// The columns sale, edit and return write alike, ?1 to ?27 in both
// statements; a new bill's own columns follow from ?28.
constexpr std::string_view kRowColumns =
    "id, timestamp, customer_id, subtotal_paise, item_discount_paise, discount_paise, gst_pricing, tax_paise, "
    "added_tax_paise, round_off_paise, total_paise, amount_paid_paise, balance_paise, payment_mode, "
    "cash_given_paise, status, gst_type, shop_gstin, gst_invoice_no, taxable_paise, cgst_paise, sgst_paise, "
    "igst_paise, buyer_name, customer_gstin, salesman_id, updated_at";

// The positions follow the order of kRowColumns and the numbers in the SET list of
// update_bill_row. Adding or moving a column means changing all three together, and shifting the
// insert's own numbers from ?28 on. ?1 is a value in the insert but the WHERE key in the update.
void bind_row_columns(Stmt& st, const StoredBillRow& r) {
  st.bind(1, r.id)
      .bind(2, r.timestamp)
      .bind(3, r.customer_id)
      .bind(4, r.subtotal_paise)
      .bind(5, r.item_discount_paise)
      .bind(6, r.discount_paise)
      .bind(7, r.gst_pricing)
      .bind(8, r.tax_paise)
      .bind(9, r.added_tax_paise)
      .bind(10, r.round_off_paise)
      .bind(11, r.total_paise)
      .bind(12, r.amount_paid_paise)
      .bind(13, r.balance_paise)
      .bind(14, r.payment_mode)
      .bind(15, r.cash_given_paise)
      .bind(16, r.status)
      .bind(17, r.gst_type)
      .bind(18, r.shop_gstin)
      .bind(19, r.gst_invoice_no)
      .bind(20, r.gst.taxable_paise)
      .bind(21, r.gst.cgst_paise)
      .bind(22, r.gst.sgst_paise)
      .bind(23, r.gst.igst_paise)
      .bind(24, r.buyer_name)
      .bind(25, r.customer_gstin)
      .bind(26, r.salesman_id)
      .bind(27, r.updated_at);
}

}  // namespace

// Leaves the date, customer, paid and owed amounts, cash, status and invoice columns to the
// caller.
void fill_from_draft(StoredBillRow& r, const BillDraft& d, std::string_view buyer_gstin) {
  r.subtotal_paise = d.subtotal_paise;
  r.item_discount_paise = bill_item_discount(d);
  r.discount_paise = d.discount_paise;
  // Tells whether tax was put on top of the prices or was already in them. No tax gives an empty
  // text, tax 1800 with 1800 added gives EXCL, and tax 1800 with 0 added gives INCL.
  r.gst_pricing = d.tax_paise == 0 ? "" : d.added_tax_paise > 0 ? "EXCL" : "INCL";
  r.tax_paise = d.tax_paise;
  r.added_tax_paise = d.added_tax_paise;
  r.round_off_paise = d.round_off_paise;
  r.total_paise = d.total_paise;
  // A bill the credit note pays in full took nothing in the picked mode.
  const bool credit_only = d.credit_paise > 0 && d.credit_paise >= d.total_paise && d.extra.prev_due_paise == 0;
  // A 50000 bill with a 50000 note becomes CREDIT_NOTE. If 10000 of old due is collected too, the
  // picked mode stays, because that money did come in by it.
  r.payment_mode = credit_only ? "CREDIT_NOTE" : d.payment_mode;
  r.buyer_name = join_words(d.extra.buyer_name);
  r.customer_gstin = std::string(buyer_gstin);
  r.salesman_id = d.salesman_id;
}

void fill_gst_invoice(StoredBillRow& r, const OwnerGst& owner, std::string_view number, const BillDraft& d) {
  r.gst_type = owner.gst_type;
  r.shop_gstin = owner.gstin;
  r.gst_invoice_no = std::string(number);
  // A draft without GST totals is not refused here; a default GstTotals stands in for them.
  r.gst = compare_gst_totals(d.gst_totals.value_or(GstTotals{}), owner.gstin, r.customer_gstin);
}

Status insert_bill_row(Tx& tx, StoredBillRow& r, std::optional<std::string_view> device_code,
                       std::span<const BillLine> lines) {
  // The id is fixed before the insert because the cloud id is built from it and the hash covers
  // both, and all three are stored by the same statement. The caller finds it in `r` afterwards.
  TV_TRY(r.id, next_row_id(tx, "bills"));
  r.cloud_id = bill_cloud_id("bill_", device_code, r.id);
  // The hash is made from these fields and the lines, so they must already hold their final
  // values, including a mode changed to POINTS. A missing cloud id is hashed as an empty text.
  TV_TRY(r.link, new_bill_link(tx,
                               BillHashFields{.id = r.id,
                                              .cloud_id = r.cloud_id.value_or(""),
                                              .timestamp = r.timestamp,
                                              .customer_id = r.customer_id,
                                              .total_paise = r.total_paise,
                                              .discount_paise = r.discount_paise,
                                              .payment_mode = r.payment_mode},
                               lines));
  // The first 27 values belong to kRowColumns and the 14 columns named here take ?28 to ?41, in
  // the order they are bound below.
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO bills (" + std::string(kRowColumns) +
                                        ", cloud_id, prev_due_paise, prev_due_paid_paise, counter, device_id, "
                                        "created_by, note, kind, return_of, credit_note_id, credit_paise, "
                                        "payments_json, hash, prev_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                        "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, "
                                        "?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, ?37, ?38, ?39, "
                                        "?40, ?41)"));
  bind_row_columns(st, r);
  return st.bind(28, r.cloud_id)
      .bind(29, r.prev_due_paise)
      .bind(30, r.prev_due_paid_paise)
      .bind(31, r.counter)
      .bind(32, r.device_id)
      .bind(33, r.created_by)
      .bind(34, r.note)
      .bind(35, r.kind)
      .bind(36, r.return_of)
      .bind(37, r.credit_note_id)
      .bind(38, r.credit_paise)
      .bind(39, r.payments_json)
      .bind(40, r.link.hash)
      .bind(41, r.link.prev_hash)
      .exec();
}

// The hash columns and the others that only a new bill sets are not in the list, so they keep
// their stored values.
Status update_bill_row(Tx& tx, const StoredBillRow& r) {
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE bills SET timestamp = ?2, customer_id = ?3, subtotal_paise = ?4, "
                                "item_discount_paise = ?5, discount_paise = ?6, gst_pricing = ?7, tax_paise = ?8, "
                                "added_tax_paise = ?9, round_off_paise = ?10, total_paise = ?11, "
                                "amount_paid_paise = ?12, balance_paise = ?13, payment_mode = ?14, "
                                "cash_given_paise = ?15, status = ?16, gst_type = ?17, shop_gstin = ?18, "
                                "gst_invoice_no = ?19, taxable_paise = ?20, cgst_paise = ?21, sgst_paise = ?22, "
                                "igst_paise = ?23, buyer_name = ?24, customer_gstin = ?25, salesman_id = ?26, "
                                "updated_at = ?27, is_synced = 0 WHERE id = ?1"));
  bind_row_columns(st, r);
  return st.exec();
}

// Asks for the next free line id once and counts up from it, so nothing else may add rows to
// bill_items while this runs. If the next id is 501, three lines get 501, 502 and 503, and reading
// by id gives back the draft's order.
Status insert_bill_lines(Tx& tx, int64_t bill_id, const BillDraft& d, std::optional<std::string_view> device_code) {
  TV_TRY(int64_t line_id, next_row_id(tx, "bill_items"));
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO bill_items (id, bill_id, cloud_id, product_id, item_name, variant, unit, "
                                 "price_paise, qty, discount, discount_type, total_paise, mrp_paise, gst_rate, "
                                 "taxable_paise, tax_paise, hsn) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                 "?11, ?12, ?13, ?14, ?15, ?16, ?17)"));
  for (size_t i = 0; i < d.lines.size(); ++i, ++line_id) {
    const BillLine& l = d.lines[i];
    // A line without catalogue facts is still stored with the draft's name and price; its unit and
    // HSN stay empty and its MRP is 0.
    TV_TRY(auto item, item_facts(tx, l.product_id));
    // GST lines are matched to bill lines by position. Where there is none, the rate and tax
    // amounts are 0 and the HSN stays empty, even if the catalogue has one.
    const GstLineIn* gst = i < d.gst_lines.size() ? &d.gst_lines[i] : nullptr;
    // SQLite refuses new bindings on a statement that has run and was not reset, so this must come
    // before the binds of each round.
    TV_CHECK(ins.reset());
    TV_CHECK(ins.bind(1, line_id)
                 .bind(2, bill_id)
                 .bind(3, bill_cloud_id("bill_item_", device_code, line_id))
                 .bind(4, l.product_id)
                 .bind(5, l.name)
                 .bind(6, l.variant)
                 .bind(7, item ? item->unit : std::string())
                 .bind(8, l.price_paise)
                 .bind(9, l.qty)
                 .bind(10, l.discount)
                 .bind(11, l.discount_type)
                 .bind(12, l.total_paise)
                 .bind(13, item ? item->mrp_paise : 0)
                 .bind(14, gst ? gst->rate : 0.0)
                 .bind(15, gst ? gst->taxable_paise : 0)
                 .bind(16, gst ? gst->tax_paise : 0)
                 .bind(17, gst && item ? item->hsn : std::string())
                 .exec());
  }
  return {};
}

Result<SavedBill> bill_insert(sqlite3* conn, const BillDraft& d, std::string_view created_by) {
  // Runs before the transaction begins, so a refused draft never opens one.
  TV_TRY(SaleFacts f, check_sale(conn, d));

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(StoredBillRow row, sale_row(tx, d, f, created_by));
  TV_CHECK(insert_bill_row(tx, row, f.device.code_view(), d.lines));
  // In the same transaction as the bill, so a note cannot be spent without the bill that used it.
  if (f.draft.credit_note) TV_CHECK(spend_credit_note(tx, f.draft.credit_note->id, d.credit_paise, f.now));
  TV_CHECK(insert_bill_lines(tx, row.id, d, f.device.code_view()));
  // A sale lowers the stock, so the quantity goes in negated: 3 sold is a change of -3. Two lines
  // of the same product make two movements.
  for (const auto& l : d.lines)
    TV_CHECK(apply_bill_stock(tx, BillStock{.item_id = l.product_id,
                                            .change = -l.qty,
                                            .bill_id = row.id,
                                            .reason = "SALE",
                                            .now_ms = f.now}));
  if (f.draft.customer) TV_CHECK(write_customer_side(tx, row.id, d, f));
  // Records the mode picked in the draft, which can differ from the row's mode when a credit note
  // paid the whole bill.
  const std::string detail = ipc::write_compact(ipc::ojson{{"mode", d.payment_mode}, {"total", d.total_paise}});
  TV_CHECK(audit_write(tx, AuditRow{.action = "bill.create", .entity = "bill", .entity_id = row.id,
                                    .detail_json = detail, .device = true}));
  TV_CHECK(outbox_add(tx, "bill", row.id));
  // Once, after both entries of a sale that also takes an old due.
  if (f.draft.customer && (f.on_udhaar > 0 || d.extra.prev_due_paise != 0))
    TV_CHECK(recount_customer(tx, kBillDues, f.draft.customer->id));
  // The result is kept for the read-back below, which passes it on for the loyalty figures.
  TV_TRY(const EarnResult earned, loyalty_on_bill_saved(tx, d.customer_id, row.id, d, f.on_udhaar, f.timestamp));
  // Part of the transaction too, so a failed save leaves the open cart in place.
  TV_CHECK(setting_delete(tx, setting_key::kOpenCart));
  // Read back inside the transaction: its pages are at hand and no statement
  // takes the read lock again.
  TV_TRY(auto saved, read_saved_bill(tx, row.id, &earned));
  if (!saved) return AppError::db("the saved bill could not be read back");
  // The last step that can fail; what follows only reshapes the answer in memory.
  TV_CHECK(tx.commit());
  return sale_answer(std::move(*saved), d, f);
}

// Ordering by id gives line order because insert_bill_lines hands out rising ids. A bill without
// lines gives an empty list, not an error.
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

// Deleted bills are returned as well, marked in `extra.deleted`; callers that want only live ones
// must filter.
Result<std::optional<SavedBill>> read_saved_bill(sqlite3* conn, int64_t bill_id, const EarnResult* just_earned) {
  TV_TRY(ThisDevice device, this_device(conn));
  // The reads below go by column position, so a new column belongs at the end. Column 13 finds the
  // credit note the bill points to, or one that points to the bill. Column 19 marks a back-dated
  // sale of this device: last updated more than 600000 ms (10 minutes) after its date, so 11
  // minutes counts and exactly 10 does not. A later change can move updated_at too, so a bill with
  // a version row other than `cloud_id` is left out.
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
  st.bind(1, bill_id).bind(2, device.install_id);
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
  // Column 14 is the paid amount less the credit note. For a total of 100000 with a 20000 note and
  // 50000 on udhaar, 50000 - 20000 gives the 30000 paid at the sale.
  x.paid_now_paise = b.payment_mode == "UDHAAR" ? st.col_int(14) : 0;
  x.prev_due_before_paise = st.col_int(15);
  x.prev_due_paid_paise = st.col_int(16);
  x.buyer_name = st.col_text(17);
  x.buyer_gstin = st.col_text(18);
  x.back_dated = st.col_int(19) != 0;
  x.made_by = st.col_text(20);
  x.deleted = st.col_int(21) != 0;
  // For such a return the credit comes from its total and replaces the stored column: a total of
  // -30000 shows as a credit of 30000.
  if (b.kind == "return" && b.payment_mode == "CREDIT_NOTE") b.credit_paise = -b.total_paise;

  TV_TRY(x.line_mrps, bill_mrps(conn, bill_id));
  TV_CHECK(bill_loyalty_info(conn, bill_id, customer_id, x, just_earned));
  // The query turned a missing cloud id into an empty text; it becomes "none" again here, so the
  // label gets only the row id and the device code.
  b.label = bill_label(b.cloud_id.empty() ? std::nullopt : std::optional<std::string_view>(b.cloud_id), bill_id,
                       device.code_view());
  if (customer_id) {
    TV_TRY(b.customer, customer_by_id(conn, *customer_id));
  }
  TV_TRY(b.lines, read_bill_lines(conn, bill_id));
  TV_TRY(b.salesman, salesman_name(conn, salesman_id));
  return std::optional<SavedBill>{std::move(b)};
}

Result<std::vector<SavedBill>> bills_since_db(sqlite3* conn, int64_t from_ms) {
  // Sorted by id, not by date, so when more than 500 bills match, those entered last are kept,
  // whatever date they carry.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id FROM bills WHERE timestamp >= ?1 AND is_deleted = 0 ORDER BY id DESC "
                                "LIMIT 500"));
  st.bind(1, from_ms);
  // The ids are collected first and each bill is read afterwards with its own queries. An error in
  // one bill fails the whole list.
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
    // A bill that is gone by the time it is read is skipped, so the list can be shorter than the
    // ids.
    if (bill) out.push_back(std::move(*bill));
  }
  return out;
}

}  // namespace tv
