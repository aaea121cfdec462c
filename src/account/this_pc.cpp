/*
 * Builds a snapshot of the open shop from the bill totals, the owner row and the account settings.
 * The summary does most of the reading; the registry entry is made on top of it by adding the
 * account's uid and the present time, and a locking wrapper serves callers that don't hold the
 * database yet.
 */
#include "account/this_pc.h"
#include "platform/clock.h"

#include "account/account.h"
#include "db/mod.h"
#include "db/sqlite.h"

namespace tv {

Result<ThisPcInfo> this_pc_summary(sqlite3* conn) {
  ThisPcInfo info;
  {
    // With no bills MAX gives NULL, so COALESCE turns the last bill time into 0.
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT count(*), COALESCE(MAX(timestamp), 0) FROM bills WHERE is_deleted = 0"));
    TV_TRY(bool row, st.step());
    if (row) {
      info.bills = st.col_int(0);
      info.last_bill_at = st.col_int(1);
    }
  }
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT shop_name FROM owner WHERE id = 1"));
    TV_TRY(bool row, st.step());
    if (row) info.shop_name = st.col_text(0);
  }
  TV_TRY(info.phone, setting_or(conn, setting_key::kAccountPhone));
  TV_TRY(info.device_code, setting_or(conn, setting_key::kDeviceCode));
  TV_TRY(std::string linked, setting_or(conn, setting_key::kAccountLinkedAt));
  // Text that doesn't parse as a number becomes 0 instead of failing the summary.
  info.linked_at = parse_setting_i64(linked).value_or(0);
  return info;
}

Result<ShopEntry> this_pc_read(sqlite3* conn) {
  TV_TRY(ThisPcInfo info, this_pc_summary(conn));
  TV_TRY(std::string uid, setting_or(conn, setting_key::kAccountUid));
  return ShopEntry{.folder = "",
                   .uid = std::move(uid),
                   .phone = std::move(info.phone),
                   .shop_name = std::move(info.shop_name),
                   .bills = info.bills,
                   .last_used = platform::now_ms(),
                   .open = false};
}

Result<ShopEntry> this_shop_entry(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return this_pc_read(conn);
}

}  // namespace tv
