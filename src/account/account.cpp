#include "account/account.h"
#include "platform/clock.h"

#include "command/bind.h"
#include "account/commands.h"
#include "base/ids.h"
#include "base/text.h"
#include "base/version.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "users/users.h"
#include "ipc/stored_text.h"
#include "platform/env.h"

namespace tv {

namespace {

constexpr const char* kNotLoggedIn = "not logged in";
constexpr const char* kNoInternet = "no internet: the computer could not reach Tavrelon";
constexpr const char* kLoginExpired = "login expired, please log in again";

// The platform this PC registers as: the service and the phone app know
// desktop PCs by this name.
constexpr const char* kPlatform = "windows";

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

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

Result<AccountStatus> account_status_read(sqlite3* conn) {
  AccountStatus s;
  TV_TRY(s.uid, setting_or(conn, setting_key::kAccountUid));
  TV_TRY(s.phone, setting_or(conn, setting_key::kAccountPhone));
  TV_TRY(s.device_code, setting_or(conn, setting_key::kDeviceCode));
  TV_TRY(s.device_status, setting_or(conn, setting_key::kDeviceStatus));
  TV_TRY(s.install_id, setting_or(conn, setting_key::kInstallId));
  return s;
}

Status link_account(Tx& tx, std::string_view uid, std::string_view phone) {
  if (trim_white_space(uid).empty()) return AppError::invalid("no account");
  TV_TRY(std::string linked, setting_or(tx, setting_key::kAccountUid));
  if (!linked.empty() && linked != uid) {
    TV_TRY(int64_t bills, query_int(tx, "SELECT count(*) FROM bills"));
    if (bills > 0)
      return AppError::conflict("this computer already has another shop's bills; log in with that shop's number");
    TV_CHECK(setting_set(tx, setting_key::kDeviceCode, ""));
    TV_CHECK(setting_set(tx, setting_key::kDeviceStatus, ""));
  }
  if (linked != uid) {
    TV_CHECK(setting_set(tx, setting_key::kAccountUid, uid));
    TV_CHECK(setting_set(tx, setting_key::kAccountLinkedAt, std::to_string(platform::now_ms())));
  }
  return setting_set(tx, setting_key::kAccountPhone, phone);
}

Status device_code_store(Tx& tx, const DeviceRegistration& reg) {
  TV_CHECK(setting_set(tx, setting_key::kDeviceStatus, reg.status));
  if (reg.status == "active" && is_device_code(reg.device_code))
    TV_CHECK(setting_set(tx, setting_key::kDeviceCode, reg.device_code));
  return {};
}

Result<AccountStatus> device_removed(sqlite3* conn) {
  TV_TRY(std::string status, setting_or(conn, setting_key::kDeviceStatus));
  if (status == "active") TV_CHECK(setting_set(conn, setting_key::kDeviceStatus, "removed"));
  return account_status_read(conn);
}

DeviceInfo device_info() {
  DeviceInfo d;
  if (auto name = platform::host_name(); name && platform::utf8_lossy(*name) == *name) d.model = *name;
  d.os_version = std::string("linux ") + kArch;
  d.app_version = kVersion;
  return d;
}

Result<std::string> account_base_url(sqlite3* conn) {
  std::string url;
  if (auto env = platform::env_nonempty(kAccountUrlEnv)) {
    url = std::move(*env);
  } else {
    TV_TRY(url, setting_or(conn, kAccountUrlSetting));
    if (url.empty()) url = kAccountUrlDefault;
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

AccountPost account_post(std::string_view base_url, std::string_view path, std::string_view id_token,
                         const ipc::json& body, std::chrono::milliseconds timeout) {
  AccountPost out;
  auto client = platform::make_http_client(timeout);
  if (!client) {
    out.state = AccountPost::State::NoClient;
    out.detail = client.error().message();
    return out;
  }
  platform::HttpRequest req;
  req.url = std::string(base_url) + std::string(path);
  req.headers = {{"Authorization", "Bearer " + std::string(id_token)}, {"Content-Type", "application/json"}};
  // nlohmann's plain json keeps object keys in byte order, as the service expects.
  req.body = body.dump();
  auto resp = (*client)->send(req);
  if (!resp) {
    out.state = AccountPost::State::NoAnswer;
    out.detail = resp.error().message();
    return out;
  }
  out.response = std::move(*resp);
  return out;
}

namespace {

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

}  // namespace

void register_account_commands(CommandTable& t) {
  t.define("account_status", bound(account_status));
  t.define("link_account", bound(link_account_command, "uid", "phone"));
  t.define("register_device", bound(register_device, "idToken"));
  t.define("remove_device", bound(remove_device, "idToken", "installId"));
  t.define("device_removed", bound(device_removed_command));
  t.define("device_info", bound(device_info_command));
}

}  // namespace tv
