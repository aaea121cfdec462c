// The shop commands: the shop's profile, business kind and UPI id, the
// salesmen, the cash shifts and the GST views.
#include "shop/commands.h"

#include <string>
#include <vector>

#include "command/bind.h"
#include "db/mod.h"
#include "db/settings.h"
#include "shop/business.h"
#include "shop/gst_summary.h"
#include "shop/profile.h"
#include "shop/salesmen.h"
#include "shop/shifts.h"
#include "shop/upi.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

namespace {

// ---- the shop ---------------------------------------------------------------

Result<ShopProfile> shop_info(Db& db) {
  // The lock object lives to the end of the function, so the read that follows is covered by it.
  // The other commands here that take a lock rely on the same scope.
  TV_TRY(DbLock conn, lock_db(db));
  return read_shop_profile(conn);
}

// The profile is read back after the commit but under the same lock, so the answer shows what was
// stored, with no other locked writer in between.
Result<ShopProfile> update_shop(Db& db, CounterSession& session, const ShopForm& form) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(store_shop_form(tx, form));
  TV_CHECK(tx.commit());
  return read_shop_profile(conn);
}

// The logo goes to the store function on the locked connection; unlike the form, no transaction is
// opened at this level.
Status set_shop_logo(Db& db, CounterSession& session, const std::string& data_url) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  return store_shop_logo(conn, data_url);
}

Result<std::string> shop_logo(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(auto logo, setting_get(conn, setting_key::kShopLogo));
  // A shop without a stored logo gets "", so the page receives a string in either case.
  return logo.value_or("");
}

Status set_daily_target(Db& db, CounterSession& session, int64_t paise) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(store_daily_target(tx, paise));
  return tx.commit();
}

Status finish_setup(Db& db, CounterSession& session) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "setup"));
  // A single key is written, so no explicit transaction is needed, and repeating the call leaves
  // the same value.
  return setting_set(conn, setting_key::kSetupDone, "1");
}

// ---- the business kind ------------------------------------------------------

Status update_business_profile(DbLock& conn, std::string_view kind, const std::vector<std::string>& on,
                               const std::vector<std::string>& off) {
  // One transaction: a failed write leaves none of the keys changed.
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(store_business_profile(tx, kind, on, off));
  return tx.commit();
}

// Only the right and the lock are settled here; the kind and the lists are judged inside the
// transaction by store_business_profile, whose error text goes back to the caller.
Status set_business_profile(Db& db, CounterSession& session, const std::string& kind,
                            const std::vector<std::string>& modules_on, const std::vector<std::string>& modules_off) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  return update_business_profile(conn, kind, modules_on, modules_off);
}

// Picks a representative kind for a bare type: "retail" stores kirana and "fashion" stores
// clothes, both with empty module lists. The rule of the fixed kind still applies, so this
// succeeds only while no known kind is stored or when the stored one is that same kind.
Status set_business_type(Db& db, CounterSession& session, const std::string& type) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  if (type != "retail" && type != "fashion") return AppError::invalid("unknown business type");
  return update_business_profile(conn, type == "retail" ? "kirana" : "clothes", {}, {});
}

// ---- UPI --------------------------------------------------------------------

Status set_upi_id(Db& db, CounterSession& session, const std::string& upi_id) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(store_upi_id(tx, upi_id));
  return tx.commit();
}

// The shop name is read under the same lock as the rest of the QR's data, so one code can't mix
// details from before and after a settings change.
Result<std::string> upi_qr(Db& db, int64_t amount_paise) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(ShopProfile shop, read_shop_profile(conn));
  return shop_upi_qr(conn, shop.name, amount_paise);
}

// ---- salesmen ---------------------------------------------------------------

Result<std::vector<Salesman>> list_salesmen(Db& db, bool include_inactive) {
  TV_TRY(DbLock conn, lock_db(db));
  return salesman_rows(conn, include_inactive);
}

// Returns the row as the store function reports it, so the caller should go on with the answer and
// not with the form it sent.
Result<Salesman> save_salesman(Db& db, CounterSession& session, const Salesman& salesman) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  return store_salesman(conn, salesman);
}

Result<std::vector<SalesmanReportRow>> salesman_report(Db& db, CounterSession& session, int64_t from_ms,
                                                       int64_t to_ms) {
  // A report over a long period reads from a snapshot and doesn't take the Db lock here. The right
  // is checked while the snapshot is obtained, before any row is read. The lambda spells out its
  // return type because its error exits and its last line return different types.
  return long_read([&]() -> Result<std::vector<SalesmanReportRow>> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, "reports", &Perms::reports));
    return salesman_report_rows(conn, from_ms, to_ms);
  });
}

// ---- the cash shift ---------------------------------------------------------

constexpr std::string_view kDrawer = "the cash drawer";

// The right asked for is the one to take cash, not ownership, so a cashier with it can run the
// drawer. The name recorded comes from the session, never from the arguments.
Result<ShiftSummary> open_shift(Db& db, CounterSession& session, int64_t opening_paise) {
  TV_TRY(DbLock conn, lock_for(db, session, kDrawer, takes_cash));
  TV_TRY(std::string name, session_user_name(session, conn));
  // The row, its audit row and the answer stand or fall together, so a retry
  // after an error never opens a second shift.
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(ShiftSummary s, shift_open(tx, name, opening_paise));
  TV_CHECK(tx.commit());
  return s;
}

// The kind, amount and note are passed on unjudged; shift_cash_move decides what is acceptable. If
// it fails, the function leaves before the commit and nothing is kept.
Result<ShiftSummary> cash_move(Db& db, CounterSession& session, const std::string& kind, int64_t amount_paise,
                               const std::string& note) {
  TV_TRY(DbLock conn, lock_for(db, session, kDrawer, takes_cash));
  TV_TRY(std::string name, session_user_name(session, conn));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(ShiftSummary s, shift_cash_move(tx, name, kind, amount_paise, note));
  TV_CHECK(tx.commit());
  return s;
}

// Takes no shift id and no user name: the shift to close is found by shift_close inside the
// transaction. The summary is returned only after the commit succeeded, so the page never shows a
// closing that was not stored.
Result<ShiftSummary> close_shift(Db& db, CounterSession& session, int64_t counted_paise, const std::string& note) {
  TV_TRY(DbLock conn, lock_for(db, session, kDrawer, takes_cash));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(ShiftSummary s, shift_close(tx, counted_paise, note));
  TV_CHECK(tx.commit());
  return s;
}

Result<std::optional<ShiftSummary>> current_shift(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(auto open, open_shift_id(conn));
  // No open shift is a normal answer, returned as an empty optional and not as an error. The id
  // and its summary are read under one lock, so the shift can't be closed by another locked
  // command between the two reads.
  if (!open) return std::optional<ShiftSummary>{};
  TV_TRY(ShiftSummary s, shift_summary(conn, *open));
  return std::optional<ShiftSummary>{std::move(s)};
}

Result<std::vector<ShiftSummary>> recent_shifts(Db& db, CounterSession& session) {
  // Past shifts need the reports right, unlike the current shift, which is read with the plain
  // lock.
  TV_TRY(DbLock conn, lock_for(db, session, "reports", &Perms::reports));
  return recent_shift_summaries(conn);
}

// ---- GST --------------------------------------------------------------------

Result<GstSummary> gst_summary(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  // Uses the same snapshot path as the salesman report, so a long period is added up from one
  // consistent state of the bills.
  return long_read([&]() -> Result<GstSummary> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, "reports", &Perms::reports));
    return gst_rate_summary(conn, from_ms, to_ms);
  });
}

Result<std::vector<GstParty>> gst_parties(Db& db, const std::string& query) {
  TV_TRY(DbLock conn, lock_db(db));
  return gst_buyers_matching(conn, query);
}

}  // namespace

// The first string is the name a caller uses; the strings inside bound name the arguments, matched
// by position to the function's parameters after the database and session. Reordering parameters
// without reordering these names would swap values of the same type without a compile error.
void register_shop_commands(CommandTable& t) {
  t.define("shop_info", bound(shop_info));
  t.define("update_shop", bound(update_shop, "form"));
  t.define("set_shop_logo", bound(set_shop_logo, "dataUrl"));
  t.define("shop_logo", bound(shop_logo));
  t.define("set_daily_target", bound(set_daily_target, ranged("paise", ipc::kAmountUp)));
  t.define("finish_setup", bound(finish_setup));
}

void register_business_commands(CommandTable& t) {
  t.define("set_business_profile", bound(set_business_profile, "kind", "modulesOn", "modulesOff"));
  // The argument is called "kind" on the wire although its value is a type, "retail" or "fashion".
  // Renaming it here would break callers that send the present name.
  t.define("set_business_type", bound(set_business_type, "kind"));
}

void register_upi_commands(CommandTable& t) {
  t.define("set_upi_id", bound(set_upi_id, "upiId"));
  // The amount is held to a range before the function runs, so the QR code is built only from an
  // amount within it.
  t.define("upi_qr", bound(upi_qr, ranged("amountPaise", ipc::kAmountUp)));
}

void register_salesman_commands(CommandTable& t) {
  t.define("list_salesmen", bound(list_salesmen, "includeInactive"));
  t.define("save_salesman", bound(save_salesman, "salesman"));
  t.define("salesman_report", bound(salesman_report, "fromMs", "toMs"));
}

void register_shift_commands(CommandTable& t) {
  // The three drawer amounts share one range, which differs by name from the one used for the
  // daily target and the UPI amount; keep them apart when adding a command.
  t.define("open_shift", bound(open_shift, ranged("openingPaise", ipc::kAmount)));
  t.define("cash_move", bound(cash_move, "kind", ranged("amountPaise", ipc::kAmount), "note"));
  t.define("close_shift", bound(close_shift, ranged("countedPaise", ipc::kAmount), "note"));
  t.define("current_shift", bound(current_shift));
  t.define("recent_shifts", bound(recent_shifts));
}

void register_gst_report_commands(CommandTable& t) {
  t.define("gst_summary", bound(gst_summary, "fromMs", "toMs"));
  t.define("gst_parties", bound(gst_parties, "query"));
}

}  // namespace tv
