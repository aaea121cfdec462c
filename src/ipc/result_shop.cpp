/*
 * Gathers the shop's profile from the `owner` row and the settings keys. Settings with a fixed set
 * of values are checked on reading: an unknown kind or lock time becomes a default and an unknown
 * module is dropped. `read_shop_profile` goes through the same small readers that other code can
 * call alone, so both follow the same rules.
 */
#include "ipc/result_shop.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "ipc/stored_settings.h"

namespace tv {

namespace {

// The size must match the list: one entry too few would leave an empty view at the end, and
// `one_of` would then accept empty text.
constexpr std::array<std::string_view, 10> kKinds = {"kirana",   "grocery", "medical", "electronics", "hardware",
                                                     "stationery", "bakery", "fruits",  "clothes",     "footwear"};
constexpr std::array<std::string_view, 4> kModules = {"variants", "salesmen", "scale", "alterations"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Just the exact text "1" is true; a missing key, "true" or "01" gives false.
Result<bool> setting_is_one(sqlite3* conn, std::string_view key) {
  TV_TRY(auto v, setting_get(conn, key));
  return v && *v == "1";
}

// Keeps the stored order and any repeats: "scale, foo,variants" gives "scale" and "variants",
// while "scale,scale" gives "scale" twice.
Result<std::vector<std::string>> read_module_list(sqlite3* conn, std::string_view key) {
  TV_TRY(auto text, setting_get(conn, key));
  std::vector<std::string> out;
  if (!text) return out;
  std::string_view rest = *text;
  for (;;) {
    size_t comma = rest.find(',');
    // Without a comma, `comma` is npos and substr takes all that is left, so the last piece needs
    // no case of its own.
    std::string_view piece = trim_white_space(rest.substr(0, comma));
    if (one_of(kModules, piece)) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

Result<std::string> read_business_kind(sqlite3* conn) {
  TV_TRY(auto kind, setting_get(conn, "business_kind"));
  if (kind && one_of(kKinds, *kind)) return std::move(*kind);
  TV_TRY(auto type, setting_get(conn, "business_type"));
  // An unknown stored kind ends here too, just like a missing one.
  return std::string(type && *type == "fashion" ? "clothes" : "kirana");
}

Result<bool> business_kind_is_set(sqlite3* conn) {
  TV_TRY(auto kind, setting_get(conn, "business_kind"));
  return kind && one_of(kKinds, *kind);
}

Result<std::pair<std::vector<std::string>, std::vector<std::string>>> read_modules(sqlite3* conn) {
  TV_TRY(auto on, read_module_list(conn, "modules_on"));
  TV_TRY(auto off, read_module_list(conn, "modules_off"));
  return std::pair{std::move(on), std::move(off)};
}

Result<int64_t> bill_edit_lock_minutes(sqlite3* conn) {
  TV_TRY(int64_t v, setting_i64_or(conn, "bill_edit_lock_min", 0));
  // 1440 is a day and stays; 90 is not on the list and becomes 0.
  return v == 60 || v == 1440 || v == 10080 || v == 43200 ? v : 0;
}

Result<ShopProfile> read_shop_profile(sqlite3* conn) {
  ShopProfile p;
  std::string gst_type;
  TV_TRY(auto st, Stmt::prepare(conn,
                                "SELECT shop_name, address, phone, gstin, gst_type, gst_exclusive, gst_default_rate, "
                                "round_off FROM owner WHERE id = 1"));
  TV_TRY(bool row, st.step());
  // Without a row the struct's defaults stand, such as "My Shop" and `round_off` true.
  if (row) {
    p.name = st.col_text(0);
    p.address = st.col_text(1);
    p.phone = st.col_text(2);
    p.gstin = st.col_text(3);
    gst_type = st.col_text(4);
    p.gst_exclusive = st.col_int(5) != 0;
    p.gst_default_rate = st.col_double(6);
    p.round_off = st.col_int(7) != 0;
  }
  TV_TRY(p.device_code, setting_or(conn, "device_code", ""));
  TV_TRY(p.counter, setting_or(conn, "counter", "1"));
  TV_TRY(p.cashier, setting_or(conn, "cashier", "Owner"));
  TV_TRY(p.business_type, setting_or(conn, "business_type", "retail"));
  TV_TRY(p.business_kind, read_business_kind(conn));
  // Tells a stored "kirana" from the fallback of the same name.
  TV_TRY(p.business_kind_set, business_kind_is_set(conn));
  TV_TRY(auto modules, read_modules(conn));
  p.modules_on = std::move(modules.first);
  p.modules_off = std::move(modules.second);
  TV_TRY(p.setup_done, setting_is_one(conn, "setup_done"));
  TV_TRY(p.upi_id, setting_or(conn, "upi_id", ""));
  TV_TRY(p.display_on_start, setting_is_one(conn, "display.on_start"));
  TV_TRY(p.daily_target_paise, setting_i64_or(conn, "daily_target", 0));
  TV_TRY(p.bill_edit_lock_min, bill_edit_lock_minutes(conn));
  // Empty text means off, so "COMPOSITION" sets both flags.
  p.gst_enabled = !gst_type.empty();
  p.gst_composition = gst_type == "COMPOSITION";
  return p;
}

}  // namespace tv
