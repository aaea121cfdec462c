// Whether this PC may upload for an account: the waiting reason when it may
// not. Reads settings only; call with `Db` locked.
#pragma once

#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// "not_logged_in" (no uid, or not the linked account), "first_download"
// (this PC has not finished restoring that account), "no_install_id", or ""
// when the upload may start.
Result<std::string> push_identity(sqlite3* conn, std::string_view uid);

}  // namespace tv
