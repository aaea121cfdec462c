// The shop's staff members: kept in the cloud account through the account
// service, mirrored on this PC as counter users found by their staff number
// (written through users/users.h, which owns them).
//
// The service is never waited on with `Db` locked: each command checks the
// acting user under one short lock, sends its request, and takes the lock
// again for the change here, looking the user up anew.
#include "account/account.h"
#include "base/text.h"
#include "db/mod.h"
#include "users/users.h"
#include "ipc/json.h"

namespace tv {

namespace {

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

}  // namespace tv
