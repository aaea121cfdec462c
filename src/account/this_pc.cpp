#include "account/this_pc.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "account/account.h"
#include "app/commands.h"
#include "app/shops.h"
#include "db/mod.h"
#include "db/sqlite.h"

namespace tv {

namespace {

// The other shops, most recently used first, behind the open one when it
// has bills or an account.
Result<std::vector<ShopEntry>> pc_shops(Db& db, const std::filesystem::path& root) {
  TV_TRY(ShopEntry open, this_shop_entry(db));
  TV_TRY(Registry reg, update_shop_registry(root, open));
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

Status switch_shop(Db& db, const std::filesystem::path& root, ShellApi& app, std::string_view uid,
                   std::string_view phone) {
  TV_TRY(ShopEntry open, this_shop_entry(db));
  TV_CHECK(register_shop_folder(root, open, uid, phone));
  std::clog << "switching shop; restarting" << std::endl;
  app.restart();
  return {};
}

}  // namespace

std::optional<int64_t> parse_decimal_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range is the larger one.
  int64_t v = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int d = c - '0';
    if (v < (kMin + d) / 10) return std::nullopt;
    v = v * 10 - d;
  }
  if (negative) return v;
  if (v == kMin) return std::nullopt;
  return -v;
}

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
  TV_TRY(info.phone, setting_or(conn, "account_phone"));
  TV_TRY(info.device_code, setting_or(conn, "device_code"));
  TV_TRY(std::string linked, setting_or(conn, "account_linked_at"));
  info.linked_at = parse_decimal_i64(linked).value_or(0);
  return info;
}

Result<ShopEntry> this_pc_read(sqlite3* conn) {
  TV_TRY(ThisPcInfo info, this_pc_summary(conn));
  TV_TRY(std::string uid, setting_or(conn, "account_uid"));
  return ShopEntry{.folder = "",
                   .uid = std::move(uid),
                   .phone = std::move(info.phone),
                   .shop_name = std::move(info.shop_name),
                   .bills = info.bills,
                   .last_used = now_ms(),
                   .open = false};
}

Result<ShopEntry> this_shop_entry(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return this_pc_read(conn);
}

void register_this_pc_commands(CommandTable& t) {
  t.define("this_pc", [](Invocation& in) {
    Db* db;
    if (!in.state("db", db)) return in.refusal();
    auto lock = lock_db(*db);
    if (!lock) return reply_error(lock.error());
    return in.result(this_pc_summary(*lock));
  });
  t.define("pc_shops", [](Invocation& in) {
    Db* db;
    RootDir* root;
    if (!in.state("db", db) || !in.state("root", root)) return in.refusal();
    return in.result(pc_shops(*db, root->path));
  });
  t.define("switch_shop", [](Invocation& in) {
    Db* db;
    RootDir* root;
    std::string uid, phone;
    if (!in.state("db", db) || !in.state("root", root) || !in.arg("uid", uid) || !in.arg("phone", phone))
      return in.refusal();
    return in.result(switch_shop(*db, root->path, in.app(), uid, phone));
  });
  t.define("take_pending_switch", [](Invocation& in) {
    RootDir* root;
    std::string uid;
    if (!in.state("root", root) || !in.arg("uid", uid)) return in.refusal();
    return in.result(take_pending_shop(root->path, uid));
  });
}

}  // namespace tv
