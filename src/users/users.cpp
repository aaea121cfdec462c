/*
 * Keeps the counter users, checks their PINs and answers what the acting user may do. A right PIN
 * sets session.user_id in verify_pin; from there session_load reads the user's row anew for each
 * check and turns it into rights, which session_perms and the require_ functions test. Rights from
 * stored text or a cloud entry pass through perms_normalise, so odd values are brought into range
 * before they count. The wrong-PIN state lives both in the session and in a settings row, and
 * load_wrong_pins must bring the stored part in before verify_pin tests it. Changes to users write
 * their audit row in the caller's transaction.
 */
#include "users/users.h"

#include "base/money.h"
#include "users/snapshot_gate.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "db/audit.h"
#include "db/mod.h"
#include "ipc/stored_text.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace tv {

namespace {

// The fifth wrong PIN starts the first wait. The count stays at 5 or more until a login, so after
// a wait a single further wrong PIN starts the next one.
constexpr uint32_t kFreeWrongPins = 5;
constexpr int64_t kWaitSeconds = 30;
// The rounds are not stored beside the hash: with another number here no PIN saved before would
// match.
constexpr int kPinRounds = 20000;

// Owner and manager differ only in the three arguments: a manager gives at most 20 percent
// discount and has `cost` off.
Perms owner_like(std::string role, double max_disc, bool cost) {
  return Perms{.role = std::move(role),
               .modes = {"CASH", "UPI", "UDHAAR"},
               .max_disc = max_disc,
               .returns = true,
               .reports = true,
               .cost = cost,
               .inventory = true,
               .udhaar = true,
               .edits = "all",
               .edit_min = 10};
}

bool is_payment_mode(std::string_view m) { return m == "CASH" || m == "UPI" || m == "UDHAAR"; }

bool is_edit_rule(std::string_view e) { return e == "own" || e == "all" || e == "own_recent" || e == "none"; }

}  // namespace

// ---- rights ---------------------------------------------------------------

Perms perms_preset_owner() { return owner_like("owner", 100, true); }
Perms perms_preset_manager() { return owner_like("manager", 20, false); }

// Fields not named here and in perms_locked keep the defaults that Perms gives them.
Perms perms_preset_cashier() {
  return Perms{.role = "cashier", .modes = {"CASH", "UPI"}, .max_disc = 5, .edits = "own_recent", .edit_min = 10};
}

Perms perms_locked() { return Perms{.role = "cashier", .modes = {}, .max_disc = 0, .edits = "none", .edit_min = 10}; }

std::string perms_default_edits() { return "own_recent"; }

// Stored and cloud rights both pass through here. Discount 250 becomes 100, an `edit_min` of 0
// becomes 1 and one of 5000 becomes 1440.
Perms perms_normalise(Perms p) {
  // NaN compares false both ways; it must not slip past the clamp.
  p.max_disc = std::isnan(p.max_disc) ? 0 : std::clamp(p.max_disc, 0.0, 100.0);
  std::vector<std::string> modes;
  for (auto& m : p.modes) {
    if (!is_payment_mode(m)) continue;
    // Drops a repeat that directly follows its twin: CASH, CASH, UPI becomes CASH, UPI. Unknown
    // modes were skipped before this, so they do not separate twins.
    if (!modes.empty() && modes.back() == m) continue;
    modes.push_back(std::move(m));
  }
  // Credit needs both the flag and the mode; without the flag the mode goes, so
  // check_payment_mode_right refuses it.
  if (!p.udhaar) std::erase(modes, "UDHAAR");
  p.modes = std::move(modes);
  // An unknown rule falls to the tightest one, not to the default of perms_default_edits.
  if (!is_edit_rule(p.edits)) p.edits = "none";
  p.edit_min = std::clamp<int64_t>(p.edit_min, 1, 1440);
  // Even a stored "owner" ends as "cashier" here.
  if (p.role != "manager") p.role = "cashier";
  return p;
}

// A member that is missing or of the wrong type grants nothing: flags read as false, the discount
// as 0, `edits` as "none", and modes that are not strings are skipped. An entry that is no JSON
// object therefore gives a cashier without payment modes.
Perms perms_from_cloud(const ipc::json& j, bool returns) {
  auto flag = [&](const char* key) {
    auto it = j.is_object() ? j.find(key) : j.end();
    return it != j.end() && it->is_boolean() && it->get<bool>();
  };
  auto member = [&](const char* key) -> const ipc::json* {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  };
  Perms p;
  const auto* role = member("role");
  p.role = role && role->is_string() && role->get<std::string>() == "manager" ? "manager" : "cashier";
  if (const auto* modes = member("modes"); modes && modes->is_array())
    for (const auto& m : *modes)
      if (m.is_string()) p.modes.push_back(m.get<std::string>());
  const auto* disc = member("maxDisc");
  p.max_disc = disc && disc->is_number() ? disc->get<double>() : 0;
  p.reports = flag("reports");
  p.cost = flag("cost");
  p.inventory = flag("inventory");
  p.udhaar = flag("udhaar");
  const auto* edits = member("edits");
  p.edits = edits && edits->is_string() ? edits->get<std::string>() : "none";
  const auto* minutes = member("editMin");
  p.edit_min = 10;
  // Zero, negative and fractional values keep the 10 set above. A value too large for int64_t is
  // capped first, as a plain cast could turn it negative, and perms_normalise then brings it down
  // to 1440.
  if (minutes && minutes->is_number_unsigned() && minutes->get<uint64_t>() > 0)
    p.edit_min = minutes->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
                     ? std::numeric_limits<int64_t>::max()
                     : int64_t(minutes->get<uint64_t>());
  p.returns = returns;
  return perms_normalise(std::move(p));
}

// ---- counter users --------------------------------------------------------

Result<CounterUser> counter_user_from_row(const Stmt& row) {
  // The column numbers follow the order of kUserColumns, so a change there must be made here too.
  // For an owner row the text in perms_json is not even read.
  CounterUser u;
  if (row.col_text(2) == "owner") {
    u.perms = perms_preset_owner();
  } else {
    auto read = ipc::read_stored<Perms>(row.col_text(3));
    u.perms = read ? perms_normalise(std::move(*read)) : perms_locked();
  }
  u.id = row.col_int(0);
  u.name = row.col_text(1);
  u.is_active = row.col_int(4) != 0;
  u.staff_phone = row.col_text(5);
  return u;
}

namespace {

// `tail` is pasted into the SQL, so it must be fixed text; a value goes in through `id`, which
// binds to ?1. One row that fails to read fails the whole query.
Result<std::vector<CounterUser>> query_users(sqlite3* conn, std::string_view tail, std::optional<int64_t> id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kUserColumns) + " FROM counter_users " + std::string(tail)));
  if (id) st.bind(1, *id);
  std::vector<CounterUser> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    TV_TRY(CounterUser u, counter_user_from_row(st));
    out.push_back(std::move(u));
  }
  return out;
}

Result<bool> query_exists(sqlite3* conn, std::string_view sql) {
  TV_TRY(int64_t v, query_int(conn, sql));
  return v != 0;
}

}  // namespace

Result<std::vector<CounterUser>> counter_users_list(sqlite3* conn) {
  // SQLite counts a true comparison as 1, so DESC puts the owner and the active users first.
  return query_users(conn, "ORDER BY role = 'owner' DESC, is_active DESC, name", std::nullopt);
}

// ---- the login session ----------------------------------------------------

std::string pin_hash(std::string_view salt, std::string_view pin) {
  // The salts made in counter_user_save are hex and hold no ":", so salt and PIN cannot run into
  // each other.
  std::string first;
  first.reserve(salt.size() + 1 + pin.size());
  first.append(salt).append(":").append(pin);
  uint8_t d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(first.data()), first.size(), d);
  // Each round hashes the 32 bytes in `d` and writes the result back over them, 20,001 hashes in
  // all with the one above.
  for (int i = 0; i < kPinRounds; ++i) SHA256(d, sizeof d, d);
  return to_hex(d);
}

// Answers one of three states: no active user, which gives owner rights without a login; locked;
// or logged in with the rights of the user's row. As the row is read at each call, changed rights
// or a switched-off user take effect at the next check, without a new login.
Result<SessionInfo> session_load(CounterSession& session, sqlite3* conn) {
  TV_TRY(bool enabled, query_exists(conn, "SELECT EXISTS (SELECT 1 FROM counter_users WHERE is_active = 1)"));
  if (!enabled) return SessionInfo{.users_enabled = false, .locked = false, .user = {}, .perms = perms_preset_owner()};
  const SessionInfo locked{.users_enabled = true, .locked = true, .user = {}, .perms = perms_locked()};
  auto id = session_user_id(session);
  if (!id) return locked;
  TV_TRY(auto rows, query_users(conn, "WHERE id = ?1 AND is_active = 1", *id));
  if (rows.empty()) return locked;  // switched off since the login
  // Copied before the row is moved into `user` below; the other order would read a moved-from
  // record.
  Perms perms = rows.front().perms;
  return SessionInfo{.users_enabled = true, .locked = false, .user = std::move(rows.front()), .perms = std::move(perms)};
}

namespace {

// A login attempt has no change around it, so its audit row gets a transaction of its own.
Status audit_login(sqlite3* conn, std::string_view action, int64_t id) {
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(audit_write(tx, AuditRow{.action = action, .entity = "counter_user", .entity_id = id}));
  return tx.commit();
}

// The wrong-PIN state of an earlier run of the program, once per process.
// The stored end of the wait is wall-clock time; it becomes a point on the
// monotonic clock, never more than one full wait away, so a clock set back
// cannot lengthen it.
Status load_wrong_pins(CounterSession& session, sqlite3* conn) {
  {
    std::lock_guard lk(session.pins_mu);
    if (session.pins_loaded) return {};
  }
  // The query runs with pins_mu released, as the lock rule of the header asks. If it fails,
  // pins_loaded stays false and the next PIN check reads again.
  TV_TRY(auto stored, setting_get(conn, kWrongPinsSetting));
  uint32_t count = 0;
  int64_t until = 0;
  if (stored) {
    // Parsed without exceptions: text that is not JSON, or lacks one of the two numbers, counts as
    // no wrong PINs.
    auto j = ipc::json::parse(*stored, nullptr, false);
    if (j.is_object() && j.value("count", ipc::json()).is_number_unsigned() &&
        j.value("waitUntilMs", ipc::json()).is_number_integer()) {
      count = static_cast<uint32_t>(std::min<uint64_t>(j["count"].get<uint64_t>(), std::numeric_limits<uint32_t>::max()));
      until = j["waitUntilMs"].get<int64_t>();
    }
  }
  // With 12 seconds still to wait, `left` is 12,000 and the last wrong PIN is set 18 seconds back,
  // so verify_pin refuses for 12 more. An end already past gives 0, which puts it a full 30
  // seconds back.
  const int64_t left = std::clamp<int64_t>(until - platform::clock_ms(), 0, kWaitSeconds * 1000);
  std::lock_guard lk(session.pins_mu);
  // Asked again because the lock was released for the query; a state loaded meanwhile, with wrong
  // PINs counted since, must not be overwritten.
  if (session.pins_loaded) return {};
  session.pins_loaded = true;
  session.wrong_pins = count;
  if (count > 0) session.last_wrong_ms = platform::monotonic_ms() - (kWaitSeconds * 1000 - left);
  return {};
}

// The end is stored as wall-clock time because a monotonic reading means nothing to a later run.
// It is written for counts below five too; there the count alone lets the next try through.
Status store_wrong_pins(sqlite3* conn, uint32_t count) {
  if (count == 0) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM settings WHERE key = ?1"));
    st.bind(1, kWrongPinsSetting);
    return st.exec();
  }
  ipc::json v{{"count", count}, {"waitUntilMs", platform::clock_ms() + kWaitSeconds * 1000}};
  return setting_set(conn, kWrongPinsSetting, v.dump());
}

}  // namespace

// Loads the stored count, refuses during a wait, compares the PIN, then records the outcome in the
// session, the settings and the audit log. A try during the wait is neither counted nor logged, so
// it does not lengthen the wait.
Result<SessionInfo> verify_pin(CounterSession& session, sqlite3* conn, int64_t id, std::string_view pin) {
  TV_CHECK(load_wrong_pins(session, conn));
  {
    std::lock_guard lk(session.pins_mu);
    if (session.wrong_pins >= kFreeWrongPins && session.last_wrong_ms &&
        (platform::monotonic_ms() - *session.last_wrong_ms) / 1000 < kWaitSeconds)
      return AppError::invalid("too many wrong PINs, wait 30 seconds");
  }

  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT pin_hash, pin_salt FROM counter_users WHERE id = ?1 AND is_active = 1"));
  st.bind(1, id);
  TV_TRY(bool found, st.step());
  bool right = false;
  if (found) {
    std::string stored = st.col_text(0);
    // A row is inserted with an empty hash before its PIN is set; such a row matches no PIN.
    right = !stored.empty() && stored == pin_hash(st.col_text(1), pin);
  }

  if (right) {
    bool counted;
    {
      std::lock_guard lk(session.pins_mu);
      // Remembered so that a login without wrong PINs before it leaves the settings alone.
      counted = session.wrong_pins > 0;
      session.wrong_pins = 0;
      session.last_wrong_ms.reset();
    }
    {
      // Taken in a block of its own, after pins_mu is released, since the two session locks are
      // never held together.
      std::lock_guard lk(session.user_mu);
      session.user_id = id;
    }
    if (counted) TV_CHECK(store_wrong_pins(conn, 0));
    TV_CHECK(audit_login(conn, "user.unlock", id));
    return session_load(session, conn);
  }

  uint32_t count;
  {
    std::lock_guard lk(session.pins_mu);
    // Stops at the maximum; a wrap to 0 would end the wait and give five free tries again. An
    // unknown or inactive id is counted like a wrong PIN and gets the same answer.
    if (session.wrong_pins < std::numeric_limits<uint32_t>::max()) ++session.wrong_pins;
    session.last_wrong_ms = platform::monotonic_ms();
    count = session.wrong_pins;
  }
  TV_CHECK(store_wrong_pins(conn, count));
  TV_CHECK(audit_login(conn, "user.pin_wrong", id));
  return AppError::invalid("wrong PIN");
}

// Changes the session in memory only; unlike verify_pin it writes neither settings nor an audit
// row.
void session_open(CounterSession& session, int64_t id) {
  {
    std::lock_guard lk(session.pins_mu);
    session.wrong_pins = 0;
    session.last_wrong_ms.reset();
  }
  std::lock_guard lk(session.user_mu);
  session.user_id = id;
}

// The wrong-PIN state stays as it is, so locking the counter does not shorten a wait.
Status session_lock(CounterSession& session) {
  std::lock_guard lk(session.user_mu);
  session.user_id.reset();
  return {};
}

// Hands out a copy, so callers can run queries with the id after the lock is gone.
std::optional<int64_t> session_user_id(CounterSession& session) {
  std::lock_guard lk(session.user_mu);
  return session.user_id;
}

std::string session_user_id_text(CounterSession& session) {
  auto id = session_user_id(session);
  return id ? "user:" + std::to_string(*id) : std::string();
}

Result<std::string> session_user_name(CounterSession& session, sqlite3* conn) {
  TV_TRY(SessionInfo info, session_load(session, conn));
  return info.user ? info.user->name : std::string("Owner");
}

// ---- saving users ---------------------------------------------------------

namespace {

// Compares with '0' to '9' directly, so only ASCII digits pass whatever the locale.
bool valid_pin(std::string_view pin) {
  return pin.size() >= 4 && pin.size() <= 6 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Stored {
  Perms perms;
  bool active = true;
  std::string phone;
};

// What a save keeps of the form: an owner row is always the active owner with
// no staff number.
Stored decide(bool owner_row, const CounterUser& form_user, std::string phone, bool from_form_active) {
  if (owner_row) return Stored{perms_preset_owner(), true, ""};
  // A new user is active whatever the form says; only a change to an existing one may switch it
  // off.
  return Stored{perms_normalise(form_user.perms), from_form_active ? form_user.is_active : true, std::move(phone)};
}

}  // namespace

// Checks the form, writes the row, sets the PIN if one was given, then writes the audit row and
// reads the user back. Without a PIN in the form an existing user keeps the old one, while a new
// user is refused.
Result<CounterUser> counter_user_save(Tx& tx, const UserForm& form) {
  const CounterUser& u = form.user;
  std::string name = join_words(u.name);
  if (name.empty()) return AppError::invalid("name is required");
  if (form.pin && !valid_pin(*form.pin)) return AppError::invalid("PIN must be 4 to 6 digits");

  // All in the caller's transaction: a failure after the insert must never
  // leave a user (the owner above all) without a PIN, which would lock the
  // shop out.
  sqlite3* conn = tx;
  TV_TRY(bool owner_exists, query_exists(conn, "SELECT EXISTS (SELECT 1 FROM counter_users WHERE role = 'owner')"));
  std::string phone(trim_white_space(u.staff_phone));
  if (!phone.empty()) {
    if (!international_phone_ok(phone)) return AppError::invalid("staff:bad_phone");
    // The first user saved becomes the owner, who has no staff number, so a staff entry cannot
    // come first.
    if (!owner_exists) return AppError::invalid("set the owner's PIN first");
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT EXISTS (SELECT 1 FROM counter_users WHERE staff_phone = ?1 AND id <> ?2)"));
    // Leaves the user's own row out of the search, or saving it unchanged would be refused. A new
    // user has no id yet and passes 0.
    st.bind(1, phone).bind(2, u.id.value_or(0));
    TV_TRY(bool row, st.step());
    if (row && st.col_int(0) != 0) return AppError::invalid("this staff member already has a PIN on this PC");
  }

  const int64_t now = platform::now_ms();
  int64_t id = 0;
  if (u.id) {
    id = *u.id;
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT role FROM counter_users WHERE id = ?1"));
    st.bind(1, id);
    TV_TRY(bool row, st.step());
    if (!row) return AppError::not_found();
    Stored s = decide(st.col_text(0) == "owner", u, std::move(phone), true);
    // `role` is not among the columns written, so an owner row stays one and decide can rely on it
    // at the next save.
    TV_TRY(Stmt up, Stmt::prepare(conn,
                                  "UPDATE counter_users SET name = ?1, perms_json = ?2, is_active = ?3, updated_at = ?4, "
                                  "staff_phone = ?6 WHERE id = ?5"));
    up.bind(1, name).bind(2, perms_to_text(s.perms)).bind(3, s.active).bind(4, now).bind(5, id).bind(6, s.phone);
    TV_CHECK(up.exec());
  } else {
    if (!form.pin) return AppError::invalid("set a PIN");
    Stored s = decide(!owner_exists, u, std::move(phone), false);
    TV_TRY(Stmt ins, Stmt::prepare(conn,
                                   "INSERT INTO counter_users (name, role, pin_hash, pin_salt, perms_json, is_active, "
                                   "created_at, updated_at, staff_phone) VALUES (?1, ?2, '', '', ?3, 1, ?4, ?4, ?5)"));
    ins.bind(1, name).bind(2, owner_exists ? s.perms.role : std::string("owner")).bind(3, perms_to_text(s.perms));
    ins.bind(4, now).bind(5, s.phone);
    TV_CHECK(ins.exec());
    // Must be read before audit_write below, whose own insert could change the last row id.
    id = sqlite3_last_insert_rowid(conn);
  }

  if (form.pin) {
    // Each PIN change draws a new salt, so two users with the same PIN get different hashes.
    auto salt_bytes = platform::random_bytes(16);
    std::string salt = to_hex(salt_bytes);
    std::string hash = pin_hash(salt, *form.pin);
    TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE counter_users SET pin_hash = ?1, pin_salt = ?2 WHERE id = ?3"));
    st.bind(1, hash).bind(2, salt).bind(3, id);
    TV_CHECK(st.exec());
  }

  ipc::ojson detail;
  detail["name"] = name;
  // Records that the PIN changed, never the PIN or its hash.
  detail["pin_changed"] = form.pin.has_value();
  TV_CHECK(audit_write(tx, AuditRow{.action = "user.save", .entity = "counter_user", .entity_id = id,
                                    .detail_json = detail.dump()}));

  TV_TRY(auto rows, query_users(conn, "WHERE id = ?1", id));
  if (rows.empty()) return AppError::not_found();
  return std::move(rows.front());
}

// The session is not touched: if this user is logged in, session_load no longer finds the active
// row and answers locked.
Status counter_user_deactivate(Tx& tx, int64_t id, std::string_view action) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE counter_users SET is_active = 0, updated_at = ?1 WHERE id = ?2"));
  TV_CHECK(st.bind(1, platform::now_ms()).bind(2, id).exec());
  return audit_write(tx, AuditRow{.action = action, .entity = "counter_user", .entity_id = id});
}

// The role column and perms_json come from the same `rights`, which keeps them in step. The rights
// are written as given; counter_user_from_row normalises them when they are read.
Status counter_user_set_rights(Tx& tx, int64_t id, std::string_view name, const Perms& rights,
                               std::string_view action) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE counter_users SET name = ?1, role = ?2, perms_json = ?3, "
                                    "updated_at = ?4 WHERE id = ?5"));
  TV_CHECK(st.bind(1, name).bind(2, rights.role).bind(3, perms_to_text(rights)).bind(4, platform::now_ms()).bind(5, id).exec());
  return audit_write(tx, AuditRow{.action = action, .entity = "counter_user", .entity_id = id});
}

// ---- the gate -------------------------------------------------------------

Result<Perms> session_perms(CounterSession& session, sqlite3* conn) {
  TV_TRY(SessionInfo info, session_load(session, conn));
  return std::move(info.perms);
}

AppError not_allowed(std::string_view area) {
  return AppError::invalid("not allowed for you: " + std::string(area) + ". Ask the owner");
}

Status require_right(bool allowed, std::string_view area) {
  if (!allowed) return not_allowed(area);
  return {};
}

// Passes also while no counter user is active, because session_load then gives the owner preset.
Status require_owner(CounterSession& session, sqlite3* conn, std::string_view area) {
  TV_TRY(Perms perms, session_perms(session, conn));
  return require_right(is_owner(perms), area);
}

Status require_unlocked(CounterSession& session, sqlite3* conn, std::string_view area) {
  TV_TRY(SessionInfo info, session_load(session, conn));
  return require_right(!info.locked, area);
}

bool takes_cash(const Perms& p) { return std::find(p.modes.begin(), p.modes.end(), "CASH") != p.modes.end(); }

Result<DbLock> lock_for_owner(Db& db, CounterSession& session, std::string_view area) {
  return lock_for(db, session, area, is_owner);
}

// `Db` is locked before the session is asked, the order the header sets, and the check runs on the
// connection the command goes on to use.
Result<DbLock> lock_unlocked(Db& db, CounterSession& session, std::string_view area) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_CHECK(require_unlocked(session, conn, area));
  return conn;
}

Result<Snapshot> snapshot_unlocked(Db& db, CounterSession& session, std::string_view area) {
  TV_TRY(Snapshot conn, read_snapshot(db));
  TV_CHECK(require_unlocked(session, conn, area));
  return conn;
}

bool is_owner(const Perms& p) { return p.role == "owner"; }
bool is_owner_or_manager(const Perms& p) { return p.role == "owner" || p.role == "manager"; }

Status check_payment_mode_right(const Perms& p, std::string_view mode, std::string_view area) {
  if (mode == "CREDIT_NOTE") return {};
  // A card payment needs the UPI right, so the cashier preset, with CASH and UPI, may take it.
  if (mode == "CARD") mode = "UPI";
  return require_right(std::find(p.modes.begin(), p.modes.end(), mode) != p.modes.end(), area);
}

Status check_discount_right(const Perms& p, int64_t subtotal_paise, int64_t discount_paise,
                            int64_t coupon_discount_paise) {
  constexpr std::string_view kArea = "this much discount";
  int64_t own = 0;
  // The coupon part is at least 0 here, so an overflow can only come from a hugely negative
  // discount. Like any result of 0 or less, that is no discount of the cashier's own and passes.
  if (__builtin_sub_overflow(discount_paise, std::max<int64_t>(coupon_discount_paise, 0), &own) || own <= 0)
    return {};
  if (subtotal_paise <= 0) return not_allowed(kArea);
  // At 5 percent of 99,999 paise the share is 4,999.95; rounded down plus one that is 5,000, so
  // 5,000 passes and 5,001 is refused.
  const double limit = std::floor(double(subtotal_paise) * p.max_disc / 100.0) + 1.0;
  return require_right(double(own) <= limit, kArea);
}

Status check_bill_rights(const Perms& p, const BillDraft& draft, int64_t given_line_paise) {
  TV_CHECK(check_payment_mode_right(p, draft.payment_mode, "this payment mode"));
  // Lines cut by 5,000 to a subtotal of 95,000 are checked as 5,000 off 100,000, so a cut on the
  // lines meets the same limit as a discount on the bill. A negative amount counts as 0 and cannot
  // offset a discount.
  const int64_t lines = std::max<int64_t>(given_line_paise, 0);
  return check_discount_right(p, add_sat(draft.subtotal_paise, lines), add_sat(draft.discount_paise, lines),
                              draft.extra.coupon_discount_paise);
}

}  // namespace tv
