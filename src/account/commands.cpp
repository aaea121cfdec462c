// The account, staff and this PC commands. The account service is never
// waited on with `Db` locked: each command takes the lock only around its
// database steps.
#include "account/commands.h"

#include <algorithm>
#include <iostream>

#include "account/account.h"
#include "account/this_pc.h"
#include "base/text.h"
#include "command/bind.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "ipc/json.h"
#include "ipc/stored_text.h"
#include "pc/shops.h"
#include "platform/env.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr const char* kNotLoggedIn = "not logged in";
constexpr const char* kNoInternet = "no internet: the computer could not reach Tavrelon";
constexpr const char* kLoginExpired = "login expired, please log in again";

// The platform this PC registers as: the service and the phone app know
// desktop PCs by this name.
constexpr const char* kPlatform = "windows";

struct ApiOk {
  std::string device_code;
};

AppError server_error(long status) {
  return AppError::invalid("Tavrelon server error (" + std::to_string(status) + "), try again later");
}

// The installation id and the service address, read under one short lock.
struct DeviceContext {
  std::string install_id;
  std::string base_url;
};

Result<DeviceContext> device_context(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(std::string install_id, setting_or(conn, setting_key::kInstallId));
  TV_TRY(std::string base, account_base_url(conn));
  return DeviceContext{std::move(install_id), std::move(base)};
}

Status post_failure(const AccountPost& p) {
  if (p.state == AccountPost::State::NoClient) return AppError::invalid("network: " + p.detail);
  return AppError::invalid(kNoInternet);
}

}  // namespace

}  // namespace tv

namespace tv::ipc {
template <>
struct Record<ApiOk> {
  static constexpr std::string_view name = "ApiOk";
  static constexpr auto fields = std::tuple{req("deviceCode", &ApiOk::device_code)};
};
}  // namespace tv::ipc

namespace tv {

namespace {

// ---- the account ------------------------------------------------------------

Result<DeviceRegistration> register_device(Db& db, const std::string& id_token) {
  TV_TRY(DeviceContext ctx, device_context(db));
  if (ctx.install_id.empty() || id_token.size() < 20) return AppError::invalid(kNotLoggedIn);
  ipc::json body = {{"installId", ctx.install_id}, {"platform", kPlatform}};
  auto posted = account_post(ctx.base_url, "/api/devices/register", id_token, body, kDeviceTimeout);
  if (posted.state != AccountPost::State::Answered) return post_failure(posted).error();
  const auto& resp = posted.response;
  if (resp.status == 401) return AppError::invalid(kLoginExpired);
  if (resp.status != 200) return server_error(resp.status);
  auto ok = ipc::read_stored<ApiOk>(platform::utf8_lossy(resp.body));
  if (!ok) return AppError::invalid("unexpected reply from Tavrelon");
  DeviceRegistration reg{"active", ok->device_code};
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(device_code_store(tx, reg));
  TV_CHECK(tx.commit());
  return reg;
}

Status remove_device(Db& db, const std::string& id_token, const std::string& install_id) {
  if (install_id.empty() || id_token.size() < 20) return AppError::invalid(kNotLoggedIn);
  std::string base;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(base, account_base_url(conn));
  }
  auto posted = account_post(base, "/api/devices/remove", id_token, ipc::json{{"installId", install_id}},
                             kDeviceTimeout);
  if (posted.state != AccountPost::State::Answered) return post_failure(posted);
  switch (posted.response.status) {
    case 200:
    case 404: return {};
    case 401: return AppError::invalid(kLoginExpired);
    case 403: return AppError::invalid("only the shop owner can remove a device");
    default: return server_error(posted.response.status);
  }
}

Result<AccountStatus> account_status(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return account_status_read(conn);
}

Result<AccountStatus> link_account_command(Db& db, CounterSession& session, const std::string& uid,
                                           const std::string& phone) {
  TV_TRY(DbLock conn, lock_db(db));
  // A sign-in comes before the lock screen, so relinking the shop's own
  // account stays open; binding it to another needs someone at the counter.
  TV_TRY(std::string linked, setting_or(conn, setting_key::kAccountUid));
  if (linked != uid) TV_CHECK(require_unlocked(session, conn, "linking the shop to an account"));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(link_account(tx, uid, phone));
  TV_CHECK(tx.commit());
  return account_status_read(conn);
}

Result<AccountStatus> device_removed_command(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return device_removed(conn);
}

Result<DeviceInfo> device_info_command() { return device_info(); }

// ---- staff members ----------------------------------------------------------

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

Result<std::optional<CounterUser>> staff_save(Db& db, CounterSession& session, const std::string& token,
                                              const StaffForm& form) {
  std::string phone(trim_white_space(form.user.staff_phone));
  if (!international_phone_ok(phone)) return AppError::invalid("staff:bad_phone");
  TV_TRY(StaffContext ctx, owner_context(db, session, form.pin.has_value()));
  ipc::json body = {{"name", std::string(trim_white_space(form.user.name))},
                    {"perms", staff_request_body(form.user.perms)},
                    {"phone", phone}};
  if (form.password) body["password"] = *form.password;
  TV_CHECK(staff_api_post(ctx.base_url, token, "upsert", body));

  // The right again, in the hold that writes: the counter may have been
  // locked or handed over while the service answered.
  TV_TRY(DbLock conn, lock_for_owner(db, session, "staff"));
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
  TV_TRY(DbLock conn, lock_for_owner(db, session, "staff"));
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

// ---- this PC ----------------------------------------------------------------

// The other shops, most recently used first, behind the open one when it
// has bills or an account.
Result<std::vector<ShopEntry>> pc_shops(Db& db, RootDir& root) {
  TV_TRY(ShopEntry open, this_shop_entry(db));
  TV_TRY(Registry reg, update_shop_registry(root.path, open));
  std::vector<ShopEntry> list;
  for (auto& e : reg.shops)
    if (e.folder != reg.active) list.push_back(e);
  std::stable_sort(list.begin(), list.end(),
                   [](const ShopEntry& a, const ShopEntry& b) { return a.last_used > b.last_used; });
  if (open.bills > 0 || !open.uid.empty()) {
    open.folder = reg.active;
    open.open = true;
    list.insert(list.begin(), std::move(open));
  }
  return list;
}

Status switch_shop(Db& db, CounterSession& session, RootDir& root, ShellApi& app, const std::string& uid,
                   const std::string& phone) {
  ShopEntry open;
  {
    // The switch closes this shop for everyone at the counter.
    TV_TRY(DbLock conn, lock_db(db));
    TV_CHECK(require_owner(session, conn, "switching shops"));
    TV_TRY(open, this_pc_read(conn));
  }
  // The shop list keeps the number for the next start: nothing else goes in.
  if (!international_phone_ok(phone)) return AppError::invalid("not a valid phone number");
  TV_CHECK(register_shop_folder(root.path, open, uid, phone));
  std::clog << "switching shop; restarting" << std::endl;
  app.restart();
  return {};
}

Result<ThisPcInfo> this_pc(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return this_pc_summary(conn);
}

Result<std::optional<std::string>> take_pending_switch(RootDir& root, const std::string& uid) {
  return take_pending_shop(root.path, uid);
}

}  // namespace

void register_account_commands(CommandTable& t) {
  t.define("account_status", bound(account_status));
  t.define("link_account", bound(link_account_command, "uid", "phone"));
  t.define("register_device", bound(register_device, "idToken"));
  t.define("remove_device", bound(remove_device, "idToken", "installId"));
  t.define("device_removed", bound(device_removed_command));
  t.define("device_info", bound(device_info_command));
}

void register_staff_commands(CommandTable& t) {
  t.define("staff_save", bound(staff_save, "idToken", "form"));
  t.define("staff_remove", bound(staff_remove, "idToken", "phone"));
  t.define("staff_sync", bound(staff_sync, "staff"));
}

void register_this_pc_commands(CommandTable& t) {
  t.define("this_pc", bound(this_pc));
  t.define("pc_shops", bound(pc_shops));
  t.define("switch_shop", bound(switch_shop, "uid", "phone"));
  t.define("take_pending_switch", bound(take_pending_switch, "uid"));
}

}  // namespace tv
