// Reading a record back from a text the core stored itself: the strict
// reader of parse_stored, then the record's own reader. Either the whole
// record or an `Invalid` error with the reader's description; a damaged
// text is never partly used, never reported to the user and never
// rewritten by reading.
#pragma once

#include <string_view>

#include "base/error.h"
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

}  // namespace tv::ipc
