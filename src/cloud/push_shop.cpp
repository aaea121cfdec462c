/*
 * Builds the two documents about the shop itself, the owner's profile and the shop settings. Each
 * goes up only while its mark stands: is_synced = 0 on the owner row, or "1" in the dirty setting.
 * Nothing here clears a mark, so a document is built again on each call until that happens
 * elsewhere. Both carry a version out with them, updated_at beside the profile and the settings
 * version in the key.
 */
#include <algorithm>

#include "base/text.h"
#include "cloud/push_docs.h"
#include "cloud/push_values.h"
#include "db/settings.h"
#include "shop/business.h"
#include "shop/profile.h"

namespace tv {

using ipc::ojson;

namespace {

// "+" and at least one digit: a country prefix cut whole from the number.
bool is_phone_prefix(std::string_view s) {
  // "+91" passes; "+" alone and "+91 " with a space do not.
  return s.size() >= 2 && s[0] == '+' && std::all_of(s.begin() + 1, s.end(), [](char c) { return is_ascii_digit(c); });
}

}  // namespace

std::optional<std::string> owner_cloud_phone(std::string_view local_phone,
                                             const std::optional<std::string>& cloud_phone) {
  const std::string local = digits_only(local_phone);
  // A missing cloud phone means nothing is known, so nothing is sent; a known one without digits
  // gets the default prefix below.
  if (local.empty() || !cloud_phone) return std::nullopt;
  const std::string cloud = digits_only(*cloud_phone);
  if (cloud.empty()) return "+91" + local;
  // Only digits are compared, so spaces and a country code make no difference.
  if (cloud.ends_with(local)) return std::nullopt;
  constexpr size_t kLocalDigits = 10;
  const std::string_view c = *cloud_phone;
  if (c.size() > kLocalDigits && c.starts_with('+')) {
    // Cuts the last ten characters, not digits. "+44" and ten digits leaves "+44", which is kept
    // for the new number; a space after "+44" ends up in the prefix, fails the test and leads to
    // "+91".
    const std::string_view prefix = c.substr(0, c.size() - kLocalDigits);
    if (is_phone_prefix(prefix)) return std::string(prefix) + local;
  }
  return "+91" + local;
}

Result<std::optional<std::pair<int64_t, ojson>>> owner_profile_doc(sqlite3* conn, std::string_view install_id) {
  using Answer = std::optional<std::pair<int64_t, ojson>>;
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT shop_name, address, phone, gstin, gst_type, gst_exclusive, gst_default_rate, "
                                "round_off, updated_at FROM owner WHERE id = 1 AND is_synced = 0"));
  TV_TRY(bool found, st.step());
  if (!found) return Answer();
  ColumnReader r(st);
  const std::string shop_name = r.t(0), address = r.t(1), phone = r.t(2), gstin = r.t(3), gst_type = r.t(4);
  const bool exclusive = r.b(5);
  const double default_rate = r.d(6);
  const bool round_off = r.b(7);
  const int64_t updated_at = r.i(8);
  TV_CHECK(r.status());
  TV_TRY(std::optional<std::string> cloud_phone, setting_get(conn, "cloud_owner_phone"));
  TV_TRY(std::string upi_id, setting_or(conn, setting_key::kUpiId, ""));
  TV_TRY(int64_t daily_target, setting_i64_or(conn, setting_key::kDailyTarget, 0));

  ojson d = ojson::object();
  d["shopName"] = shop_name;
  d["address"] = address;
  d["gstType"] = gst_type;
  d["gstExclusive"] = exclusive;
  d["gstDefaultRate"] = default_rate;
  d["roundOff"] = round_off;
  d["upiId"] = upi_id;
  d["dailyTargetPaise"] = daily_target;
  d["uploadDevice"] = std::string(install_id);
  // gstType always goes, but without one the gstin key is left out, not sent empty.
  if (!gst_type.empty()) d["gstin"] = gstin;
  if (auto sent = owner_cloud_phone(phone, cloud_phone)) d["phone"] = *sent;
  return Answer(std::pair{updated_at, std::move(d)});
}

Result<std::optional<PushDoc>> shop_settings_doc(sqlite3* conn, std::string_view install_id) {
  TV_TRY(std::string dirty, setting_or(conn, setting_key::kShopSettingsDirty));
  if (dirty != "1") return std::optional<PushDoc>();
  TV_TRY(int64_t lock_minutes, bill_edit_lock_minutes(conn));
  TV_TRY(std::optional<ipc::json> business, business_profile_doc(conn));
  // Serves as the key's stamp, so a new version gives a new key.
  TV_TRY(int64_t version, read_shop_settings_ver(conn));

  ojson d = ojson::object();
  d["billEditLockMinutes"] = lock_minutes;
  d["uploadDevice"] = std::string(install_id);
  // Without a business profile object the lock minutes still go up alone.
  if (business && business->is_object()) {
    for (const char* key : {"businessKind", "modulesOn", "modulesOff"})
      if (business->contains(key)) d[key] = ipc::to_ojson((*business)[key]);
    // The contains test keeps a profile key from replacing the lock minutes or the upload device
    // set above.
    for (const auto& [key, value] : business->items())
      if (!d.contains(key)) d[key] = ipc::to_ojson(value);
  }
  return std::optional<PushDoc>(merge_push_doc(push_key("settings", 0, version), "settings", "shop", std::move(d)));
}

}  // namespace tv
