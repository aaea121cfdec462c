/*
 * Words the details for refused JSON values and reads the plain types. Each reader checks the
 * value's kind before converting, so a mismatch returns a detail and leaves `out` untouched.
 */
#include "ipc/read.h"

#include "ipc/number.h"

namespace tv::ipc {

std::string found(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (j.get<bool>() ? "true" : "false") + "`";
    // Kept apart from the signed case: 18446744073709551615 read as int64_t would print as -1.
    case json::value_t::number_unsigned: return "integer `" + std::to_string(j.get<uint64_t>()) + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(j.get<int64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + format_f64(j.get<double>()) + "`";
    // dump adds the quotes and escapes what is inside.
    case json::value_t::string: return "string " + json(j.get<std::string>()).dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

std::string invalid_type(const json& j, std::string_view wanted) {
  return "invalid type: " + found(j) + ", expected " + std::string(wanted);
}

std::string invalid_value(const json& j, std::string_view wanted) {
  return "invalid value: " + found(j) + ", expected " + std::string(wanted);
}

Detail Read<bool>::from(const json& j, bool& out) {
  if (!j.is_boolean()) return invalid_type(j, "a boolean");
  out = j.get<bool>();
  return {};
}

Detail Read<std::string>::from(const json& j, std::string& out) {
  if (!j.is_string()) return invalid_type(j, "a string");
  out = j.get<std::string>();
  return {};
}

Detail Read<double>::from(const json& j, double& out) {
  // Integers pass too: 5 reads as 5.0, and one beyond 2^53 may be rounded.
  if (!j.is_number()) return invalid_type(j, "f64");
  out = j.get<double>();
  return {};
}

}  // namespace tv::ipc
