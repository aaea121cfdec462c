/*
 * Keeps the link between this database and one cloud account in the settings table, and makes the
 * HTTP posts to the account service. Linking and registration write through the caller's
 * transaction, so their settings are committed or dropped together. A caller reads the base
 * address under the database lock, releases it, and then posts, as the post itself needs no
 * database. Failures to build the client or get an answer come back as a state, not as an error
 * result.
 */
#include "account/account.h"
#include "platform/clock.h"

#include "base/ids.h"
#include "base/text.h"
#include "base/version.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "platform/env.h"

namespace tv {

namespace {

#if defined(__x86_64__)
// Set by the compiler's target, so it names the architecture the program was built for;
// device_info reports it.
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

}  // namespace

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
  // The trim serves this blank test only: uid is compared and stored as it was given.
  if (trim_white_space(uid).empty()) return AppError::invalid("no account");
  TV_TRY(std::string linked, setting_or(tx, setting_key::kAccountUid));
  if (!linked.empty() && linked != uid) {
    // Every row counts, with no filter on deleted bills, so a single one keeps the database with
    // its account.
    TV_TRY(int64_t bills, query_int(tx, "SELECT count(*) FROM bills"));
    if (bills > 0)
      return AppError::conflict("this computer already has another shop's bills; log in with that shop's number");
    // The code and status came from registering under the earlier account, so they are blanked
    // before the new one is stored.
    TV_CHECK(setting_set(tx, setting_key::kDeviceCode, ""));
    TV_CHECK(setting_set(tx, setting_key::kDeviceStatus, ""));
  }
  // Linking the same account again skips this and keeps the time of the first link; only the phone
  // below is rewritten.
  if (linked != uid) {
    TV_CHECK(setting_set(tx, setting_key::kAccountUid, uid));
    TV_CHECK(setting_set(tx, setting_key::kAccountLinkedAt, std::to_string(platform::now_ms())));
  }
  return setting_set(tx, setting_key::kAccountPhone, phone);
}

Status device_code_store(Tx& tx, const DeviceRegistration& reg) {
  TV_CHECK(setting_set(tx, setting_key::kDeviceStatus, reg.status));
  // The status is stored whatever it is, but a code only when active and well formed, so a refused
  // or malformed answer leaves the earlier code in place.
  if (reg.status == "active" && is_device_code(reg.device_code))
    TV_CHECK(setting_set(tx, setting_key::kDeviceCode, reg.device_code));
  return {};
}

Result<AccountStatus> device_removed(sqlite3* conn) {
  TV_TRY(std::string status, setting_or(conn, setting_key::kDeviceStatus));
  // A single write, so it needs no transaction; the status is then read back for the answer.
  if (status == "active") TV_CHECK(setting_set(conn, setting_key::kDeviceStatus, "removed"));
  return account_status_read(conn);
}

DeviceInfo device_info() {
  DeviceInfo d;
  // A host name that is not valid UTF-8 changes in the lossy conversion and fails this comparison,
  // which leaves the model empty.
  if (auto name = platform::host_name(); name && platform::utf8_lossy(*name) == *name) d.model = *name;
  d.os_version = std::string("linux ") + kArch;
  d.app_version = kVersion;
  return d;
}

Result<std::string> account_base_url(sqlite3* conn) {
  std::string url;
  // A non-empty environment value wins without the setting being read at all.
  if (auto env = platform::env_nonempty(kAccountUrlEnv)) {
    url = std::move(*env);
  } else {
    TV_TRY(url, setting_or(conn, kAccountUrlSetting));
    if (url.empty()) url = kAccountUrlDefault;
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  // Trailing slashes are gone by now, because account_post joins address and path as they are and
  // the paths begin with a slash.
  return url;
}

// Any HTTP reply counts as Answered, a 401 or 500 included, so callers check the state first and
// then the response's status. The response is filled only in that state.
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

}  // namespace tv
