// The shop's own details, its salesmen and its weighing-scale settings:
// `ShopForm`, `Salesman` and `ScaleSettings`. The readers test JSON kinds and
// presence and each number's range (ipc/range.h) only; the shop commands test
// the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/record.h"

namespace tv {

struct ShopForm {
  std::string name;
  std::string address;
  std::string phone;
  std::string gstin;
  std::string gst_type;  // empty, "REGULAR" or "COMPOSITION"
  bool gst_exclusive = false;
  double gst_default_rate = 0;
  bool round_off = false;
  bool operator==(const ShopForm&) const = default;
};

struct Salesman {
  std::optional<int64_t> id;  // none: a new salesman
  std::string code;
  std::string name;
  double commission_pct = 0;
  bool is_active = false;
  bool operator==(const Salesman&) const = default;
};

struct ScaleSettings {
  bool enabled = false;
  std::string mode;  // "weight" or "price"
  bool operator==(const ScaleSettings&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<ShopForm> {
  static constexpr std::string_view name = "ShopForm";
  static constexpr auto fields = std::tuple{
      req("name", &ShopForm::name),       req("address", &ShopForm::address),
      req("phone", &ShopForm::phone),     req("gstin", &ShopForm::gstin),
      req("gstType", &ShopForm::gst_type), req("gstExclusive", &ShopForm::gst_exclusive),
      req("gstDefaultRate", &ShopForm::gst_default_rate, kPercent), req("roundOff", &ShopForm::round_off)};
};

template <>
struct Record<Salesman> {
  static constexpr std::string_view name = "Salesman";
  static constexpr auto fields =
      std::tuple{opt("id", &Salesman::id), req("code", &Salesman::code), req("name", &Salesman::name),
                 req("commissionPct", &Salesman::commission_pct, kPercent), req("isActive", &Salesman::is_active)};
};

template <>
struct Record<ScaleSettings> {
  static constexpr std::string_view name = "ScaleSettings";
  static constexpr auto fields =
      std::tuple{req("enabled", &ScaleSettings::enabled), req("mode", &ScaleSettings::mode)};
};

}  // namespace tv::ipc
