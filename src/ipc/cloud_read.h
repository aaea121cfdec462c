// The readers of a pulled cloud document's fields:
// every piece of code that turns a `CloudDoc` into local rows reads its
// fields through these, the suppliers' appliers included, so that there is
// one set. A field that is absent, or of another JSON type than the reader
// wants, gives the reader's default ("", 0, 0.0, false); only a number out
// of its range (the ranges of the command records, ipc/range.h) fails. A
// `data` that is not a JSON object reads as empty. Keys match exactly. Pure
// functions: no database, no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ipc/range.h"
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
// The same readers for a count, a quantity, points, a percentage or a
// number of days: a number outside `range` is the Invalid "<key> is out of
// range", a contents error of the document (cloud/pull_docs.h).
Result<int64_t> json_i64(const ipc::json& data, std::string_view key, const ipc::Range& range);
Result<double> json_f64(const ipc::json& data, std::string_view key, const ipc::Range& range);
// The largest amount, either way, a document may carry: ₹1,000 crore, the
// amount range of every command record. Sums of stored rows stay far
// inside 64 bits with it.
inline constexpr int64_t kMaxCloudPaise = ipc::kMaxAmountPaise;
// Rupees as paise: x × 100 in double precision, rounded half away from zero;
// anything else 0. The one reader that fails: a number beyond
// kMaxCloudPaise is the Invalid "<key> is out of range", a contents error
// of the document (cloud/pull_docs.h).
Result<int64_t> json_paise(const ipc::json& data, std::string_view key);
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
