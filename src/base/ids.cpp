/*
 * Makes cloud ids from a prefix, device code and row id, and reads them back for ownership checks
 * and labels. bill_cloud_id sets the format; minted_here rebuilds an id with it and compares,
 * while bill_label takes one apart. Bad input gives no id, false or a plainer label instead of an
 * error.
 */
#include "base/ids.h"

#include <algorithm>

#include "base/text.h"

namespace tv {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_digit(c); });
}

}  // namespace

bool is_device_code(std::string_view code) {
  return code.size() >= 2 && code.size() <= 7 && code[0] >= 'A' && code[0] <= 'Z' && all_digits(code.substr(1));
}

std::optional<std::string> bill_cloud_id(std::string_view prefix, std::optional<std::string_view> device,
                                         int64_t row_id) {
  // No id is made from a bad row id or device code, so minted_here is false for them too.
  if (row_id <= 0 || !device || !is_device_code(*device)) return std::nullopt;
  std::string id(prefix);
  if (*device != kMainDevice) {
    id += *device;
    id += '_';
  }
  return id + std::to_string(row_id);
}

bool cloud_id_of_device(std::string_view cloud_id, std::string_view device) {
  if (device.empty()) return false;
  // The underscores on both sides keep "C2" from matching inside "bill_C21_5".
  const std::string probe = "_" + std::string(device) + "_";
  return cloud_id.find(probe) != std::string_view::npos;
}

bool minted_here(std::string_view cloud_id, std::string_view prefix, std::string_view device, int64_t row_id) {
  const auto own = bill_cloud_id(prefix, device, row_id);
  return own && *own == cloud_id;
}

bool sale_is_own(std::string_view cloud_id, int64_t row_id, std::string_view device) {
  return cloud_id.empty() || minted_here(cloud_id, "bill_", device, row_id);
}

std::string bill_label(std::optional<std::string_view> cloud_id, int64_t number,
                       std::optional<std::string_view> device) {
  constexpr std::string_view kBill = "bill_";
  if (cloud_id && cloud_id->starts_with(kBill)) {
    const std::string_view rest = cloud_id->substr(kBill.size());
    // "bill_C2_15" splits into "C2" and "15". If either part is malformed, as in "bill_C2_1_5",
    // the label falls back to the number below.
    if (const size_t cut = rest.find('_'); cut != std::string_view::npos) {
      const std::string_view head = rest.substr(0, cut), tail = rest.substr(cut + 1);
      if (is_device_code(head) && all_digits(tail)) return std::string(head) + "-" + std::string(tail);
    } else if (all_digits(rest)) {
      // Copied as text and not parsed, so leading zeros survive.
      return std::string(rest);
    }
  }
  if (device && is_device_code(*device) && *device != kMainDevice) return std::string(*device) + "-" + std::to_string(number);
  return std::to_string(number);
}

}  // namespace tv
