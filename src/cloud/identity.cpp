#include "cloud/identity.h"

#include "db/settings.h"

namespace tv {

Result<std::string> push_identity(sqlite3* conn, std::string_view uid) {
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (uid.empty() || account != uid) return std::string("not_logged_in");
  TV_TRY(std::optional<std::string> restore_state, setting_get(conn, "restore_state"));
  TV_TRY(std::string restore_uid, setting_or(conn, "restore_uid"));
  if (restore_state != "done" || restore_uid != uid) return std::string("first_download");
  TV_TRY(std::string install_id, setting_or(conn, setting_key::kInstallId));
  if (install_id.empty()) return std::string("no_install_id");
  return std::string();
}

}  // namespace tv
