// Whether this PC may upload for an account: the waiting reason when it may
// not. Reads settings only; call with `Db` locked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/push.h"

namespace tv {

// "not_logged_in" (no uid, or not the linked account), "first_download"
// (this PC has not finished restoring that account), "no_install_id", or ""
// when the upload may start.
Result<std::string> push_identity(sqlite3* conn, std::string_view uid);

// Who uploads this batch: `waiting` holds push_identity's reason, or is ""
// and `identity` is set. A PC without a valid device code can make no cloud
// id, so it is refused with an "invalid" error rather than answered an empty
// batch. Writes nothing.
struct UploadGate {
  std::string waiting;
  std::optional<UploadIdentity> identity;
};
Result<UploadGate> upload_identity(sqlite3* conn, std::string_view uid);

inline constexpr std::string_view kNoDeviceCode =
    "this computer has no device code yet: connect to the internet so that it registers with the shop";

// What holds the upload back, as the sync status shows it: push_identity's
// reason, else kNoDeviceCode while the upload would be refused for it, else "".
Result<std::string> upload_blocked(sqlite3* conn, std::string_view uid);

}  // namespace tv
