#include "billing/returns.h"
#include "platform/clock.h"

#include <charconv>
#include <unordered_map>
#include <vector>

#include "command/bind.h"
#include "billing/commands.h"
#include "base/ids.h"
#include "base/text.h"
#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/credit_notes.h"
#include "billing/draft_check.h"
#include "billing/plain_decimal.h"
#include "catalog/stock.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "ipc/writer.h"
#include "khata/customers.h"
#include "loyalty/bill_hooks.h"
#include "users/users.h"

namespace tv {

namespace {

// A quantity asked above what remains by no more than this still passes:
// loose goods are weighed to three decimals.
constexpr double kQtySlack = 0.0005;

bool is_refund_mode(std::string_view m) {
  return m == "CASH" || m == "CARD" || m == "UPI" || m == "UDHAAR" || m == "CREDIT_NOTE";
}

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

std::optional<std::string_view> opt_view(const std::optional<std::string>& s) {
  if (!s || s->empty()) return std::nullopt;
  return std::optional<std::string_view>(*s);
}

// A sold line kept for the return, with its refund share.
struct Kept {
  const ReturnSourceLine* line = nullptr;
  double qty = 0;
  int64_t share = 0;
};

// Everything the return reads and derives before its transaction.
struct ReturnPlan {
  ReturnSource sale;
  std::vector<Kept> kept;
  int64_t refund = 0;
  int64_t tax_share = 0;
  int64_t now = 0;
  std::optional<std::string> device_code;
  std::string install_id;
};

Result<ReturnPlan> plan_return(sqlite3* conn, const ReturnInput& in) {
  if (!is_refund_mode(in.mode)) return AppError::invalid("unknown refund mode");
  ReturnPlan p;
  TV_TRY(p.sale, return_source_lines(conn, in.bill_id));

  // One line named twice in one return counts once against what remains.
  std::unordered_map<int64_t, double> asked;
  for (const auto& e : in.lines) {
    if (!(e.qty > 0)) continue;
    const ReturnSourceLine* sold = nullptr;
    for (const auto& l : p.sale.lines)
      if (l.item_id == e.item_id) sold = &l;
    if (!sold) return AppError::invalid("that item is not on this bill");
    const double remaining = sold->qty - sold->returned_qty - asked[sold->item_id];
    if (e.qty > remaining + kQtySlack)
      return AppError::invalid("only " + plain_decimal(remaining) + " of " + sold->name + " can still be returned");
    asked[sold->item_id] += e.qty;
    int64_t share = 0;
    if (p.sale.subtotal_paise > 0 && sold->qty > 0)
      share = round_paise(static_cast<double>(p.sale.total_paise) / static_cast<double>(p.sale.subtotal_paise) *
                          ((e.qty / sold->qty) * static_cast<double>(sold->total_paise)));
    p.kept.push_back(Kept{.line = sold, .qty = e.qty, .share = share});
  }
  if (p.kept.empty()) return AppError::invalid("choose what is coming back");

  for (const auto& k : p.kept) p.refund += k.share;
  const int64_t left = p.sale.total_paise - p.sale.refunded_paise;
  if (p.refund > left) {
    p.kept.back().share -= p.refund - left;
    p.refund = left;
  }
  if (in.mode == "UDHAAR" && !p.sale.customer) return AppError::invalid("this bill has no customer to adjust udhaar");

  TV_TRY(auto code, setting_get(conn, "device_code"));
  if (code && !code->empty()) p.device_code = std::move(code);
  TV_TRY(p.install_id, setting_or(conn, "install_id"));
  p.now = platform::now_ms();
  TV_TRY(Stmt tax, Stmt::prepare(conn, "SELECT tax_paise FROM bills WHERE id = ?1"));
  tax.bind(1, in.bill_id);
  TV_TRY(bool row, tax.step());
  const int64_t sale_tax = row ? tax.col_int(0) : 0;
  if (p.sale.total_paise > 0)
    p.tax_share = round_paise(static_cast<double>(p.refund) * static_cast<double>(sale_tax) /
                              static_cast<double>(p.sale.total_paise));
  return p;
}

Status set_cloud_id(Tx& tx, std::string_view table, int64_t id, const std::optional<std::string>& cloud_id) {
  if (!cloud_id) return {};
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE " + std::string(table) + " SET cloud_id = ?1 WHERE id = ?2"));
  return st.bind(1, *cloud_id).bind(2, id).exec();
}

Result<int64_t> insert_return_bill(Tx& tx, const ReturnInput& in, const ReturnPlan& p) {
  TV_TRY(std::string counter, setting_or(tx, "counter"));
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO bills (timestamp, customer_id, subtotal_paise, tax_paise, total_paise, "
                                "amount_paid_paise, payment_mode, status, counter, updated_at, device_id, kind, "
                                "return_of) VALUES (?1, ?2, ?3, ?4, ?3, ?3, ?5, 'completed', ?6, ?1, ?7, 'return', ?8)"));
  st.bind(1, p.now).bind(3, -p.refund).bind(4, -p.tax_share).bind(5, in.mode).bind(6, counter).bind(7, p.install_id)
      .bind(8, in.bill_id);
  if (p.sale.customer) st.bind(2, p.sale.customer->id);
  else st.bind_null(2);
  TV_CHECK(st.exec());
  return sqlite3_last_insert_rowid(tx);
}

// The return lines with their stock back; answers them as the chain hashes them.
Result<std::vector<BillLine>> insert_return_lines(Tx& tx, int64_t bill_id, const ReturnPlan& p) {
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO bill_items (bill_id, product_id, item_name, variant, price_paise, qty, "
                                 "total_paise, returned_item_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  TV_TRY(Stmt fill, Stmt::prepare(tx,
                                  "UPDATE bill_items SET cloud_id = ?1, "
                                  "gst_rate = (SELECT s.gst_rate FROM bill_items s WHERE s.id = ?3), "
                                  "hsn = (SELECT s.hsn FROM bill_items s WHERE s.id = ?3), "
                                  "taxable_paise = COALESCE((SELECT CAST(ROUND(-s.taxable_paise * ?4 / s.qty) AS "
                                  "INTEGER) FROM bill_items s WHERE s.id = ?3), 0), "
                                  "tax_paise = COALESCE((SELECT CAST(ROUND(-s.tax_paise * ?4 / s.qty) AS INTEGER) "
                                  "FROM bill_items s WHERE s.id = ?3), 0) WHERE id = ?2"));
  const auto code = opt_view(p.device_code);
  std::vector<BillLine> lines;
  for (const auto& k : p.kept) {
    const ReturnSourceLine& sold = *k.line;
    const int64_t price = round_paise(static_cast<double>(k.share) / k.qty);
    TV_CHECK(ins.reset());
    TV_CHECK(ins.bind(1, bill_id)
                 .bind(2, sold.product_id)
                 .bind(3, sold.name)
                 .bind(4, sold.variant)
                 .bind(5, price)
                 .bind(6, -k.qty)
                 .bind(7, -k.share)
                 .bind(8, sold.item_id)
                 .exec());
    const int64_t line_id = sqlite3_last_insert_rowid(tx);
    TV_CHECK(fill.reset());
    TV_CHECK(fill.bind(1, bill_cloud_id("bill_item_", code, line_id))
                 .bind(2, line_id)
                 .bind(3, sold.item_id)
                 .bind(4, k.qty)
                 .exec());
    TV_CHECK(apply_bill_stock(tx, BillStock{.item_id = sold.product_id,
                                            .change = k.qty,
                                            .bill_id = bill_id,
                                            .reason = "RETURN",
                                            .now_ms = p.now,
                                            .mark_unsynced = true}));
    lines.push_back(BillLine{.product_id = sold.product_id,
                             .name = sold.name,
                             .variant = sold.variant,
                             .price_paise = price,
                             .qty = -k.qty,
                             .discount = 0,
                             .discount_type = "FIXED",
                             .total_paise = -k.share});
  }
  return lines;
}

Result<CreditNote> insert_credit_note(Tx& tx, int64_t bill_id, const std::optional<std::string>& bill_cloud,
                                      const ReturnPlan& p) {
  CreditNote note{.number = "CN-" + bill_label(opt_view(bill_cloud), bill_id, opt_view(p.device_code)),
                  .customer_id = p.sale.customer ? std::optional<int64_t>(p.sale.customer->id) : std::nullopt,
                  .amount_paise = p.refund,
                  .used_paise = 0,
                  .created_at = p.now};
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO credit_notes (number, customer_id, bill_id, amount_paise, created_at, "
                                "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5)"));
  st.bind(1, note.number).bind(3, bill_id).bind(4, note.amount_paise).bind(5, p.now);
  if (note.customer_id) st.bind(2, *note.customer_id);
  else st.bind_null(2);
  TV_CHECK(st.exec());
  note.id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(set_cloud_id(tx, "credit_notes", note.id, bill_cloud_id("cn_", opt_view(p.device_code), note.id)));
  TV_CHECK(outbox_add(tx, "credit_note", note.id));
  return note;
}

Result<ReturnResult> save_return(Db& db, CounterSession& session, const ReturnInput& input) {
  TV_TRY(DbLock conn, lock_for(db, session, "returns", &Perms::returns));
  return store_return(conn, input);
}

Result<ReturnSource> return_source(Db& db, int64_t bill_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return return_source_lines(conn, bill_id);
}

Result<std::optional<ReturnSource>> find_return_bill(Db& db, const std::string& label) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(auto id, find_sale_by_label(conn, label));
  if (!id) return std::optional<ReturnSource>{};
  TV_TRY(ReturnSource s, return_source_lines(conn, *id));
  return std::optional<ReturnSource>{std::move(s)};
}

}  // namespace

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

  TV_TRY(auto code, setting_get(conn, "device_code"));
  s.label = bill_label(cloud_id.empty() ? std::nullopt : std::optional<std::string_view>(cloud_id), bill_id,
                       opt_view(code));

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

Result<std::optional<int64_t>> find_sale_by_label(sqlite3* conn, std::string_view typed) {
  const std::string text = clean_typed_number(typed);
  std::string cloud_id;
  int64_t local_id = -1;
  if (const auto dash = text.find('-'); dash != std::string::npos) {
    const std::string prefix = text.substr(0, dash);
    const std::string number = text.substr(dash + 1);
    if (prefix.empty() || !all_digits(number)) return std::optional<int64_t>{};
    cloud_id = "bill_" + prefix + "_" + number;
    TV_TRY(auto code, setting_get(conn, "device_code"));
    if (code && ascii_upper(*code) == ascii_upper(prefix)) local_id = local_id_of(number);
  } else {
    if (!all_digits(text)) return std::optional<int64_t>{};
    cloud_id = "bill_" + text;
    local_id = local_id_of(text);
  }
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id FROM bills WHERE is_deleted = 0 AND kind = 'sale' AND "
                                "(cloud_id = ?1 OR (cloud_id IS NULL AND id = ?2)) "
                                "ORDER BY cloud_id IS NULL LIMIT 1"));
  st.bind(1, cloud_id).bind(2, local_id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<int64_t>{};
  return std::optional<int64_t>{st.col_int(0)};
}

Result<ReturnResult> store_return(sqlite3* conn, const ReturnInput& in) {
  TV_TRY(ReturnPlan p, plan_return(conn, in));

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(int64_t bill_id, insert_return_bill(tx, in, p));
  const auto cloud_id = bill_cloud_id("bill_", opt_view(p.device_code), bill_id);
  TV_CHECK(set_cloud_id(tx, "bills", bill_id, cloud_id));
  TV_TRY(std::vector<BillLine> lines, insert_return_lines(tx, bill_id, p));

  std::optional<CreditNote> note;
  if (in.mode == "UDHAAR" && p.refund > 0) {
    TV_TRY(int64_t entry, add_udhaar_entry(tx, UdhaarEntry{.customer_id = p.sale.customer->id,
                                                           .amount_paise = p.refund,
                                                           .type = "GIVE",
                                                           .note = "Return",
                                                           .bill_id = bill_id,
                                                           .now = p.now,
                                                           .device_id = p.install_id,
                                                           .device_code = opt_view(p.device_code)}));
    (void)entry;
  } else if (in.mode == "CREDIT_NOTE") {
    TV_TRY(note, insert_credit_note(tx, bill_id, cloud_id, p));
  }

  TV_CHECK(chain_bill_hash(tx,
                           BillHashFields{.id = bill_id,
                                          .cloud_id = cloud_id.value_or(""),
                                          .timestamp = p.now,
                                          .customer_id = p.sale.customer ? std::optional<int64_t>(p.sale.customer->id)
                                                                         : std::nullopt,
                                          .total_paise = -p.refund,
                                          .discount_paise = 0,
                                          .payment_mode = in.mode},
                           lines));
  ipc::ojson detail{{"mode", in.mode}, {"of", in.bill_id}, {"refund", p.refund}};
  TV_CHECK(audit_write(tx, AuditRow{.action = "bill.return",
                                    .entity = "bill",
                                    .entity_id = bill_id,
                                    .detail_json = ipc::write_compact(detail),
                                    .device = true}));
  TV_CHECK(outbox_add(tx, "bill", bill_id));
  if (p.sale.customer) {
    TV_TRY(int64_t points_back, loyalty_on_return(tx, p.sale.customer->id, bill_id, in.bill_id, p.refund));
    (void)points_back;
  }
  TV_CHECK(tx.commit());

  TV_TRY(auto bill, read_saved_bill(conn, bill_id));
  if (!bill) return AppError::not_found();
  return ReturnResult{.bill = std::move(*bill), .credit_note = std::move(note)};
}

void register_return_commands(CommandTable& t) {
  t.define("save_return", bound(save_return, "input"));
  t.define("return_source", bound(return_source, "billId"));
  t.define("find_return_bill", bound(find_return_bill, "label"));
}

}  // namespace tv
