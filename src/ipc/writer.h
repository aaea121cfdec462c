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
// The answers to the front end are written with `Numbers::Figures`: its
// JavaScript reads every number as a double, which holds whole numbers
// exactly only within ±(2^53 − 1). There every whole number beyond that
// range, and every float beyond it or infinite, is written as the nearest
// end of the range (a saturated figure, as the sums that reach it are);
// NaN stays null. Stored and hashed texts keep their numbers as they are.
//
// Records convert to ojson through their `to_json(ojson&, const X&)`
// (nlohmann's convention, so `ojson(x)`, lists and optional values work).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tv::ipc {

using ojson = nlohmann::ordered_json;

// The largest whole number a double holds exactly, and every figure's bound
// in an answer.
inline constexpr int64_t kMaxFigure = (int64_t{1} << 53) - 1;

enum class Numbers { AsIs, Figures };

std::string write_compact(const ojson& v, Numbers numbers = Numbers::AsIs);
void write_compact(const ojson& v, std::string& out, Numbers numbers = Numbers::AsIs);  // appends

// A whole number or a float held to ±kMaxFigure as `Figures` writes it.
int64_t figure(int64_t v);
int64_t figure(uint64_t v);
double figure(double v);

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
