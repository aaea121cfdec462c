// The billing commands: saving a sale, reading saved bills, the chain
// check, credit-note lookup, the held carts and the cart in progress; the
// GST invoice view and its buyer; the edits, deletion and versions of saved
// bills; returns; the bill history; season sales and offers.
#include "billing/commands.h"

#include <string>

#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/credit_notes.h"
#include "billing/edits.h"
#include "billing/history.h"
#include "billing/offers.h"
#include "billing/returns.h"
#include "billing/season_sales.h"
#include "billing/versions.h"
#include "command/bind.h"
#include "db/mod.h"
#include "db/snapshot.h"
#include "ipc/json.h"
#include "platform/clock.h"
#include "shop/gst_summary.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr std::string_view kHeldKey = "held_bills_json";
constexpr size_t kMaxHeldBytes = 2'000'000;
constexpr std::string_view kSettingsArea = "shop settings";
constexpr std::string_view kBillHistoryArea = "bill history";

// ---- saving and reading bills ----------------------------------------------

// The cashier's discount limit holds every discount he gave: the bill's and
// the lines' (a rate lowered included). The owner's limit is the whole bill.
Status check_rights_of_bill(sqlite3* conn, const Perms& perms, const BillDraft& d, const std::vector<BillLine>& sold) {
  int64_t given = 0;
  if (!is_owner(perms)) {
    TV_TRY(given, given_line_discounts(conn, d, sold, platform::now_ms()));
  }
  return check_bill_rights(perms, d, given);
}

Result<SavedBill> save_bill(Db& db, CounterSession& session, const BillDraft& draft) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_CHECK(check_rights_of_bill(conn, perms, draft, {}));
  // Who made the bill is written with it: a failure after the commit would
  // invite a second save of the same sale.
  return bill_insert(conn, draft, session_user_id_text(session));
}

Result<SavedBill> get_bill(Db& db, int64_t id) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(auto bill, read_saved_bill(conn, id));
  if (!bill) return AppError::not_found();
  return std::move(*bill);
}

Result<std::vector<SavedBill>> bills_since(Db& db, int64_t from_ms) {
  TV_TRY(DbLock conn, lock_db(db));
  return bills_since_db(conn, from_ms);
}

// The walk reads a snapshot; only a back-fill, which writes, takes the lock.
// A bill without a digest always breaks the walk, so a chain that holds has
// nothing to back-fill and one walk answers; only after a break are the
// bills from it on searched for one, and the chain walked again once filled.
Result<std::optional<int64_t>> verify_bills(Db& db) {
  struct FirstWalk {
    std::optional<int64_t> broken;
    bool to_fill = false;
  };
  TV_TRY(FirstWalk first, long_read([&]() -> Result<FirstWalk> {
    TV_TRY(Snapshot snap, read_snapshot(db));
    TV_CHECK(snap.pass_once());
    TV_TRY(std::optional<int64_t> broken, verify_bill_chain(snap));
    if (!broken) return FirstWalk{};
    TV_TRY(std::optional<int64_t> unfilled, first_bill_to_backfill(snap, *broken));
    return FirstWalk{broken, unfilled.has_value()};
  }));
  if (!first.to_fill) return first.broken;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(bool filled, backfill_bill_hashes(conn));
    (void)filled;
  }
  return long_read([&]() -> Result<std::optional<int64_t>> {
    TV_TRY(Snapshot snap, read_snapshot(db));
    TV_CHECK(snap.pass_once());
    return verify_bill_chain(snap);
  });
}

Result<std::optional<CreditNote>> find_credit_note(Db& db, const std::string& number) {
  TV_TRY(DbLock conn, lock_db(db));
  return credit_note_by_number(conn, number);
}

// The front end's cart text is kept as sent; it is checked before the lock,
// so a refused text never waits for the database.
Status keep_cart_text(Db& db, std::string_view key, const std::string& json, bool list, std::string_view refusal) {
  const AppError refused = AppError::invalid(std::string(refusal));
  if (json.size() > kMaxHeldBytes) return refused;
  auto parsed = ipc::parse_args(json);
  if (!parsed || !(list ? parsed->is_array() : parsed->is_object() || parsed->is_null())) return refused;
  TV_TRY(DbLock conn, lock_db(db));
  return setting_set(conn, key, json);
}

Status save_held(Db& db, const std::string& json) {
  return keep_cart_text(db, kHeldKey, json, true, "held bills could not be saved");
}

Result<std::string> load_held(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return setting_or(conn, kHeldKey, "[]");
}

Status save_open_cart(Db& db, const std::string& json) {
  return keep_cart_text(db, setting_key::kOpenCart, json, false, "the open bill could not be kept");
}

Result<std::string> load_open_cart(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return setting_or(conn, setting_key::kOpenCart, "null");
}

// ---- the GST invoice -------------------------------------------------------

// The GST part comes from the shop's GST views, the bill itself from
// billing's loader.
Result<GstInvoice> invoice_data(sqlite3* conn, int64_t bill_id) {
  TV_TRY(auto bill, read_saved_bill(conn, bill_id));
  if (!bill) return AppError::not_found();
  TV_TRY(GstInvoice inv, invoice_gst_view(conn, bill_id));
  inv.bill = std::move(*bill);
  return inv;
}

Result<GstInvoice> bill_invoice(Db& db, int64_t bill_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return invoice_data(conn, bill_id);
}

// Changing the buyer changes a saved bill, so it takes the right to change
// that bill; the change is audited and uploaded like any other bill change.
Result<GstInvoice> set_invoice_buyer(Db& db, CounterSession& session, int64_t bill_id, const std::string& name,
                                     const std::string& gstin) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_CHECK(check_invoice_buyer_right(conn, perms, session_user_id_text(session), bill_id));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(store_invoice_buyer(tx, bill_id, name, gstin));
  TV_CHECK(tx.commit());
  return invoice_data(conn, bill_id);
}

// ---- changes to saved bills ------------------------------------------------

Result<std::optional<std::string>> bill_edit_check(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  return bill_edit_reason(conn, id, perms, session_user_id_text(session));
}

Status set_bill_edit_lock(Db& db, CounterSession& session, int64_t minutes) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettingsArea));
  return store_bill_edit_lock(conn, minutes);
}

Result<SavedBill> update_bill(Db& db, CounterSession& session, int64_t id, const BillDraft& draft) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_TRY(std::vector<BillLine> sold, read_bill_lines(conn, id));
  TV_CHECK(check_rights_of_bill(conn, perms, draft, sold));
  const std::string tag = session_user_id_text(session);
  TV_TRY(std::string name, session_user_name(session, conn));
  return store_bill_edit(conn, id, draft, BillEditor{perms, tag, name});
}

Status delete_bill(Db& db, CounterSession& session, int64_t id, const std::optional<std::string>& reason) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  const std::string tag = session_user_id_text(session);
  TV_TRY(std::string name, session_user_name(session, conn));
  return soft_delete_bill(conn, id, BillEditor{perms, tag, name}, reason.value_or(""));
}

Result<std::vector<BillVersion>> bill_versions(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kBillHistoryArea, &Perms::reports));
  return list_bill_versions(conn, id);
}

// ---- returns ---------------------------------------------------------------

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

// ---- the bill history ------------------------------------------------------

// Open to every counter user: the bills screen is where a cashier reprints a
// bill and reaches the edits the rights allow; a bill's versions are the
// guarded part of its history.
// The page's period sums read every bill of the period: a snapshot's work.
Result<BillPage> list_bills(Db& db, const BillFilter& filter) {
  return long_read([&]() -> Result<BillPage> {
    TV_TRY(Snapshot conn, read_snapshot(db));
    return list_bills_page(conn, filter);
  });
}

Result<BillSummary> bill_summary(Db& db, const BillFilter& filter, int64_t prev_from, int64_t prev_to) {
  return long_read([&]() -> Result<BillSummary> {
    TV_TRY(Snapshot conn, read_snapshot(db));
    return bills_summary(conn, filter, prev_from, prev_to);
  });
}

// Who deleted what is part of the bills' history, as their versions are.
Result<std::vector<DeletedBill>> deleted_bills(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  return long_read([&]() -> Result<std::vector<DeletedBill>> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, kBillHistoryArea, &Perms::reports));
    return list_deleted_bills(conn, from_ms, to_ms);
  });
}

// ---- season sales ----------------------------------------------------------

Result<SaleRule> save_sale(Db& db, CounterSession& session, const SaleRule& sale) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettingsArea));
  return store_sale_rule(conn, sale);
}

Result<std::vector<SaleRule>> list_sales(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return list_sale_rules(conn);
}

Status delete_sale(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettingsArea));
  return delete_sale_rule(conn, id);
}

// ---- offers ----------------------------------------------------------------

Result<std::vector<Scheme>> list_schemes(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return list_schemes_db(conn);
}

Result<std::vector<Scheme>> running_schemes(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return running_schemes_db(conn, platform::now_ms());
}

Result<Scheme> save_scheme(Db& db, CounterSession& session, const Scheme& scheme) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettingsArea));
  return store_scheme(conn, scheme);
}

Status delete_scheme(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettingsArea));
  return delete_scheme_db(conn, id);
}

}  // namespace

void register_billing_commands(CommandTable& t) {
  t.define("save_bill", bound(save_bill, "draft"));
  t.define("get_bill", bound(get_bill, "id"));
  t.define("bills_since", bound(bills_since, "fromMs"));
  t.define("verify_bills", bound(verify_bills));
  t.define("find_credit_note", bound(find_credit_note, "number"));
  t.define("save_held", bound(save_held, "json"));
  t.define("load_held", bound(load_held));
  t.define("save_open_cart", bound(save_open_cart, "json"));
  t.define("load_open_cart", bound(load_open_cart));
}

void register_invoice_commands(CommandTable& t) {
  t.define("bill_invoice", bound(bill_invoice, "billId"));
  t.define("set_invoice_buyer", bound(set_invoice_buyer, "billId", "name", "gstin"));
}

void register_bill_edit_commands(CommandTable& t) {
  t.define("bill_edit_check", bound(bill_edit_check, "id"));
  t.define("set_bill_edit_lock", bound(set_bill_edit_lock, ranged("minutes", ipc::kCount)));
  t.define("update_bill", bound(update_bill, "id", "draft"));
  t.define("delete_bill", bound(delete_bill, "id", "reason"));
  t.define("bill_versions", bound(bill_versions, "id"));
}

void register_return_commands(CommandTable& t) {
  t.define("save_return", bound(save_return, "input"));
  t.define("return_source", bound(return_source, "billId"));
  t.define("find_return_bill", bound(find_return_bill, "label"));
}

void register_history_commands(CommandTable& t) {
  t.define("list_bills", bound(list_bills, "filter"));
  t.define("bill_summary", bound(bill_summary, "filter", "prevFrom", "prevTo"));
  t.define("deleted_bills", bound(deleted_bills, "fromMs", "toMs"));
}

void register_sale_rule_commands(CommandTable& t) {
  t.define("list_sales", bound(list_sales));
  t.define("save_sale", bound(save_sale, "sale"));
  t.define("delete_sale", bound(delete_sale, "id"));
}

void register_offer_commands(CommandTable& t) {
  t.define("list_schemes", bound(list_schemes));
  t.define("running_schemes", bound(running_schemes));
  t.define("save_scheme", bound(save_scheme, "scheme"));
  t.define("delete_scheme", bound(delete_scheme, "id"));
}

}  // namespace tv
