// The key-value settings table and the one set of helpers that read and
// write it.
//
// Owns: the table `settings`. Each key belongs to the module that writes it
// (its header says which); the keys read in more than one module are named
// here. Call with `Db` locked. A write of several keys that belong together
// is made in one transaction (pass the `Tx`, which converts to the
// connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/stored_text.h"

namespace tv {

namespace setting_key {
// This installation's id (hex), made at the first start.
inline constexpr std::string_view kInstallId = "install_id";
// The linked cloud account and this PC's registration (account/).
inline constexpr std::string_view kAccountUid = "account_uid";
inline constexpr std::string_view kAccountPhone = "account_phone";
inline constexpr std::string_view kAccountLinkedAt = "account_linked_at";
inline constexpr std::string_view kDeviceCode = "device_code";
inline constexpr std::string_view kDeviceStatus = "device_status";
// The shop (shop/).
inline constexpr std::string_view kSetupDone = "setup_done";
inline constexpr std::string_view kShopLogo = "shop.logo";
inline constexpr std::string_view kDailyTarget = "daily_target";
inline constexpr std::string_view kCounter = "counter";
inline constexpr std::string_view kCashier = "cashier";
inline constexpr std::string_view kBusinessType = "business_type";
inline constexpr std::string_view kBusinessKind = "business_kind";
inline constexpr std::string_view kModulesOn = "modules_on";
inline constexpr std::string_view kModulesOff = "modules_off";
inline constexpr std::string_view kUpiId = "upi_id";
inline constexpr std::string_view kBillEditLockMin = "bill_edit_lock_min";
// "1" while the shop's settings changed since the cloud copy last took them.
inline constexpr std::string_view kShopSettingsDirty = "shop_settings_dirty";
// The counter's cart in progress (billing/); a saved sale clears it in its own
// transaction, so a crash just after the save never brings the sold items back.
inline constexpr std::string_view kOpenCart = "open_cart_json";
// The customer display opens with the program (app/).
inline constexpr std::string_view kDisplayOnStart = "display.on_start";
// When loyalty's hourly expiry sweep last ran, Unix ms (loyalty/).
inline constexpr std::string_view kLoyaltyExpiredAt = "loyalty.expired_at";
// From when bills made on phones earn points on this PC, Unix ms (loyalty/).
inline constexpr std::string_view kLoyaltyPhoneFrom = "loyalty.phone_from";
// The growth tools' settings, one JSON record (growth/settings.h).
inline constexpr std::string_view kGrowSettings = "grow.settings";
}  // namespace setting_key

Result<std::optional<std::string>> setting_get(sqlite3* conn, std::string_view key);

// This PC as its settings name it: the device code its registration gave it
// and the install id made at the first start. Every record this PC makes
// reads them here.
struct ThisDevice {
  std::optional<std::string> code;  // none when unset or empty
  std::string install_id;           // "" when unset
  std::optional<std::string_view> code_view() const {
    return code ? std::optional<std::string_view>(*code) : std::nullopt;
  }
};
Result<ThisDevice> this_device(sqlite3* conn);
// The setting's text, or `fallback` when the key has no row (a stored empty
// text stays empty).
Result<std::string> setting_or(sqlite3* conn, std::string_view key, std::string_view fallback = {});
Status setting_set(sqlite3* conn, std::string_view key, std::string_view value);
// No row for the key afterwards (none before is no fault).
Status setting_delete(sqlite3* conn, std::string_view key);

// The time every writer of the cloud copy shares: this PC's clock moved by
// how far the newest `syncedAt` a download saw stood ahead of it when seen
// (settings `cloud_seen_ms` and `cloud_offset_ms`); the clock alone before
// any. Which of two edits is later is judged in it, never by PC clocks.
Result<int64_t> shared_now_ms(sqlite3* conn, int64_t local_now);
// A download saw the cloud store a document at `cloud_ms`, at `local_now`
// here: a document newer than any seen before raises the offset; this PC's
// own upload also starts it, or lowers it by ten minutes or more (this PC's
// clock was set forward). Own uploads keep `cloud_own_seen_ms`.
Status saw_cloud_time(sqlite3* conn, int64_t cloud_ms, int64_t local_now, bool own_upload);

// True when the key's text is exactly "1".
Result<bool> setting_flag(sqlite3* conn, std::string_view key);

// A settings text as a signed decimal integer: an optional "+" or "-", then
// ASCII digits only, within the signed 64-bit range.
std::optional<int64_t> parse_setting_i64(std::string_view text);
// The key's integer, or `fallback` when absent or not an integer; the text
// is read whole, so a space makes it no integer.
Result<int64_t> setting_i64_or(sqlite3* conn, std::string_view key, int64_t fallback);
// Trimmed of White_Space at both ends first; 0 when absent or no integer.
Result<int64_t> setting_i64(sqlite3* conn, std::string_view key);

// The record stored under a key as JSON text; none when the key is absent or
// its text does not read (ipc::read_stored). Only a database error fails.
template <class T>
Result<std::optional<T>> stored_setting(sqlite3* conn, std::string_view key) {
  TV_TRY(auto text, setting_get(conn, key));
  if (!text) return std::optional<T>{};
  auto v = ipc::read_stored<T>(*text);
  if (!v) return std::optional<T>{};
  return std::optional<T>{std::move(*v)};
}

}  // namespace tv
