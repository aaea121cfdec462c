// Reading a record back from a text the core stored itself: the strict
// reader of parse_stored, then the record's own reader. Either the whole
// record or an `Invalid` error with the reader's description; a damaged
// text is never partly used, never reported to the user and never
// rewritten by reading.
#pragma once

#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "db/mod.h"
#include "ipc/json.h"
#include "ipc/record.h"

namespace tv::ipc {

template <class T>
Result<T> read_stored(std::string_view text) {
  TV_TRY(json j, parse_stored(text));
  T v{};
  if (auto d = read(j, v)) return AppError::invalid(*d);
  return v;
}

// The record stored under a settings key; none when the key is absent or
// its text does not read. Only a database error fails. Call with `Db` locked.
template <class T>
Result<std::optional<T>> stored_setting(sqlite3* conn, std::string_view key) {
  TV_TRY(auto text, setting_get(conn, key));
  if (!text) return std::optional<T>{};
  auto v = read_stored<T>(*text);
  if (!v) return std::optional<T>{};
  return std::optional<T>{std::move(*v)};
}

}  // namespace tv::ipc
