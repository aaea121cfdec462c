/*
 * Holds the record readers' failure texts and the deep copy from key-sorted JSON to ordered JSON
 * that the writers use.
 */
#include "ipc/record.h"

namespace tv::ipc {

namespace rec {

// read_object asks for this only after every key present has been read, so a bad value is reported
// before a missing one.
std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string too_short(size_t n, std::string_view name, size_t count) {
  return "invalid length " + std::to_string(n) + ", expected struct " + std::string(name) + " with " +
         std::to_string(count) + (count == 1 ? " element" : " elements");
}

std::string too_long(size_t n) { return "invalid length " + std::to_string(n) + ", expected fewer elements in array"; }

}  // namespace rec

std::string out_of_range(std::string_view key) { return std::string(key) + " is out of range"; }

ojson to_ojson(const json& j) {
  switch (j.type()) {
    case json::value_t::object: {
      ojson o = ojson::object();
      // The source iterates in byte order and the ordered object appends new keys, which keeps
      // that order.
      for (const auto& [k, v] : j.get_ref<const json::object_t&>()) o[k] = to_ojson(v);
      return o;
    }
    case json::value_t::array: {
      ojson a = ojson::array();
      for (const auto& v : j) a.push_back(to_ojson(v));
      return a;
    }
    case json::value_t::string: return j.get_ref<const std::string&>();
    case json::value_t::boolean: return j.get<bool>();
    // Each number kind has its own case, so 2.0 stays a float and 2 an integer.
    case json::value_t::number_unsigned: return j.get<uint64_t>();
    case json::value_t::number_integer: return j.get<int64_t>();
    case json::value_t::number_float: return j.get<double>();
    default: return nullptr;
  }
}

}  // namespace tv::ipc
