/*
 * Looks up one key of a cloud document and converts what it holds to text, an integer, a double,
 * paise, a boolean or a record reference. Lookups go through `json_field`, whose null covers both
 * a missing key and a `data` that is no object. The integer readers and `json_cloud_ref` share
 * `number_to_i64`, so they cut and clamp alike. Readers that can refuse a number return a
 * `Result`; the others fall back to a default.
 */
#include "ipc/cloud_read.h"

#include <cmath>
#include <limits>

#include "base/money.h"
#include "base/text.h"

namespace tv {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t clamp_to_i64(double d) {
  if (std::isnan(d)) return 0;
  // The constant is 2^63. INT64_MAX has no exact double and would round up to it, so the test is
  // >=; casting 2^63 itself would be undefined behaviour. Infinities end in these two tests as
  // well.
  if (d >= 9.2233720368547758e18) return kMax;
  if (d <= -9.2233720368547758e18) return kMin;
  return static_cast<int64_t>(d);
}

// `v` must be a number, which callers check first. The unsigned test comes before the integer one
// because nlohmann's `is_number_integer` is true for unsigned values too, and those above
// INT64_MAX would turn negative.
int64_t number_to_i64(const ipc::json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    return u > uint64_t(kMax) ? kMax : static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return clamp_to_i64(std::trunc(v.get<double>()));
}

}  // namespace

// The pointer leads into `data` and lasts only as long as that element does.
const ipc::json* json_field(const ipc::json& data, std::string_view key) {
  if (!data.is_object()) return nullptr;
  auto it = data.find(key);
  return it == data.end() ? nullptr : &*it;
}

std::string json_str(const ipc::json& data, std::string_view key) {
  const ipc::json* v = json_field(data, key);
  if (!v) return "";
  if (v->is_string()) return std::string(trim_white_space(v->get_ref<const std::string&>()));
  if (v->is_number()) return v->dump();
  return "";
}

int64_t json_i64(const ipc::json& data, std::string_view key) {
  const ipc::json* v = json_field(data, key);
  if (!v || !v->is_number()) return 0;
  return number_to_i64(*v);
}

double json_f64(const ipc::json& data, std::string_view key) {
  const ipc::json* v = json_field(data, key);
  if (!v || !v->is_number()) return 0;
  const double d = v->get<double>();
  return std::isfinite(d) ? d : 0;
}

Result<int64_t> json_i64(const ipc::json& data, std::string_view key, const ipc::Range& range) {
  const ipc::json* v = json_field(data, key);
  if (!v || !v->is_number()) return int64_t{0};
  // The range is tested before the fraction is cut: with an upper bound of 100, 100.4 is refused
  // although it would cut to 100.
  if (!range.contains(v->get<double>())) return AppError::invalid(ipc::out_of_range(key));
  return number_to_i64(*v);
}

// The default 0 is tested too, so an absent field passes only if `range` contains 0.
Result<double> json_f64(const ipc::json& data, std::string_view key, const ipc::Range& range) {
  const double d = json_f64(data, key);
  if (!range.contains(d)) return AppError::invalid(ipc::out_of_range(key));
  return d;
}

Result<int64_t> json_paise(const ipc::json& data, std::string_view key) {
  const ipc::json* v = json_field(data, key);
  if (!v || !v->is_number()) return int64_t{0};
  // Rounding matters: 19.99 * 100 is 1998.9999999999998 in doubles, which a cut would make 1998
  // instead of 1999.
  const int64_t paise = round_paise(v->get<double>() * 100.0);
  if (paise > kMaxCloudPaise || paise < -kMaxCloudPaise) return AppError::invalid(ipc::out_of_range(key));
  return paise;
}

bool json_bool(const ipc::json& data, std::string_view key) {
  const ipc::json* v = json_field(data, key);
  return v && v->is_boolean() && v->get<bool>();
}

// With the prefix "c-" and the number 7 the result is "c-7"; 0.9 cuts to 0 and gives "". A number
// under `cloud_key` is used as printed, without the prefix.
std::string json_cloud_ref(const ipc::json& data, std::string_view cloud_key, std::string_view number_key,
                           std::string_view prefix) {
  std::string s = json_str(data, cloud_key);
  if (!s.empty()) return s;
  const ipc::json* v = json_field(data, number_key);
  if (v && v->is_number()) {
    const int64_t n = number_to_i64(*v);
    if (n >= 1) return std::string(prefix) + std::to_string(n);
  }
  return "";
}

}  // namespace tv
