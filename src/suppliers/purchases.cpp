/*
 * Stores purchase bills and returns with their lines, and carries their effects on to stock, item
 * prices, supplier payments and the audit rows. Saving, editing and deleting check first and then
 * write in one transaction, so a bill and its effects are committed together. The bill's totals
 * and the line rows come from the same line arithmetic. A purchase adds to stock and a return
 * takes from it; only a purchase touches item prices or gets a due date. An edit or a delete takes
 * old quantities back only where `stock_applied` is set on the bill.
 */
#include "suppliers/purchases.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/text.h"
#include "catalog/products.h"
#include "catalog/stock.h"
#include "db/audit.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "suppliers/ledger.h"

namespace tv {

namespace {

std::string trimmed(std::string_view s) { return std::string(trim_white_space(s)); }

// Each line is rounded to whole paise on its own, before anything is added up: a quantity of 3 at
// 1000 gives 3000.
int64_t line_base(const PurchaseLineIn& l) { return round_paise(static_cast<double>(l.rate_paise) * l.qty); }
// Tax is taken on the rounded base, so a line's stored total matches its share of the bill's
// totals: 3000 at 18 percent gives 540, a line total of 3540.
int64_t line_tax(int64_t base, double tax_pct) { return round_paise(static_cast<double>(base) * tax_pct / 100); }

// One bad line, or no lines, refuses the whole form. A zero rate passes, and so does tax from 0 up
// to and including 40. A NaN quantity or tax is refused, because its comparisons come out false.
Status check_form_values(const PurchaseForm& f) {
  bool lines_ok = !f.lines.empty();
  for (const auto& l : f.lines)
    lines_ok = lines_ok && l.qty > 0 && l.rate_paise >= 0 && !trim_white_space(l.item_name).empty() &&
               l.tax_pct >= 0 && l.tax_pct <= 40;
  if (!lines_ok) return AppError::invalid("check the items: name, quantity and rate");
  if (f.discount_paise < 0 || f.other_charges_paise < 0)
    return AppError::invalid("discount and charges can't be negative");
  return {};
}

// A line without an item id is stored as well, with its name and unit as typed. The line total is
// worked out here and is not taken from the form.
Status insert_line(Tx& tx, int64_t purchase_id, const PurchaseLineIn& l) {
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO purchase_lines (purchase_id, item_id, item_name, unit, qty, rate_paise, "
                                "tax_pct, line_total_paise, selling_price_paise) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  const int64_t base = line_base(l);
  st.bind(1, purchase_id).bind(2, l.item_id).bind(3, trimmed(l.item_name)).bind(4, trimmed(l.unit));
  st.bind(5, l.qty).bind(6, l.rate_paise).bind(7, l.tax_pct).bind(8, base + line_tax(base, l.tax_pct));
  return st.bind(9, l.selling_price_paise).exec();
}

// A purchase sets the item's prices unless another live purchase of the item
// is dated later, so a back-dated bill never overwrites newer prices.
Status set_item_prices(Tx& tx, int64_t purchase_id, int64_t bill_date, const PurchaseLineIn& l) {
  // Only a strictly later date counts, so of two bills with the same date the one saved last sets
  // the prices. If a live bill of 10 March has the item, saving one of 5 March leaves both prices
  // alone.
  TV_TRY(Stmt later, Stmt::prepare(tx,
                                   "SELECT EXISTS (SELECT 1 FROM purchase_lines pl JOIN purchases p ON p.id = "
                                   "pl.purchase_id WHERE pl.item_id = ?1 AND p.id <> ?2 AND p.is_deleted = 0 AND "
                                   "p.type = 'PURCHASE' AND p.bill_date > ?3)"));
  // The item id must be set: it is read without a check here, and both callers skip lines that
  // have none.
  later.bind(1, *l.item_id).bind(2, purchase_id).bind(3, bill_date);
  TV_TRY(bool row, later.step());
  if (row && later.col_int(0) == 1) return {};
  TV_TRY(Stmt cost, Stmt::prepare(tx, "UPDATE items SET purchase_price_paise = ?1 WHERE id = ?2"));
  TV_CHECK(cost.bind(1, l.rate_paise).bind(2, *l.item_id).exec());
  // A selling price below 1 means none was given and keeps the item's present one. The purchase
  // price above has no such exception: a rate of 0 is written.
  if (l.selling_price_paise >= 1) {
    TV_TRY(Stmt price, Stmt::prepare(tx, "UPDATE items SET price_paise = ?1 WHERE id = ?2"));
    TV_CHECK(price.bind(1, l.selling_price_paise).bind(2, *l.item_id).exec());
  }
  // A price set by a purchase is an edit like the product form's, so a later
  // one here is not lost to an earlier edit on another device; the stock move
  // queues the item.
  return stamp_item_edit(tx, *l.item_id);
}

// What the edit and the delete read of the bill before they start.
struct StoredBill {
  std::string type;
  // Set by a save or an edit and cleared by a delete. When it is false, the old lines must not be
  // taken back out of stock.
  bool stock_applied = false;
  bool deleted = false;
  int64_t supplier_id = 0;
  std::string bill_number;
};
// Finds deleted bills too and leaves the decision to the caller: an edit refuses them, a delete
// answers success without writing.
Result<StoredBill> read_stored_bill(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT type, stock_applied, is_deleted, supplier_id, bill_number FROM purchases "
                                "WHERE id = ?1"));
  st.bind(1, id);
  TV_TRY(bool found, st.step());
  if (!found) return AppError::not_found();
  return StoredBill{.type = st.col_text(0),
                    .stock_applied = st.col_int(1) == 1,
                    .deleted = st.col_int(2) == 1,
                    .supplier_id = st.col_int(3),
                    .bill_number = st.col_text(4)};
}

// Takes the caller's open transaction, so the audit row is committed with the change it describes;
// call it before the commit.
Status write_audit(Tx& tx, std::string_view action, int64_t id, const nlohmann::json& detail) {
  const std::string text = detail.dump();
  return audit_write(tx, AuditRow{.action = action, .entity = "purchase", .entity_id = id, .detail_json = text});
}

}  // namespace

PurchaseTotals purchase_totals(const std::vector<PurchaseLineIn>& lines, int64_t discount_paise,
                               int64_t other_charges_paise) {
  PurchaseTotals t;
  for (const auto& l : lines) {
    const int64_t base = line_base(l);
    t.subtotal += base;
    t.tax += line_tax(base, l.tax_pct);
  }
  // Charges are added untaxed and the discount comes off after tax: subtotal 3000, tax 540,
  // charges 50 and discount 100 give 3490. A discount larger than the rest gives 0, not a negative
  // bill.
  t.total = std::max<int64_t>(0, t.subtotal + t.tax + other_charges_paise - discount_paise);
  return t;
}

// Answers 0, no due date, for a return, a missing bill date or a supplier without credit days.
// `offset_s` is the local time's lead over UTC in seconds.
int64_t purchase_due_date(std::string_view kind, int64_t bill_date, int64_t credit_days, int64_t offset_s) {
  if (kind != "PURCHASE" || bill_date < 1 || credit_days < 1) return 0;
  const int64_t off = offset_s * 1000;
  const int64_t local = bill_date + off;
  const int64_t day = floor_div(local, kDayMs);
  // The last millisecond of the local day that is `credit_days` after the bill's, turned back to
  // UTC. With bill date 100000000, offset 19800 and 1 credit day, `local` is 119800000, `day` is 1
  // and the result is 239399999, one millisecond before local day 3 begins.
  return (day + credit_days) * kDayMs - off + kDayMs - 1;
}

// All checks come before the transaction opens, so a refused bill writes nothing. Answers the new
// bill's id.
Result<int64_t> save_purchase_bill(sqlite3* conn, const PurchaseForm& f, int64_t offset_s) {
  TV_TRY(Supplier supplier, load_supplier(conn, f.supplier_id));
  if (f.kind != "PURCHASE" && f.kind != "RETURN") return AppError::invalid("unknown purchase type");
  TV_CHECK(check_form_values(f));
  const PurchaseTotals totals = purchase_totals(f.lines, f.discount_paise, f.other_charges_paise);
  const int64_t now = platform::now_ms();
  const int64_t bill_date = f.bill_date < 1 ? now : f.bill_date;
  const bool purchase = f.kind == "PURCHASE";
  const std::string bill_number = trimmed(f.bill_number);

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO purchases (supplier_id, type, bill_number, bill_date, due_date, "
                                "subtotal_paise, tax_paise, discount_paise, other_charges_paise, total_paise, "
                                "stock_applied, note, created_at, updated_at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1, ?11, ?12, ?12)"));
  st.bind(1, f.supplier_id).bind(2, f.kind).bind(3, bill_number).bind(4, bill_date);
  // Uses the `bill_date` settled above, not the form's, which may be below 1 and would give no due
  // date.
  st.bind(5, purchase_due_date(f.kind, bill_date, supplier.credit_days, offset_s));
  st.bind(6, totals.subtotal).bind(7, totals.tax).bind(8, f.discount_paise).bind(9, f.other_charges_paise);
  TV_CHECK(st.bind(10, totals.total).bind(11, trimmed(f.note)).bind(12, now).exec());
  // Must be read before the lines go in: each line inserted below changes the connection's last
  // row id.
  const int64_t id = sqlite3_last_insert_rowid(tx);

  const std::string note = supplier.name + " " + bill_number;
  for (const auto& l : f.lines) {
    TV_CHECK(insert_line(tx, id, l));
    // A line typed without picking an item is kept on the bill but has no stock or price to
    // change.
    if (!l.item_id) continue;
    // One stock move per line: a quantity of 5 is +5 on a purchase and -5 on a return.
    TV_CHECK(apply_purchase_stock(tx, PurchaseStock{.item_id = *l.item_id,
                                                    .change = purchase ? l.qty : -l.qty,
                                                    .purchase_id = id,
                                                    .reason = purchase ? "PURCHASE" : "PURCHASE_RETURN",
                                                    .note = note,
                                                    .now_ms = now}));
    // When two lines name the same item, the later line's prices stand.
    if (purchase) TV_CHECK(set_item_prices(tx, id, bill_date, l));
  }
  TV_CHECK(write_audit(tx, "purchase.save", id,
                       nlohmann::json{{"kind", f.kind}, {"supplier", supplier.name}, {"total", totals.total}}));
  TV_CHECK(tx.commit());
  return id;
}

// Rewrites the bill and its lines in place, and moves stock only by the difference between the old
// and the new lines.
Status edit_purchase_bill(sqlite3* conn, int64_t id, const PurchaseForm& f, int64_t offset_s) {
  TV_TRY(StoredBill stored, read_stored_bill(conn, id));
  const bool applied = stored.stock_applied;
  const int64_t old_supplier = stored.supplier_id;
  if (stored.deleted) return AppError::invalid("this bill is deleted");
  // Because the kind can't change, one `sign` holds for both the old and the new lines.
  if (f.kind != stored.type) return AppError::invalid("a purchase can't become a return");
  TV_CHECK(check_form_values(f));
  TV_TRY(Supplier supplier, load_supplier(conn, f.supplier_id));
  const PurchaseTotals totals = purchase_totals(f.lines, f.discount_paise, f.other_charges_paise);
  const int64_t now = platform::now_ms();
  // A date below 1 means now on an edit too; the stored date is not kept, so the form has to carry
  // it.
  const int64_t bill_date = f.bill_date < 1 ? now : f.bill_date;
  const bool purchase = f.kind == "PURCHASE";
  const double sign = purchase ? 1 : -1;
  const std::string bill_number = trimmed(f.bill_number);

  TV_TRY(Tx tx, Tx::begin(conn));
  // Net stock change per item, old lines out and new lines in. On a purchase, going from 5 to 8
  // gives -5 + 8 = 3, and an item dropped from the bill with 4 gives -4; on a return the signs
  // turn round, so 5 to 8 gives -3.
  std::map<int64_t, double> diff;
  {
    // The old quantities have to be read before the DELETE below removes them.
    TV_TRY(Stmt old, Stmt::prepare(tx, "SELECT item_id, qty FROM purchase_lines WHERE purchase_id = ?1"));
    old.bind(1, id);
    for (;;) {
      TV_TRY(bool row, old.step());
      if (!row) break;
      // Where the bill's stock was not applied, nothing is taken back and the new lines count in
      // full, which fits the `stock_applied = 1` written next.
      if (auto item = old.col_int_opt(0); item && applied) diff[*item] -= old.col_double(1) * sign;
    }
  }
  TV_TRY(Stmt up, Stmt::prepare(tx,
                                "UPDATE purchases SET supplier_id = ?1, bill_number = ?2, bill_date = ?3, "
                                "due_date = ?4, subtotal_paise = ?5, tax_paise = ?6, discount_paise = ?7, "
                                "other_charges_paise = ?8, total_paise = ?9, stock_applied = 1, note = ?10, "
                                "updated_at = ?11, is_synced = 0 WHERE id = ?12"));
  up.bind(1, f.supplier_id).bind(2, bill_number).bind(3, bill_date);
  up.bind(4, purchase_due_date(f.kind, bill_date, supplier.credit_days, offset_s));
  up.bind(5, totals.subtotal).bind(6, totals.tax).bind(7, f.discount_paise).bind(8, f.other_charges_paise);
  TV_CHECK(up.bind(9, totals.total).bind(10, trimmed(f.note)).bind(11, now).bind(12, id).exec());
  if (old_supplier != f.supplier_id) {
    // The payments made against the bill follow it, so both ledgers stay right.
    TV_TRY(Stmt pay, Stmt::prepare(tx,
                                   "UPDATE supplier_payments SET supplier_id = ?1, is_synced = 0, updated_at = ?2 "
                                   "WHERE purchase_id = ?3 AND supplier_id = ?4 AND is_deleted = 0"));
    // Matching the old supplier as well limits the move to live payments that were booked under
    // it; deleted payments stay as they are.
    TV_CHECK(pay.bind(1, f.supplier_id).bind(2, now).bind(3, id).bind(4, old_supplier).exec());
  }
  // Lines are replaced, not matched up one by one, so they get new rows in the form's order.
  TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM purchase_lines WHERE purchase_id = ?1"));
  TV_CHECK(del.bind(1, id).exec());
  for (const auto& l : f.lines) {
    TV_CHECK(insert_line(tx, id, l));
    if (!l.item_id) continue;
    diff[*l.item_id] += l.qty * sign;
    if (purchase) TV_CHECK(set_item_prices(tx, id, bill_date, l));
  }
  const std::string note = supplier.name + " " + bill_number;
  // Runs after all lines are summed, so an item on several lines gets one move. An item whose
  // quantity didn't change is still passed on, with a change of 0.
  for (const auto& [item, change] : diff)
    TV_CHECK(apply_purchase_stock(tx, PurchaseStock{.item_id = item,
                                                    .change = change,
                                                    .purchase_id = id,
                                                    .reason = purchase ? "PURCHASE_EDIT" : "PURCHASE_RETURN",
                                                    .note = note,
                                                    .now_ms = now}));
  TV_CHECK(write_audit(tx, "purchase.edit", id, nlohmann::json{{"total", totals.total}}));
  return tx.commit();
}

// Marks the bill and its live payments deleted and keeps the line rows. Item prices set by the
// bill are not put back. Deleting it again succeeds without a second stock move or audit row.
Status delete_purchase_bill(sqlite3* conn, int64_t id, bool reverse_stock) {
  TV_TRY(StoredBill stored, read_stored_bill(conn, id));
  if (stored.deleted) return {};
  const double sign = stored.type == "PURCHASE" ? 1 : -1;
  const bool applied = stored.stock_applied;
  const std::string& bill_number = stored.bill_number;
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  // Both are needed: the caller wants the stock back, and the bill's quantities were applied in
  // the first place.
  if (reverse_stock && applied) {
    TV_TRY(Stmt lines, Stmt::prepare(tx, "SELECT item_id, qty FROM purchase_lines WHERE purchase_id = ?1"));
    lines.bind(1, id);
    for (;;) {
      TV_TRY(bool row, lines.step());
      if (!row) break;
      auto item = lines.col_int_opt(0);
      if (!item) continue;
      // The opposite of what the save did: a purchase of 5 gives -5, a return of 5 gives +5. An
      // item on two lines gets two moves here.
      TV_CHECK(apply_purchase_stock(tx, PurchaseStock{.item_id = *item,
                                                      .change = -lines.col_double(1) * sign,
                                                      .purchase_id = id,
                                                      .reason = "PURCHASE_DELETE",
                                                      .note = bill_number,
                                                      .now_ms = now}));
    }
  }
  TV_TRY(Stmt up, Stmt::prepare(tx,
                                "UPDATE purchases SET is_deleted = 1, stock_applied = 0, is_synced = 0, "
                                "updated_at = ?1 WHERE id = ?2"));
  TV_CHECK(up.bind(1, now).bind(2, id).exec());
  // Payments made on account carry no purchase id, so they are not matched and still count for the
  // supplier.
  TV_TRY(Stmt pay, Stmt::prepare(tx,
                                 "UPDATE supplier_payments SET is_deleted = 1, is_synced = 0, updated_at = ?1 "
                                 "WHERE purchase_id = ?2 AND is_deleted = 0"));
  TV_CHECK(pay.bind(1, now).bind(2, id).exec());
  TV_CHECK(write_audit(tx, "purchase.delete", id, nlohmann::json{{"stock_back", reverse_stock}}));
  return tx.commit();
}

// Reads the lines only and doesn't look at the bill: a deleted bill still gives its lines, and an
// unknown id gives an empty list, not NotFound.
Result<std::vector<PurchaseLineRow>> purchase_line_rows(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT item_name, unit, qty, rate_paise, tax_pct, line_total_paise FROM "
                                "purchase_lines WHERE purchase_id = ?1 ORDER BY id"));
  st.bind(1, id);
  std::vector<PurchaseLineRow> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.push_back({.item_name = st.col_text(0),
                   .unit = st.col_text(1),
                   .qty = st.col_double(2),
                   .rate_paise = st.col_int(3),
                   .tax_pct = st.col_double(4),
                   .line_total_paise = st.col_int(5)});
  }
  return out;
}

// Gives a live bill back in the shape of the form, so it can be changed and handed to
// `edit_purchase_bill`. Totals and due date are left out because the edit works them out again.
Result<PurchaseDetail> read_purchase_detail(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT supplier_id, type, bill_number, bill_date, discount_paise, "
                                "other_charges_paise, note, attachment_path FROM purchases "
                                "WHERE id = ?1 AND is_deleted = 0"));
  st.bind(1, id);
  TV_TRY(bool found, st.step());
  if (!found) return AppError::not_found();
  // `has_photo` says only that a path is recorded; the file itself may be gone, and
  // `read_purchase_photo` then answers an empty string.
  PurchaseDetail d{.form = {.supplier_id = st.col_int(0),
                            .kind = st.col_text(1),
                            .bill_number = st.col_text(2),
                            .bill_date = st.col_int(3),
                            .discount_paise = st.col_int(4),
                            .other_charges_paise = st.col_int(5),
                            .note = st.col_text(6)},
                   .has_photo = !st.col_text(7).empty()};
  TV_TRY(Stmt lines, Stmt::prepare(conn,
                                   "SELECT item_id, item_name, unit, qty, rate_paise, tax_pct, selling_price_paise "
                                   "FROM purchase_lines WHERE purchase_id = ?1 ORDER BY id"));
  lines.bind(1, id);
  for (;;) {
    TV_TRY(bool row, lines.step());
    if (!row) break;
    d.form.lines.push_back({.item_id = lines.col_int_opt(0),
                            .item_name = lines.col_text(1),
                            .unit = lines.col_text(2),
                            .qty = lines.col_double(3),
                            .rate_paise = lines.col_int(4),
                            .tax_pct = lines.col_double(5),
                            .selling_price_paise = lines.col_int(6)});
  }
  return d;
}

}  // namespace tv
