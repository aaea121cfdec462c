// Reading command arguments from JSON, with the failure details the front
// end shows ("invalid type: floating point `2.0`, expected i64").
//
// Read<T>::from(json, out) returns nothing on success and the detail text on
// failure. Records get theirs from their declared tables (ipc/record.h);
// the texts come from ipc/json.h's readers.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tv::ipc {

using json = nlohmann::json;            // arguments: keys in byte order, last repeat wins
using ojson = nlohmann::ordered_json;   // answers and stored texts: keys in declaration order
using Detail = std::optional<std::string>;

// How a refused value is named in a detail: "string \"yes\"", "integer `5`", "map" …
std::string found(const json& j);
std::string invalid_type(const json& j, std::string_view wanted);
std::string invalid_value(const json& j, std::string_view wanted);

template <class T, class Enable = void>
struct Read;

// The TypeScript text of a type with a reader or writer of its own (not a
// record): `static constexpr std::string_view text`. See ipc/ts_type.h.
template <class T>
struct TsType;

template <class T>
Detail read(const json& j, T& out) { return Read<T>::from(j, out); }

template <>
struct Read<bool> {
  static Detail from(const json& j, bool& out);
};
template <>
struct Read<std::string> {
  static Detail from(const json& j, std::string& out);
};
template <>
struct Read<double> {
  static Detail from(const json& j, double& out);
};
template <>
struct Read<json> {
  static Detail from(const json& j, json& out) { out = j; return {}; }
};

// Integers: whole JSON numbers only, inside the type's range.
template <class T>
struct Read<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr const char* name() {
    if constexpr (std::is_signed_v<T>) {
      switch (sizeof(T)) { case 1: return "i8"; case 2: return "i16"; case 4: return "i32"; default: return "i64"; }
    } else {
      switch (sizeof(T)) { case 1: return "u8"; case 2: return "u16"; case 4: return "u32"; default: return "u64"; }
    }
  }
  static Detail from(const json& j, T& out) {
    if (j.is_number_unsigned()) {
      uint64_t u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return invalid_value(j, name());
      out = static_cast<T>(u);
      return {};
    }
    if (j.is_number_integer()) {
      int64_t s = j.get<int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (s < 0) return invalid_value(j, name());
        if (static_cast<uint64_t>(s) > static_cast<uint64_t>(std::numeric_limits<T>::max())) return invalid_value(j, name());
      } else {
        if (s < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            s > static_cast<int64_t>(std::numeric_limits<T>::max()))
          return invalid_value(j, name());
      }
      out = static_cast<T>(s);
      return {};
    }
    return invalid_type(j, name());
  }
};

template <class T>
struct Read<std::optional<T>> {
  static Detail from(const json& j, std::optional<T>& out) {
    if (j.is_null()) {
      out.reset();
      return {};
    }
    T v{};
    if (auto d = read(j, v)) return d;
    out = std::move(v);
    return {};
  }
};

template <class T>
struct Read<std::vector<T>> {
  static Detail from(const json& j, std::vector<T>& out) {
    if (!j.is_array()) return invalid_type(j, "a sequence");
    std::vector<T> v;
    v.reserve(j.size());
    for (const auto& e : j) {
      T item{};
      if (auto d = read(e, item)) return d;
      v.push_back(std::move(item));
    }
    out = std::move(v);
    return {};
  }
};

}  // namespace tv::ipc
