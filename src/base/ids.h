// Cloud ids and bill labels, made from this PC's device code (the setting
// `device_code`) and a record's local row id. Pure functions: callers read
// `device_code` themselves.
//
// A device code is an upper-case ASCII letter followed by 1 to 6 ASCII
// digits ("C2", "M10"). "M1", the shop's main PC, adds no device part, so a
// shop with one PC gets plain numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

inline constexpr std::string_view kMainDevice = "M1";

bool is_device_code(std::string_view code);

// prefix + device + "_" + row id ("bill_C2_15"), prefix + row id on the main
// PC ("bill_15"); none for a row id below 1 or without a valid device code.
std::optional<std::string> bill_cloud_id(std::string_view prefix, std::optional<std::string_view> device,
                                         int64_t row_id);

// True when "_" + device + "_" occurs in the cloud id: it was minted on the
// PC with that code. Never true for an empty code, nor on the main PC, whose
// ids carry no device part.
bool cloud_id_of_device(std::string_view cloud_id, std::string_view device);

// True when the cloud id is exactly the one this PC gives that row
// (bill_cloud_id(prefix, device, row_id)); the main PC's own ids too.
bool minted_here(std::string_view cloud_id, std::string_view prefix, std::string_view device, int64_t row_id);

// A sale the upload sends whole, as this PC's own: one without a cloud id
// yet, or one whose cloud id this PC minted for that row.
bool sale_is_own(std::string_view cloud_id, int64_t row_id, std::string_view device);

// The bill's number as people read it: "C2-15" from a cloud id such as
// bill_C2_15 (the cloud id's own device part wins, "M1" included), "007"
// from bill_007, else this PC's device code and the number ("D3-8"), or
// the number alone on the main PC or without a device code.
std::string bill_label(std::optional<std::string_view> cloud_id, int64_t number,
                       std::optional<std::string_view> device);

}  // namespace tv
