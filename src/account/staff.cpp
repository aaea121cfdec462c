// The shop's staff members: kept in the cloud account through the account
// service, mirrored on this PC as counter users found by their staff number
// (written through users/users.h, which owns them).
//
// The service is never waited on with `Db` locked: each command checks the
// acting user under one short lock, sends its request, and takes the lock
// again for the change here, looking the user up anew.
#include "account/account.h"
#include "command/bind.h"
#include "account/commands.h"
#include "base/text.h"
#include "db/mod.h"
#include "users/users.h"
#include "ipc/json.h"

namespace tv {

namespace {

struct StaffContext {
  std::string base_url;
};

// The owner check (and the service address) under one short lock.
Result<StaffContext> owner_context(Db& db, CounterSession& session, bool pin_given) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "staff"));
  if (pin_given) {
    TV_TRY(int64_t users, query_int(conn, "SELECT count(*) FROM counter_users"));
    if (users == 0) return AppError::invalid("set the owner's PIN first");
  }
  TV_TRY(std::string base, account_base_url(conn));
  return StaffContext{std::move(base)};
}

Status deactivate_user(Tx& tx, int64_t id) { return counter_user_deactivate(tx, id, "user.staff_removed"); }

}  // namespace

ipc::json staff_request_body(const Perms& rights) {
  Perms p = perms_normalise(rights);
  return ipc::json{
      {"cost", p.cost},
      {"editMin", p.edits == "own_recent" ? p.edit_min : 0},
      {"edits", p.edits},
      {"inventory", p.inventory},
      {"maxDisc", static_cast<double>(p.max_disc)},
      {"modes", p.modes},
      {"reports", p.reports},
      {"role", p.role},
      {"udhaar", p.udhaar},
  };
}

Status staff_api_post(std::string_view base_url, std::string_view id_token, std::string_view op,
                      const ipc::json& body) {
  if (char_count(id_token) < 20) return AppError::invalid("staff:login");
  auto posted = account_post(base_url, "/api/staff/" + std::string(op), id_token, body, kStaffTimeout);
  if (posted.state != AccountPost::State::Answered) return AppError::invalid("staff:network");
  const long status = posted.response.status;
  if (status == 200) return {};
  if (status == 401) return AppError::invalid("staff:login");
  auto answer = ipc::parse_args(posted.response.body);
  if (answer && answer->is_object()) {
    auto it = answer->find("error");
    if (it != answer->end() && it->is_string() && !it->get<std::string>().empty())
      return AppError::invalid("staff:" + it->get<std::string>());
  }
  return AppError::invalid("staff:http_" + std::to_string(status));
}

Result<std::optional<CounterUser>> staff_user_by_phone(sqlite3* conn, std::string_view phone) {
  if (phone.empty()) return std::optional<CounterUser>{};
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kUserColumns) +
                                          " FROM counter_users WHERE staff_phone = ?1 ORDER BY id LIMIT 1"));
  st.bind(1, phone);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<CounterUser>{};
  TV_TRY(CounterUser u, counter_user_from_row(st));
  return std::optional<CounterUser>(std::move(u));
}

Status staff_deactivate(Tx& tx, std::string_view phone) {
  TV_TRY(auto user, staff_user_by_phone(tx, phone));
  if (!user || !user->id) return {};
  return deactivate_user(tx, *user->id);
}

Result<bool> staff_sync_apply(Tx& tx, const std::vector<CloudStaff>& staff) {
  TV_TRY(std::vector<CounterUser> users, counter_users_list(tx));
  bool changed = false;
  for (const auto& u : users) {
    if (u.staff_phone.empty() || !u.id) continue;
    auto entry = std::find_if(staff.begin(), staff.end(), [&](const CloudStaff& s) {
      return s.phone == u.staff_phone && s.status != "removed";
    });
    if (entry == staff.end()) {
      if (!u.is_active) continue;
      TV_CHECK(deactivate_user(tx, *u.id));
      changed = true;
      continue;
    }
    Perms rights = perms_from_cloud(entry->perms, u.perms.returns);
    std::string name(trim_white_space(entry->name));
    if (name.empty()) name = u.name;
    if (rights == u.perms && name == u.name) continue;
    TV_CHECK(counter_user_set_rights(tx, *u.id, name, rights, "user.staff_synced"));
    changed = true;
  }
  return changed;
}

namespace {

Result<std::optional<CounterUser>> staff_save(Db& db, CounterSession& session, const std::string& token,
                                              const StaffForm& form) {
  std::string phone(trim_white_space(form.user.staff_phone));
  if (phone.empty()) return AppError::invalid("staff:bad_phone");
  TV_TRY(StaffContext ctx, owner_context(db, session, form.pin.has_value()));
  ipc::json body = {{"name", std::string(trim_white_space(form.user.name))},
                    {"perms", staff_request_body(form.user.perms)},
                    {"phone", phone}};
  if (form.password) body["password"] = *form.password;
  TV_CHECK(staff_api_post(ctx.base_url, token, "upsert", body));

  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(auto existing, staff_user_by_phone(tx, phone));
  if (!existing && !form.pin) return std::optional<CounterUser>{};
  CounterUser user{.id = existing ? existing->id : std::nullopt,
                   .name = form.user.name,
                   .perms = form.user.perms,
                   .is_active = form.user.is_active,
                   .staff_phone = phone};
  TV_TRY(CounterUser saved, counter_user_save(tx, UserForm{std::move(user), form.pin}));
  TV_CHECK(tx.commit());
  return std::optional<CounterUser>(std::move(saved));
}

Status staff_remove(Db& db, CounterSession& session, const std::string& token, const std::string& phone) {
  TV_TRY(StaffContext ctx, owner_context(db, session, false));
  auto sent = staff_api_post(ctx.base_url, token, "remove", ipc::json{{"phone", phone}});
  if (!sent && sent.error().message() != "staff:not_found") return sent;
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(staff_deactivate(tx, phone));
  return tx.commit();
}

// Applies the cloud's staff list, which the cloud download reads while a
// cashier is at the counter or the counter is locked: so it asks for no
// counter right, only that this shop is linked to the signed-in account and
// this PC was not removed from it.
Result<bool> staff_sync(Db& db, const std::vector<CloudStaff>& staff) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(std::string linked, setting_or(conn, setting_key::kAccountUid));
  TV_TRY(std::string device, setting_or(conn, setting_key::kDeviceStatus));
  if (trim_white_space(linked).empty() || device == "removed") return AppError::invalid("staff:login");
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(bool changed, staff_sync_apply(tx, staff));
  TV_CHECK(tx.commit());
  return changed;
}

}  // namespace

void register_staff_commands(CommandTable& t) {
  t.define("staff_save", bound(staff_save, "idToken", "form"));
  t.define("staff_remove", bound(staff_remove, "idToken", "phone"));
  t.define("staff_sync", bound(staff_sync, "staff"));
}

}  // namespace tv
