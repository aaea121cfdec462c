// The shop's cloud account on this PC: the link of the database to one
// account, this PC's registration with the account service, and the client
// of that service.
//
// Owns the settings keys `account_uid`, `account_phone`, `account_linked_at`,
// `device_code` and `device_status`, and the setting of the service's base
// address. Functions taking a `sqlite3*` want `Db` locked; the commands that
// call the service take the lock only around their database steps, never
// while they wait for an answer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/read.h"
#include "ipc/args_users.h"
#include "ipc/record.h"
#include "platform/http.h"

namespace tv {

// Where the account service lives: $TAVRELON_ACCOUNT_URL, else the setting,
// else the product's address.
inline constexpr const char* kAccountUrlEnv = "TAVRELON_ACCOUNT_URL";
inline constexpr const char* kAccountUrlSetting = "account.base_url";
inline constexpr const char* kAccountUrlDefault = "https://api.tavrelon.app";

inline constexpr auto kDeviceTimeout = std::chrono::seconds(20);
inline constexpr auto kStaffTimeout = std::chrono::seconds(25);

struct AccountStatus {
  std::string uid;
  std::string phone;
  std::string device_code;
  std::string device_status;
  std::string install_id;
};

struct DeviceRegistration {
  std::string status;
  std::string device_code;
};

struct DeviceInfo {
  std::string model;
  std::string os_version;
  std::string app_version;
};

// The five settings in order; stops at the first failing read.
Result<AccountStatus> account_status_read(sqlite3* conn);

// Binds the database to the account `uid`, all its settings in the caller's
// transaction; Conflict when another account's bills are here.
Status link_account(Tx& tx, std::string_view uid, std::string_view phone);

// Stores an answered registration in the caller's transaction.
Status device_code_store(Tx& tx, const DeviceRegistration& reg);

// "active" becomes "removed"; any other status stays.
Result<AccountStatus> device_removed(sqlite3* conn);

DeviceInfo device_info();

Result<std::string> account_base_url(sqlite3* conn);

// One POST of JSON to the account service with the owner's ID token.
struct AccountPost {
  enum class State { Answered, NoClient, NoAnswer } state = State::Answered;
  std::string detail;  // the client's error text when it could not be built
  platform::HttpResponse response;
};
AccountPost account_post(std::string_view base_url, std::string_view path, std::string_view id_token,
                         const ipc::json& body, std::chrono::milliseconds timeout);

// ---- staff members ----------------------------------------------------------

// The cloud rights object of a counter user's rights (normalised, no
// `returns`), keys in byte order.
ipc::json staff_request_body(const Perms& rights);

// POST /api/staff/<op>; nothing, or an Invalid error whose text begins "staff:".
Status staff_api_post(std::string_view base_url, std::string_view id_token, std::string_view op,
                      const ipc::json& body);

// The first counter user whose staff number is exactly `phone`; none for "".
Result<std::optional<CounterUser>> staff_user_by_phone(sqlite3* conn, std::string_view phone);

// Deactivates the staff user of `phone` (when there is one) and logs it, in
// the caller's transaction.
Status staff_deactivate(Tx& tx, std::string_view phone);

// Brings the staff users' names and rights in line with the cloud list, in
// the caller's transaction; true when a user changed.
Result<bool> staff_sync_apply(Tx& tx, const std::vector<CloudStaff>& staff);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<AccountStatus> {
  static constexpr std::string_view name = "AccountStatus";
  static constexpr auto fields = std::tuple{
      req("uid", &AccountStatus::uid),
      req("phone", &AccountStatus::phone),
      req("deviceCode", &AccountStatus::device_code),
      req("deviceStatus", &AccountStatus::device_status),
      req("installId", &AccountStatus::install_id)};
};

template <>
struct Record<DeviceRegistration> {
  static constexpr std::string_view name = "DeviceRegistration";
  static constexpr auto fields = std::tuple{
      req("status", &DeviceRegistration::status),
      req("deviceCode", &DeviceRegistration::device_code)};
};

template <>
struct Record<DeviceInfo> {
  static constexpr std::string_view name = "DeviceInfo";
  static constexpr auto fields = std::tuple{
      req("model", &DeviceInfo::model),
      req("osVersion", &DeviceInfo::os_version),
      req("appVersion", &DeviceInfo::app_version)};
};

}  // namespace tv::ipc
