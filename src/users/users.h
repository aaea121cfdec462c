// Counter users, their rights, the counter's login session and the rights
// gate every right-checked command goes through.
//
// Owns: `counter_users`. Every function that takes a `sqlite3*` is called
// with `Db` locked. Lock order: `Db` first, then one of the session's two
// locks; the session's locks are never held together, and only to read or
// write their fields (never during a query or while hashing).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "ipc/args_bill.h"
#include "ipc/args_users.h"

namespace tv {

// ---- rights ---------------------------------------------------------------

Perms perms_preset_owner();
Perms perms_preset_manager();
Perms perms_preset_cashier();
// What a locked counter, or a user whose stored rights cannot be read, gets:
// it passes no test of the gate.
Perms perms_locked();
// "own_recent": `edits` of a rights record read without that key.
std::string perms_default_edits();

// Brings every value into range; the owner role never survives (owner rights
// come only from the owner preset).
Perms perms_normalise(Perms p);
// The rights of a cloud staff entry (`returns` is kept from the local user:
// the cloud does not hold it), normalised.
Perms perms_from_cloud(const ipc::json& perms, bool returns);

// ---- counter users --------------------------------------------------------

// The column list every query of a whole user reads, in this order.
inline constexpr std::string_view kUserColumns = "id, name, role, perms_json, is_active, staff_phone";

// A row of kUserColumns. An owner row always has the owner preset; a row whose
// stored rights cannot be read gets perms_locked().
Result<CounterUser> counter_user_from_row(const Stmt& row);
// Owners first, then active before inactive, then by name.
Result<std::vector<CounterUser>> counter_users_list(sqlite3* conn);

// Saves a new or changed user from the owner's form, with its audit row, in
// the caller's transaction. The first user saved on a PC becomes the owner.
// Answers the row as read back inside the transaction.
Result<CounterUser> counter_user_save(Tx& tx, const UserForm& form);
// Switches a user off, with the audit row `action`, in the caller's
// transaction.
Status counter_user_deactivate(Tx& tx, int64_t id, std::string_view action);
// Gives a user the name and rights (its role with them) of a staff entry,
// with the audit row `action`, in the caller's transaction.
Status counter_user_set_rights(Tx& tx, int64_t id, std::string_view name, const Perms& rights,
                               std::string_view action);

// ---- the login session ----------------------------------------------------

// What `session_info` and `unlock_counter` answer.
struct SessionInfo {
  bool users_enabled = false;    // at least one active counter user
  bool locked = false;           // users enabled and nobody logged in
  std::optional<CounterUser> user;  // none while users are off or locked
  Perms perms;                   // the rights in force
};

// The shared state `session`: who is billing at this PC. Created empty at
// start-up and the user never stored, so every start begins locked. The
// wrong-PIN count and the end of its wait are kept in the shop's settings
// (kWrongPinsSetting), so a restart does not clear them; they are taken from
// there at the first PIN check of the process.
struct CounterSession {
  static constexpr const char* kStateKey = "session";
  std::mutex pins_mu;  // guards the wrong-PIN state (one per PC, all users)
  bool pins_loaded = false;
  uint32_t wrong_pins = 0;
  std::optional<int64_t> last_wrong_ms;  // platform::monotonic_ms()
  std::mutex user_mu;                    // guards user_id
  std::optional<int64_t> user_id;        // none while locked
};
using LoginSession = CounterSession;

// {"count": wrong PINs, "waitUntilMs": Unix ms}; no row when none is counted.
inline constexpr std::string_view kWrongPinsSetting = "login.wrong_pins";

Result<SessionInfo> session_load(CounterSession& session, sqlite3* conn);
// Checks a PIN typed for a user; a right one logs that user in. Wrong PINs
// count towards the 30-second wait and are written to the audit log.
Result<SessionInfo> verify_pin(CounterSession& session, sqlite3* conn, int64_t id, std::string_view pin);
// Logs `id` in as a right PIN does (the wrong-PIN count starts again); call
// once the change that wrote its "user.unlock" row has committed.
void session_open(CounterSession& session, int64_t id);
Status session_lock(CounterSession& session);
std::optional<int64_t> session_user_id(CounterSession& session);
// "user:<id>", the form in which bills record their creator; "" when locked.
std::string session_user_id_text(CounterSession& session);
// The current user's name, "Owner" while nobody is logged in.
Result<std::string> session_user_name(CounterSession& session, sqlite3* conn);

// 64 lower-case hex digits: SHA-256 of salt ":" PIN, then 20,000 rounds of
// SHA-256 over the raw digest.
std::string pin_hash(std::string_view salt, std::string_view pin);

// ---- the gate -------------------------------------------------------------

// The acting user's rights: the owner preset while no counter user is active
// on the PC, perms_locked() while the counter is locked, else the user's.
Result<Perms> session_perms(CounterSession& session, sqlite3* conn);

// Invalid "not allowed for you: <area>. Ask the owner".
AppError not_allowed(std::string_view area);
// The refusal for `area` unless `allowed`.
Status require_right(bool allowed, std::string_view area);
// The refusal for `area` unless the acting user's role is "owner".
Status require_owner(CounterSession& session, sqlite3* conn, std::string_view area);
// The refusal for `area` while counter users are on and nobody is logged in.
Status require_unlocked(CounterSession& session, sqlite3* conn, std::string_view area);

// The first step of a right-checked command body: takes the lock and checks
// the acting user before anything else is read, so a refused call reads and
// writes nothing. `allowed` is a test of the rights (a `bool Perms::*` such
// as `&Perms::reports`, or a function of `const Perms&`); the refusal names
// `area`.
//
//   TV_TRY(DbLock conn, lock_for(db, session, "reports", &Perms::reports));
template <class Allowed>
Result<DbLock> lock_for(Db& db, CounterSession& session, std::string_view area, Allowed allowed) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_CHECK(require_right(static_cast<bool>(std::invoke(allowed, perms)), area));
  return conn;
}
// lock_for with the owner's role as the test.
Result<DbLock> lock_for_owner(Db& db, CounterSession& session, std::string_view area);
// The first step of a command open to every user but not to a locked
// counter. perms_locked() fails every right test, so a command that tests
// no right needs this gate to refuse a locked counter.
Result<DbLock> lock_unlocked(Db& db, CounterSession& session, std::string_view area);
bool is_owner(const Perms& p);
bool is_owner_or_manager(const Perms& p);
// Whether the rights take cash, which the cash drawer asks for.
bool takes_cash(const Perms& p);

// "CREDIT_NOTE" always passes; "CARD" is checked as "UPI".
Status check_payment_mode_right(const Perms& p, std::string_view mode, std::string_view area);
// The bill's own discount (a coupon's part is not limited here) against
// `maxDisc` percent of the subtotal, with one paisa of tolerance. Refuses
// with "this much discount".
Status check_discount_right(const Perms& p, int64_t subtotal_paise, int64_t discount_paise,
                            int64_t coupon_discount_paise);
// Both checks of `save_bill` and `update_bill`: the draft's payment mode,
// then its discount, with what the cashier took off the lines
// (`given_line_paise`) counted as discount on a subtotal without it.
Status check_bill_rights(const Perms& p, const BillDraft& draft, int64_t given_line_paise = 0);

}  // namespace tv

namespace tv::ipc {
template <>
struct Record<SessionInfo> {
  static constexpr std::string_view name = "SessionInfo";
  static constexpr auto fields = std::tuple{req("usersEnabled", &SessionInfo::users_enabled),
                                            req("locked", &SessionInfo::locked), req("user", &SessionInfo::user),
                                            req("perms", &SessionInfo::perms)};
};
}  // namespace tv::ipc
