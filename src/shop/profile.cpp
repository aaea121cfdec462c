/*
 * Validates and stores the shop's details, and assembles the profile from two sources: row 1 of
 * `owner` and the key-value settings. The store functions check or clamp their input before the
 * first write, so a refused form leaves the database as it was. Changes to `owner` and to the
 * daily target clear is_synced, which queues the row for upload; the logo is a setting and leaves
 * that mark alone. The readers of kinds, modules and the edit lock drop values they don't know
 * instead of failing.
 */
#include "shop/profile.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/base64.h"
#include "base/text.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "shop/gst.h"

namespace tv {

namespace {

constexpr std::string_view kPngPrefix = "data:image/png;base64,";
// Counts the whole data URL, prefix included, so the base64 text leaves room for a picture of just
// under 300,000 bytes.
constexpr size_t kMaxLogoBytes = 400'000;
// The slabs the screens offer, plus 0.25 for stones and 12 and 28 that older shops keep.
constexpr std::array<double, 8> kGstRates = {0, 0.25, 3, 5, 12, 18, 28, 40};

// Ten digits, or empty; a leading 0 or 91 is the trunk or country prefix.
Result<std::string> shop_phone(std::string_view typed) {
  if (auto d = ten_digit_phone(typed)) return std::move(*d);
  return AppError::invalid("enter a 10-digit mobile number");
}

Status write_owner_row(sqlite3* conn, const ShopForm& f, const std::string& name, const std::string& phone,
                       const std::string& gstin, std::string_view address) {
  // Row 1 is the one row written here, so the upsert serves first setup and later edits alike. On
  // conflict the columns not named keep their values.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO owner (id, shop_name, address, phone, gstin, gst_type, gst_exclusive, "
                                "gst_default_rate, round_off, is_synced, updated_at) "
                                "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9) "
                                "ON CONFLICT (id) DO UPDATE SET shop_name = excluded.shop_name, "
                                "address = excluded.address, phone = excluded.phone, gstin = excluded.gstin, "
                                "gst_type = excluded.gst_type, gst_exclusive = excluded.gst_exclusive, "
                                "gst_default_rate = excluded.gst_default_rate, round_off = excluded.round_off, "
                                "is_synced = 0, updated_at = excluded.updated_at"));
  return st.bind(1, name)
      .bind(2, address)
      .bind(3, phone)
      .bind(4, gstin)
      .bind(5, f.gst_type)
      .bind(6, int64_t{f.gst_exclusive})
      .bind(7, f.gst_default_rate)
      .bind(8, int64_t{f.round_off})
      .bind(9, platform::now_ms())
      .exec();
}

}  // namespace

Status store_shop_form(Tx& tx, const ShopForm& f) {
  const std::string name = join_words(f.name);
  if (name.empty()) return AppError::invalid("shop name is required");
  TV_TRY(std::string phone, shop_phone(f.phone));
  std::string gstin = ascii_upper(concat_pieces(f.gstin));
  // Without a GST type a typed GSTIN is dropped rather than checked, and read_shop_profile later
  // takes the empty type as GST off.
  if (f.gst_type.empty()) {
    gstin.clear();
  } else {
    if (f.gst_type != "REGULAR" && f.gst_type != "COMPOSITION") return AppError::invalid("unknown GST type");
    if (!gstin_check_char(gstin)) return AppError::invalid("GSTIN is not correct");
  }
  // Exact comparison works because the eight rates are exact in binary; 18.5 or NaN matches none
  // and is refused.
  if (std::find(kGstRates.begin(), kGstRates.end(), f.gst_default_rate) == kGstRates.end())
    return AppError::invalid("pick a GST rate");
  const std::string_view address = trim_white_space(f.address);

  // The owner row and its audit row share the caller's transaction, so on a failed audit write the
  // caller must roll back, or the change would stand without its trace.
  TV_CHECK(write_owner_row(tx, f, name, phone, gstin, address));
  return audit_write(tx, AuditRow{.action = "shop.update", .entity = "owner", .entity_id = 1});
}

Status store_shop_logo(sqlite3* conn, std::string_view data_url) {
  // The size is tested before decoding, so an oversized text costs no decode. The empty text
  // passes first and clears the logo.
  const bool ok = data_url.empty() || (data_url.size() <= kMaxLogoBytes && data_url.starts_with(kPngPrefix) &&
                                       base64_decode(data_url.substr(kPngPrefix.size())));
  if (!ok) return AppError::invalid("logo must be a small PNG picture");
  return setting_set(conn, setting_key::kShopLogo, data_url);
}

Status mark_owner_unsynced(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE owner SET is_synced = 0, updated_at = ?1 WHERE id = 1"));
  return st.bind(1, platform::now_ms()).exec();
}

Status store_daily_target(Tx& tx, int64_t paise) {
  // Out-of-range amounts are pulled in, not refused: -500 is stored as 0.
  const int64_t kept = std::clamp<int64_t>(paise, 0, kMaxDailyTargetPaise);
  TV_CHECK(setting_set(tx, setting_key::kDailyTarget, std::to_string(kept)));
  return mark_owner_unsynced(tx);
}

// ---- reading the profile ---------------------------------------------------

namespace {

// A new kind needs an entry here before read_business_kind returns it; until then it reads as not
// set.
constexpr std::array<std::string_view, 10> kKindIds = {"kirana",   "grocery", "medical", "electronics", "hardware",
                                                     "stationery", "bakery", "fruits",  "clothes",     "footwear"};
constexpr std::array<std::string_view, 4> kModuleIds = {"variants", "salesmen", "scale", "alterations"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

Result<std::vector<std::string>> read_module_list(sqlite3* conn, std::string_view key) {
  TV_TRY(auto text, setting_get(conn, key));
  std::vector<std::string> out;
  if (!text) return out;
  std::string_view rest = *text;
  // Walks the comma list: "variants, foo,scale" keeps variants and scale. The last piece has no
  // comma, so substr with npos takes the rest and the loop ends. Empty text gives one empty piece,
  // which matches no id.
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view piece = trim_white_space(rest.substr(0, comma));
    if (one_of(kModuleIds, piece)) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

Result<std::string> read_business_kind(sqlite3* conn) {
  TV_TRY(auto kind, setting_get(conn, setting_key::kBusinessKind));
  if (kind && one_of(kKindIds, *kind)) return std::move(*kind);
  // Reached when the stored kind is absent or unknown. The result is then derived, which
  // business_kind_is_set reports as false.
  TV_TRY(auto type, setting_get(conn, setting_key::kBusinessType));
  return std::string(type && *type == "fashion" ? "clothes" : "kirana");
}

Result<bool> business_kind_is_set(sqlite3* conn) {
  TV_TRY(auto kind, setting_get(conn, setting_key::kBusinessKind));
  return kind && one_of(kKindIds, *kind);
}

Result<std::pair<std::vector<std::string>, std::vector<std::string>>> read_modules(sqlite3* conn) {
  TV_TRY(auto on, read_module_list(conn, setting_key::kModulesOn));
  TV_TRY(auto off, read_module_list(conn, setting_key::kModulesOff));
  return std::pair{std::move(on), std::move(off)};
}

Result<int64_t> bill_edit_lock_minutes(sqlite3* conn) {
  TV_TRY(int64_t v, setting_i64_or(conn, setting_key::kBillEditLockMin, 0));
  // An hour, a day, 7 days or 30 days in minutes; other values, such as 90 or a negative one, read
  // as 0.
  return v == 60 || v == 1440 || v == 10080 || v == 43200 ? v : 0;
}

Result<ShopProfile> read_shop_profile(sqlite3* conn) {
  ShopProfile p;
  std::string gst_type;
  TV_TRY(auto st, Stmt::prepare(conn,
                                "SELECT shop_name, address, phone, gstin, gst_type, gst_exclusive, gst_default_rate, "
                                "round_off FROM owner WHERE id = 1"));
  TV_TRY(bool row, st.step());
  // Without an owner row the ShopProfile defaults stand and gst_type stays empty, so GST reads as
  // off.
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
  TV_TRY(p.device_code, setting_or(conn, setting_key::kDeviceCode, ""));
  TV_TRY(p.counter, setting_or(conn, setting_key::kCounter, "1"));
  TV_TRY(p.cashier, setting_or(conn, setting_key::kCashier, "Owner"));
  TV_TRY(p.business_type, setting_or(conn, setting_key::kBusinessType, "retail"));
  TV_TRY(p.business_kind, read_business_kind(conn));
  TV_TRY(p.business_kind_set, business_kind_is_set(conn));
  TV_TRY(auto modules, read_modules(conn));
  p.modules_on = std::move(modules.first);
  p.modules_off = std::move(modules.second);
  TV_TRY(p.setup_done, setting_flag(conn, setting_key::kSetupDone));
  TV_TRY(p.upi_id, setting_or(conn, setting_key::kUpiId, ""));
  TV_TRY(p.display_on_start, setting_flag(conn, setting_key::kDisplayOnStart));
  TV_TRY(p.daily_target_paise, setting_i64_or(conn, setting_key::kDailyTarget, 0));
  TV_TRY(p.bill_edit_lock_min, bill_edit_lock_minutes(conn));
  // Both flags come from the one stored type: COMPOSITION sets both, REGULAR just the first.
  p.gst_enabled = !gst_type.empty();
  p.gst_composition = gst_type == "COMPOSITION";
  return p;
}

}  // namespace tv
