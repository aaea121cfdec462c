/*
 * Takes goods back from a sale by writing a second bill of kind "return", with negative amounts,
 * that points at the sale. return_source_lines reads the sale and what earlier returns took;
 * plan_return checks the request against it and settles each line's refund before anything is
 * written; store_return then writes the bill and all that follows from it in one transaction. What
 * can still come back is summed from the undeleted returns at each read, not kept as a counter.
 * Quantities and refunds are positive in the plan and change sign when stored, while the lines'
 * GST detail is negative from the start.
 */
#include "billing/returns.h"
#include "platform/clock.h"

#include <charconv>
#include <unordered_map>
#include <vector>

#include "base/ids.h"
#include "base/text.h"
#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/credit_notes.h"
#include "billing/draft_check.h"
#include "billing/dues.h"
#include "catalog/stock.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "ipc/writer.h"
#include "khata/customers.h"
#include "loyalty/bill_hooks.h"

namespace tv {

namespace {

// A quantity asked above what remains by no more than this still passes:
// loose goods are weighed to three decimals.
constexpr double kQtySlack = 0.0005;

// Matched exactly, capitals included, because the mode is stored on the return bill as it was
// given.
bool is_refund_mode(std::string_view m) {
  return m == "CASH" || m == "CARD" || m == "UPI" || m == "UDHAAR" || m == "CREDIT_NOTE";
}

// An empty text is no number, and a sign is refused here because from_chars would accept a minus.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits as a signed 64-bit number; -1 when it overflows.
int64_t local_id_of(std::string_view digits) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return -1;
  return v;
}

// The view points into the caller's string, which has to outlive it. An empty text counts as
// absent.
std::optional<std::string_view> opt_view(const std::optional<std::string>& s) {
  if (!s || s->empty()) return std::nullopt;
  return std::optional<std::string_view>(*s);
}

// A sold line kept for the return, with its refund share.
struct Kept {
  // Points into `sale.lines` of the same ReturnPlan, so that vector must not grow or be replaced
  // once lines are kept. Moving the plan keeps the vector's storage and the pointer good; a copied
  // plan would still point at the lines of the old one.
  const ReturnSourceLine* line = nullptr;
  double qty = 0;
  // The refund for this line in paise, after its part of any bill-level discount.
  int64_t share = 0;
  // The return line's GST detail, negative: the sold line's taxable amount
  // for the quantity, and the rest of the refund share as its tax, so the
  // two add up to the line; both 0 when the sold line carries none.
  int64_t taxable_paise = 0;
  int64_t tax_paise = 0;
  bool has_gst = false;
};

// Everything the return reads and derives before its transaction.
struct ReturnPlan {
  ReturnSource sale;
  std::vector<Kept> kept;
  int64_t refund = 0;
  // Positive like `refund`; return_row negates both.
  int64_t tax_share = 0;
  // One time for the bill, its stock moves, the udhaar entry and the credit note.
  int64_t now = 0;
  ThisDevice device;
};

// Each kept line's GST detail, once its share is final.
Status plan_line_gst(sqlite3* conn, ReturnPlan& p) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT taxable_paise, tax_paise, qty FROM bill_items WHERE id = ?1"));
  for (Kept& k : p.kept) {
    TV_CHECK(st.reset());
    TV_TRY(bool row, st.bind(1, k.line->item_id).step());
    // A sold line that is not found keeps the zeros and `has_gst` false, as does one stored
    // without GST figures.
    if (!row) continue;
    const int64_t taxable = st.col_int(0), tax = st.col_int(1);
    const double sold_qty = st.col_double(2);
    k.has_gst = (taxable != 0 || tax != 0) && sold_qty > 0;
    if (!k.has_gst) continue;
    if (tax == 0) {  // no GST on the line: all of it is taxable
      k.taxable_paise = -k.share;
      continue;
    }
    // The tax is what is left of the share, not a rounding of its own, so the two add up exactly.
    // Sold 2 with taxable 10000 and tax 1800, 1 coming back with a share of 5900: taxable is
    // -10000 * 1 / 2 = -5000 and tax is -5900 + 5000 = -900.
    k.taxable_paise = round_paise(static_cast<double>(-taxable) * k.qty / sold_qty);
    k.tax_paise = -k.share - k.taxable_paise;
  }
  return {};
}

// Only reads, so a refused request leaves the database as it was. The order matters: the shares
// come first, then the cap on the refund, then the GST split that builds on the final shares.
Result<ReturnPlan> plan_return(sqlite3* conn, const ReturnInput& in) {
  if (!is_refund_mode(in.mode)) return AppError::invalid("unknown refund mode");
  ReturnPlan p;
  TV_TRY(p.sale, return_source_lines(conn, in.bill_id));

  // One line named twice in one return counts once against what remains.
  std::unordered_map<int64_t, double> asked;
  for (const auto& e : in.lines) {
    // Written as a negated test so that a NaN quantity is skipped along with zero and negative
    // ones.
    if (!(e.qty > 0)) continue;
    const ReturnSourceLine* sold = nullptr;
    for (const auto& l : p.sale.lines)
      if (l.item_id == e.item_id) sold = &l;
    if (!sold) return AppError::invalid("that item is not on this bill");
    // `asked` starts at 0 for a line not seen yet. Sold 5, returned 2 earlier, and the same line
    // sent twice with 2 each: the first sees 3 remaining and passes, the second sees 1 and is
    // refused.
    const double remaining = sold->qty - sold->returned_qty - asked[sold->item_id];
    if (e.qty > remaining + kQtySlack)
      return AppError::invalid("only " + plain_decimal(remaining) + " of " + sold->name + " can still be returned");
    asked[sold->item_id] += e.qty;
    int64_t share = 0;
    // The line's total for the returned part, scaled by what the bill came to against its
    // subtotal. With subtotal 20000, total 18000 and a line of 4 for 10000, one piece gives 0.9 *
    // 0.25 * 10000 = 2250. A zero subtotal or sold quantity would divide by zero, so the share
    // stays 0.
    if (p.sale.subtotal_paise > 0 && sold->qty > 0)
      share = round_paise(static_cast<double>(p.sale.total_paise) / static_cast<double>(p.sale.subtotal_paise) *
                          ((e.qty / sold->qty) * static_cast<double>(sold->total_paise)));
    p.kept.push_back(Kept{.line = sold, .qty = e.qty, .share = share});
  }
  if (p.kept.empty()) return AppError::invalid("choose what is coming back");

  for (const auto& k : p.kept) p.refund += k.share;
  const int64_t left = p.sale.total_paise - p.sale.refunded_paise;
  // Rounded shares of several returns can add up to more than the sale. One line of 3 for 200
  // returned piece by piece gives 67, 67 and 67, but only 66 is left for the third. The last kept
  // line takes the cut, so the shares still add up to `refund`.
  if (p.refund > left) {
    p.kept.back().share -= p.refund - left;
    p.refund = left;
  }
  // store_return reads the customer's id without a further check in this mode, so a sale without
  // one has to stop here.
  if (in.mode == "UDHAAR" && !p.sale.customer) return AppError::invalid("this bill has no customer to adjust udhaar");

  TV_TRY(p.device, this_device(conn));
  p.now = platform::now_ms();
  // Runs after the cap above, because each line's tax is taken from its final share.
  TV_CHECK(plan_line_gst(conn, p));
  bool lines_carry_gst = false;
  int64_t lines_tax = 0;
  for (const Kept& k : p.kept) {
    lines_carry_gst = lines_carry_gst || k.has_gst;
    // The lines' tax is negative, so subtracting it builds a positive sum.
    lines_tax -= k.tax_paise;
  }
  // The bill's tax is its lines' where they carry it: the GST by rate and
  // the GST collected then read the same figure.
  if (lines_carry_gst) {
    p.tax_share = lines_tax;
    return p;
  }
  // No line carries GST: the bill's tax is split by the refunded part of its total. A refund of
  // 2250 on a total of 18000 with tax 1800 gives 225.
  TV_TRY(Stmt tax, Stmt::prepare(conn, "SELECT tax_paise FROM bills WHERE id = ?1"));
  tax.bind(1, in.bill_id);
  TV_TRY(bool row, tax.step());
  const int64_t sale_tax = row ? tax.col_int(0) : 0;
  if (p.sale.total_paise > 0)
    p.tax_share = round_paise(static_cast<double>(p.refund) * static_cast<double>(sale_tax) /
                              static_cast<double>(p.sale.total_paise));
  return p;
}

// The return lines as stored and hashed.
std::vector<BillLine> return_lines(const ReturnPlan& p) {
  std::vector<BillLine> lines;
  // Keeps the order of `kept`, since insert_return_lines pairs the two vectors by index.
  for (const auto& k : p.kept) {
    const ReturnSourceLine& sold = *k.line;
    // The unit price is worked back from the share, so it already holds the bill discount and the
    // line's own discount is 0. The total is the exact figure: a share of 200 for 3 pieces stores
    // a price of 67 but a total of -200. plan_return keeps only quantities above zero, so the
    // division holds.
    lines.push_back(BillLine{.product_id = sold.product_id,
                             .name = sold.name,
                             .variant = sold.variant,
                             .price_paise = round_paise(static_cast<double>(k.share) / k.qty),
                             .qty = -k.qty,
                             .discount = 0,
                             .discount_type = "FIXED",
                             .total_paise = -k.share});
  }
  return lines;
}

// Subtotal, total and amount paid are the same negative refund, as the discount is already inside
// the shares. The row's id is not set here; store_return reads it once insert_bill_row has run.
Result<StoredBillRow> return_row(Tx& tx, const ReturnInput& in, const ReturnPlan& p) {
  StoredBillRow r{.timestamp = p.now,
            .customer_id = p.sale.customer ? std::optional<int64_t>(p.sale.customer->id) : std::nullopt,
            .subtotal_paise = -p.refund,
            .tax_paise = -p.tax_share,
            .total_paise = -p.refund,
            .amount_paid_paise = -p.refund,
            .payment_mode = in.mode,
            .updated_at = p.now,
            .device_id = p.device.install_id,
            .kind = "return",
            .return_of = in.bill_id};
  TV_TRY(r.counter, setting_or(tx, setting_key::kCounter));
  return r;
}

// Each return line written once, its GST rate and HSN those of the sold
// line, with its stock back.
Status insert_return_lines(Tx& tx, int64_t bill_id, const ReturnPlan& p, const std::vector<BillLine>& lines) {
  // The id is fetched once and counted up in the loop. It has to be known before the insert
  // because the line's cloud id is built from it.
  TV_TRY(int64_t line_id, next_row_id(tx, "bill_items"));
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO bill_items (id, bill_id, cloud_id, product_id, item_name, variant, "
                                 "price_paise, qty, total_paise, returned_item_id, gst_rate, hsn, taxable_paise, "
                                 "tax_paise) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                 "(SELECT s.gst_rate FROM bill_items s WHERE s.id = ?10), "
                                 "(SELECT s.hsn FROM bill_items s WHERE s.id = ?10), ?11, ?12)"));
  for (size_t i = 0; i < p.kept.size(); ++i, ++line_id) {
    const Kept& k = p.kept[i];
    const BillLine& l = lines[i];
    TV_CHECK(ins.reset());
    // ?10 ties the line to the sold one: return_source_lines sums the quantities by this link, and
    // the two subqueries copy the GST rate and HSN through it. Without it the same goods could be
    // returned again.
    TV_CHECK(ins.bind(1, line_id)
                 .bind(2, bill_id)
                 .bind(3, bill_cloud_id("bill_item_", p.device.code_view(), line_id))
                 .bind(4, l.product_id)
                 .bind(5, l.name)
                 .bind(6, l.variant)
                 .bind(7, l.price_paise)
                 .bind(8, l.qty)
                 .bind(9, l.total_paise)
                 .bind(10, k.line->item_id)
                 .bind(11, k.taxable_paise)
                 .bind(12, k.tax_paise)
                 .exec());
    // The bill line's quantity is negative, but the stock change is positive: the goods come back
    // in.
    TV_CHECK(apply_bill_stock(tx, BillStock{.item_id = l.product_id,
                                            .change = k.qty,
                                            .bill_id = bill_id,
                                            .reason = "RETURN",
                                            .now_ms = p.now,
                                            .mark_unsynced = true}));
  }
  return {};
}

// The note is worth the whole refund and hangs on the return bill, whose label also gives its
// number, not on the original sale.
Result<CreditNote> insert_credit_note(Tx& tx, int64_t bill_id, const std::optional<std::string>& bill_cloud,
                                      const ReturnPlan& p) {
  CreditNote note{.number = "CN-" + bill_label(opt_view(bill_cloud), bill_id, p.device.code_view()),
                  .customer_id = p.sale.customer ? std::optional<int64_t>(p.sale.customer->id) : std::nullopt,
                  .amount_paise = p.refund,
                  .used_paise = 0,
                  .created_at = p.now};
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO credit_notes (number, customer_id, bill_id, amount_paise, created_at, "
                                "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5)"));
  st.bind(1, note.number).bind(3, bill_id).bind(4, note.amount_paise).bind(5, p.now);
  // A sale without a customer still gets a note; its customer column is then NULL.
  if (note.customer_id) st.bind(2, *note.customer_id);
  else st.bind_null(2);
  TV_CHECK(st.exec());
  // Read straight after the insert, before later statements can change the last rowid; the cloud
  // id and the upload entry both need it.
  note.id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(set_cloud_id(tx, "credit_notes", note.id, "cn_", p.device.code_view()));
  TV_CHECK(outbox_add(tx, "credit_note", note.id));
  return note;
}

}  // namespace

// Finds only an undeleted bill of kind "sale", so a return cannot itself be returned. The totals
// of returns are stored negative and the query flips their sum, which makes `refunded_paise`
// positive.
Result<ReturnSource> return_source_lines(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT COALESCE(cloud_id, ''), timestamp, customer_id, subtotal_paise, total_paise, "
                                "(SELECT COALESCE(-SUM(r.total_paise), 0) FROM bills r WHERE r.return_of = b.id AND "
                                "r.kind = 'return' AND r.is_deleted = 0) "
                                "FROM bills b WHERE id = ?1 AND is_deleted = 0 AND kind = 'sale'"));
  st.bind(1, bill_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  ReturnSource s{.bill_id = bill_id,
                 .timestamp = st.col_int(1),
                 .subtotal_paise = st.col_int(3),
                 .total_paise = st.col_int(4),
                 .refunded_paise = st.col_int(5)};
  const std::string cloud_id = st.col_text(0);
  const auto customer_id = st.col_int_opt(2);

  TV_TRY(ThisDevice device, this_device(conn));
  s.label = bill_label(cloud_id.empty() ? std::nullopt : std::optional<std::string_view>(cloud_id), bill_id,
                       device.code_view());

  // Returned quantities are stored negative and summed with the sign turned: a return line of -2
  // on a sold 5 reads as 2 returned. Lines of deleted returns are left out, so deleting a return
  // frees its quantity again.
  TV_TRY(Stmt lines, Stmt::prepare(conn,
                                   "SELECT i.id, i.product_id, i.item_name, i.variant, i.qty, i.total_paise, "
                                   "COALESCE((SELECT -SUM(r.qty) FROM bill_items r JOIN bills rb ON rb.id = r.bill_id "
                                   "WHERE r.returned_item_id = i.id AND rb.is_deleted = 0), 0) "
                                   "FROM bill_items i WHERE i.bill_id = ?1 ORDER BY i.id"));
  lines.bind(1, bill_id);
  for (;;) {
    TV_TRY(bool more, lines.step());
    if (!more) break;
    s.lines.push_back(ReturnSourceLine{.item_id = lines.col_int(0),
                                       .product_id = lines.col_int(1),
                                       .name = lines.col_text(2),
                                       .variant = lines.col_text(3),
                                       .qty = lines.col_double(4),
                                       .returned_qty = lines.col_double(6),
                                       .total_paise = lines.col_int(5)});
  }
  if (customer_id) {
    TV_TRY(s.customer, customer_by_id(conn, *customer_id));
  }
  return s;
}

// Turns a typed bill number into a local bill id. Text that cannot be a bill number gives an empty
// answer, the same as a number no sale has; only a failed read is an error.
Result<std::optional<int64_t>> find_sale_by_label(sqlite3* conn, std::string_view typed) {
  const std::string text = clean_typed_number(typed);
  std::string cloud_id;
  int64_t local_id = -1;
  // The first dash splits the text: "A-12" looks for cloud id "bill_A_12". A second dash would
  // land in the number and fail the digit test.
  if (const auto dash = text.find('-'); dash != std::string::npos) {
    const std::string prefix = text.substr(0, dash);
    const std::string number = text.substr(dash + 1);
    if (prefix.empty() || !all_digits(number)) return std::optional<int64_t>{};
    cloud_id = "bill_" + prefix + "_" + number;
    TV_TRY(ThisDevice device, this_device(conn));
    // A local id means something only on the device that gave it, so it is tried only when the
    // prefix is this device's code, whatever its capitals. Otherwise it stays -1.
    if (device.code && ascii_upper(*device.code) == ascii_upper(prefix)) local_id = local_id_of(number);
  } else {
    if (!all_digits(text)) return std::optional<int64_t>{};
    cloud_id = "bill_" + text;
    local_id = local_id_of(text);
  }
  // The local id counts only for a bill that has no cloud id yet. `cloud_id IS NULL` is 0 for a
  // cloud match, which therefore sorts ahead of a local one when both exist.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id FROM bills WHERE is_deleted = 0 AND kind = 'sale' AND "
                                "(cloud_id = ?1 OR (cloud_id IS NULL AND id = ?2)) "
                                "ORDER BY cloud_id IS NULL LIMIT 1"));
  st.bind(1, cloud_id).bind(2, local_id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<int64_t>{};
  return std::optional<int64_t>{st.col_int(0)};
}

// Plans first, then writes everything in one transaction, so a failure at any step before the
// commit leaves no bill without its stock, dues or note.
Result<ReturnResult> store_return(sqlite3* conn, const ReturnInput& in) {
  TV_TRY(ReturnPlan p, plan_return(conn, in));

  TV_TRY(Tx tx, Tx::begin(conn));
  const std::vector<BillLine> lines = return_lines(p);
  TV_TRY(StoredBillRow row, return_row(tx, in, p));
  // The bill goes in first because the lines, stock moves, udhaar entry, credit note and audit row
  // all refer to its id.
  TV_CHECK(insert_bill_row(tx, row, p.device.code_view(), lines));
  const int64_t bill_id = row.id;
  TV_CHECK(insert_return_lines(tx, bill_id, p, lines));

  std::optional<CreditNote> note;
  // An UDHAAR return is booked as a "GIVE" entry for the customer, linked to the return bill; a
  // refund of 0 books none. Cash, card and UPI need no further record than the bill's payment
  // mode.
  if (in.mode == "UDHAAR" && p.refund > 0) {
    TV_TRY(int64_t entry, add_udhaar_entry(tx, UdhaarEntry{.customer_id = p.sale.customer->id,
                                                           .amount_paise = p.refund,
                                                           .type = "GIVE",
                                                           .note = "Return",
                                                           .bill_id = bill_id,
                                                           .now = p.now,
                                                           .device_id = p.device.install_id,
                                                           .device_code = p.device.code_view()}));
    (void)entry;
  } else if (in.mode == "CREDIT_NOTE") {
    TV_TRY(note, insert_credit_note(tx, bill_id, row.cloud_id, p));
  }

  ipc::ojson detail{{"mode", in.mode}, {"of", in.bill_id}, {"refund", p.refund}};
  TV_CHECK(audit_write(tx, AuditRow{.action = "bill.return",
                                    .entity = "bill",
                                    .entity_id = bill_id,
                                    .detail_json = ipc::write_compact(detail),
                                    .device = true}));
  TV_CHECK(outbox_add(tx, "bill", bill_id));
  // Comes after the udhaar entry and the return bill are written, so the recount can see both.
  if (in.mode == "UDHAAR" && p.refund > 0) TV_CHECK(recount_customer(tx, kBillDues, p.sale.customer->id));
  // Depends on the sale having a customer, not on the refund mode: points are settled for a cash
  // refund too.
  if (p.sale.customer) {
    TV_TRY(int64_t points_back, loyalty_on_return(tx, p.sale.customer->id, bill_id, in.bill_id, p.refund));
    (void)points_back;
  }
  TV_CHECK(tx.commit());

  // Read back after the commit, so the caller gets the bill as it was stored.
  TV_TRY(auto bill, read_saved_bill(conn, bill_id));
  if (!bill) return AppError::not_found();
  return ReturnResult{.bill = std::move(*bill), .credit_note = std::move(note)};
}

}  // namespace tv
