// The billing commands: saving a sale, reading saved bills, the chain
// check, credit-note lookup, the held carts and the cart in progress.
#include "command/bind.h"
#include "billing/commands.h"
#include "billing/bills.h"
#include "billing/chain.h"
#include "billing/credit_notes.h"
#include "db/mod.h"
#include "db/snapshot.h"
#include "ipc/json.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr std::string_view kHeldKey = "held_bills_json";
constexpr size_t kMaxHeldBytes = 2'000'000;

Result<SavedBill> save_bill(Db& db, CounterSession& session, const BillDraft& draft) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_CHECK(check_bill_rights(perms, draft));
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
  {
    TV_TRY(Snapshot snap, read_snapshot(db));
    TV_CHECK(snap.pass_once());
    TV_TRY(std::optional<int64_t> broken, verify_bill_chain(snap));
    if (!broken) return broken;
    TV_TRY(std::optional<int64_t> unfilled, first_bill_to_backfill(snap, *broken));
    if (!unfilled) return broken;
  }
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(bool filled, backfill_bill_hashes(conn));
    (void)filled;
  }
  TV_TRY(Snapshot snap, read_snapshot(db));
  TV_CHECK(snap.pass_once());
  return verify_bill_chain(snap);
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

}  // namespace tv
