// The readers of a pulled cloud document's fields:
// every piece of code that turns a `CloudDoc` into local rows reads its
// fields through these, the suppliers' appliers included, so that there is
// one set. None of them fails: a field that is absent, or of another JSON
// type than the reader wants, gives the reader's default ("", 0, 0.0,
// false). A `data` that is not a JSON object reads as empty. Keys match
// exactly. Pure functions: no database, no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/read.h"

namespace tv {

// A text trimmed of Unicode white space at both ends; a number as the JSON
// writer prints it (12, 12.5, 12.0); anything else "".
std::string json_str(const ipc::json& data, std::string_view key);
// An integer as itself (an unsigned one above the signed range: INT64_MAX);
// a fraction cut toward zero and clamped; anything else (a text of digits
// too) 0.
int64_t json_i64(const ipc::json& data, std::string_view key);
// A number as a double; anything else, or a value that is not finite, 0.
double json_f64(const ipc::json& data, std::string_view key);
// Rupees as paise: x × 100 in double precision, rounded half away from zero,
// clamped to 64 bits; anything else 0.
int64_t json_paise(const ipc::json& data, std::string_view key);
// A JSON boolean; anything else (1, "true") false.
bool json_bool(const ipc::json& data, std::string_view key);
// A reference to another record: json_str of `cloud_key` when not empty;
// else, when `number_key` holds a number of 1 or more (read as json_i64
// reads it), `prefix` followed by it; else "" (no such record named).
std::string json_cloud_ref(const ipc::json& data, std::string_view cloud_key, std::string_view number_key,
                           std::string_view prefix);

// The field itself, or null when `data` is no object or has no such key.
const ipc::json* json_field(const ipc::json& data, std::string_view key);

}  // namespace tv
