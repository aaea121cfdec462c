/*
 * Decides from the settings whether this PC may upload for an account. One check finds the waiting
 * reason; the other two build on it and add the device code, one to answer who uploads a batch,
 * the other to answer a text for the sync status.
 */
#include "cloud/identity.h"

#include "base/ids.h"
#include "db/settings.h"

namespace tv {

Result<std::string> push_identity(sqlite3* conn, std::string_view uid) {
  // The reasons are tested in order and the first one found is the answer, so a wrong account
  // hides an unfinished download.
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (uid.empty() || account != uid) return std::string("not_logged_in");
  TV_TRY(std::optional<std::string> restore_state, setting_get(conn, "restore_state"));
  TV_TRY(std::string restore_uid, setting_or(conn, "restore_uid"));
  // A finished restore counts only for the uid it was made for; a missing `restore_state` compares
  // unequal to "done".
  if (restore_state != "done" || restore_uid != uid) return std::string("first_download");
  TV_TRY(std::string install_id, setting_or(conn, setting_key::kInstallId));
  if (install_id.empty()) return std::string("no_install_id");
  return std::string();
}

Result<UploadGate> upload_identity(sqlite3* conn, std::string_view uid) {
  TV_TRY(std::string waiting, push_identity(conn, uid));
  if (!waiting.empty()) return UploadGate{.waiting = std::move(waiting)};
  TV_TRY(std::string code, setting_or(conn, setting_key::kDeviceCode));
  if (!is_device_code(code)) return AppError::invalid(std::string(kNoDeviceCode));
  // Not empty here: push_identity has already answered "no_install_id" for that case.
  TV_TRY(std::string install_id, setting_or(conn, setting_key::kInstallId));
  return UploadGate{.identity = UploadIdentity{
                        .device_code = std::move(code), .install_id = std::move(install_id), .uid = std::string(uid)}};
}

Result<std::string> upload_blocked(sqlite3* conn, std::string_view uid) {
  TV_TRY(std::string waiting, push_identity(conn, uid));
  if (!waiting.empty()) return waiting;
  TV_TRY(std::string code, setting_or(conn, setting_key::kDeviceCode));
  return is_device_code(code) ? std::string() : std::string(kNoDeviceCode);
}

}  // namespace tv
