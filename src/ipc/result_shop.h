// The shop's profile (answer of `shop_info` and `update_shop`; its text is
// compared byte for byte by `pull_shop`). shop/profile.h reads it from the
// `owner` row and the settings table.
//
// A default-built ShopProfile is the profile of a database without an owner
// row and without any of the settings keys.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ipc/record.h"

namespace tv {

struct ShopProfile {
  std::string name = "My Shop";
  std::string address;
  std::string phone;
  std::string gstin;
  std::string device_code;
  std::string counter = "1";
  std::string cashier = "Owner";
  bool gst_enabled = false;
  bool gst_composition = false;
  bool gst_exclusive = false;
  double gst_default_rate = 0;
  bool round_off = true;
  std::string business_type = "retail";
  std::string business_kind = "kirana";
  bool business_kind_set = false;
  std::vector<std::string> modules_on;
  std::vector<std::string> modules_off;
  bool setup_done = false;
  std::string upi_id;
  bool display_on_start = false;
  int64_t daily_target_paise = 0;
  int64_t bill_edit_lock_min = 0;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<ShopProfile> {
  static constexpr std::string_view name = "ShopProfile";
  static constexpr auto fields = std::tuple{
      req("name", &ShopProfile::name),
      req("address", &ShopProfile::address),
      req("phone", &ShopProfile::phone),
      req("gstin", &ShopProfile::gstin),
      req("deviceCode", &ShopProfile::device_code),
      req("counter", &ShopProfile::counter),
      req("cashier", &ShopProfile::cashier),
      req("gstEnabled", &ShopProfile::gst_enabled),
      req("gstComposition", &ShopProfile::gst_composition),
      req("gstExclusive", &ShopProfile::gst_exclusive),
      req("gstDefaultRate", &ShopProfile::gst_default_rate),
      req("roundOff", &ShopProfile::round_off),
      req("businessType", &ShopProfile::business_type),
      req("businessKind", &ShopProfile::business_kind),
      req("businessKindSet", &ShopProfile::business_kind_set),
      req("modulesOn", &ShopProfile::modules_on),
      req("modulesOff", &ShopProfile::modules_off),
      req("setupDone", &ShopProfile::setup_done),
      req("upiId", &ShopProfile::upi_id),
      req("displayOnStart", &ShopProfile::display_on_start),
      req("dailyTargetPaise", &ShopProfile::daily_target_paise),
      req("billEditLockMin", &ShopProfile::bill_edit_lock_min)};
};

}  // namespace tv::ipc
