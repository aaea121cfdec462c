#include "account/this_pc.h"
#include "platform/clock.h"

#include <algorithm>
#include <iostream>

#include "account/account.h"
#include "command/bind.h"
#include "account/commands.h"
#include "pc/shops.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "users/users.h"

namespace tv {

namespace {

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

// The account's number as the sign-in gives it: the country code and the
// number, 8 to 15 digits (a leading + allowed), never starting with 0.
bool is_account_phone(std::string_view phone) {
  if (phone.starts_with('+')) phone.remove_prefix(1);
  return phone.size() >= 8 && phone.size() <= 15 && phone[0] != '0' &&
         std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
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
  if (!is_account_phone(phone)) return AppError::invalid("not a valid phone number");
  TV_CHECK(register_shop_folder(root.path, open, uid, phone));
  std::clog << "switching shop; restarting" << std::endl;
  app.restart();
  return {};
}

}  // namespace

Result<ThisPcInfo> this_pc_summary(sqlite3* conn) {
  ThisPcInfo info;
  {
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

namespace {

Result<ThisPcInfo> this_pc(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return this_pc_summary(conn);
}

Result<std::optional<std::string>> take_pending_switch(RootDir& root, const std::string& uid) {
  return take_pending_shop(root.path, uid);
}

}  // namespace

void register_this_pc_commands(CommandTable& t) {
  t.define("this_pc", bound(this_pc));
  t.define("pc_shops", bound(pc_shops));
  t.define("switch_shop", bound(switch_shop, "uid", "phone"));
  t.define("take_pending_switch", bound(take_pending_switch, "uid"));
}

}  // namespace tv
