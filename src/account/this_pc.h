// This PC and the shops kept on it: the summary of the open shop, its entry
// in the registry of shops (pc/shops.h), and the switch to another
// account's shop, which restarts the program.
//
// Reads `bills`, `owner` and the account settings; owns no table. The
// functions taking a `sqlite3*` want `Db` locked; the registry file is read
// and written without it.
#pragma once

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_app.h"
#include "ipc/shop_entry.h"

namespace tv {

struct Db;

// The open shop's phone, name, device code, bills and link time.
Result<ThisPcInfo> this_pc_summary(sqlite3* conn);

// The open shop's registry entry (`folder` empty, `lastUsed` now).
Result<ShopEntry> this_pc_read(sqlite3* conn);

// this_pc_read under a lock of its own.
Result<ShopEntry> this_shop_entry(Db& db);

}  // namespace tv
