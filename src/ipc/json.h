// The core's two JSON text readers.
//
// Both give a parsed value whose objects keep each key once and are visited
// in ascending byte order of their keys, and whose numbers keep three kinds:
// unsigned integer, negative integer and float (a number written with a
// fraction or an exponent, an integer outside both integer ranges, and -0).
// Only white space (space, tab, line feed, carriage return) may surround the
// one value, and objects and arrays nest at most 128 deep.
//
// - parse_args: the arguments of a command call. A repeated key keeps its
//   last value; more than kMaxArgItems elements and members are refused
//   before any value is built.
// - parse_stored: texts the core stored itself (settings, rights, snapshots).
//   A repeated key fails the text: a damaged text is never partly used.
//
// A failure is an `Invalid` error carrying the reader's description of the
// fault and its place ("trailing characters at line 1 column 3"); stored-text
// callers drop it and fall back to their defaults.
#pragma once

#include <string_view>

#include "base/error.h"
#include "ipc/read.h"

namespace tv::ipc {

inline constexpr int kMaxDepth = 128;
// The most array elements and object members a command's arguments may hold,
// refused before anything is built: the largest command, an import of
// 20,000 rows of 13 keys, holds under 300,000; a page of the cloud copy far
// fewer.
inline constexpr size_t kMaxArgItems = 1'000'000;

Result<json> parse_args(std::string_view text);
Result<json> parse_stored(std::string_view text);

}  // namespace tv::ipc
