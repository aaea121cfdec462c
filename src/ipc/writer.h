// The compact JSON text of every answer and stored text of the core.
//
// The text is binding: the shop profile text is compared byte for byte and
// the bill line text is hashed into the bills' chain. So the core never uses
// the library's own dump for these, only write_compact:
// - no spaces or line breaks; object keys in insertion order (ordered_json);
// - whole numbers in plain decimal, floats through format_f64 (2.0, 1e16,
//   -0.0; NaN and infinities as null);
// - only the double quote, the backslash and bytes below 0x20 are escaped
//   (\b \t \n \f \r, else \u00XX in lower case); the slash and non-ASCII
//   text are written as they are. A byte sequence that is not UTF-8 is
//   written as U+FFFD so that an answer never fails on one bad name.
//
// Records convert to ojson through their `to_json(ojson&, const X&)`
// (nlohmann's convention, so `ojson(x)`, lists and optional values work).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tv::ipc {

using ojson = nlohmann::ordered_json;

std::string write_compact(const ojson& v);
void write_compact(const ojson& v, std::string& out);  // appends

// Appends `s` as a JSON string by the rules above.
void append_json_string(std::string& out, std::string_view s);

}  // namespace tv::ipc

// An empty optional is written as null.
namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  template <class BasicJson>
  static void to_json(BasicJson& j, const std::optional<T>& v) {
    if (v) j = *v;
    else j = nullptr;
  }
};
}  // namespace nlohmann
