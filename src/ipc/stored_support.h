// The support problem log: front-end error texts kept as one JSON array
// under the settings key `support_errors`, oldest first (read by
// app/problems.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/record.h"

namespace tv {

struct Problem {
  int64_t at = 0;  // Unix ms when it was logged
  std::string text;
  bool operator==(const Problem&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<Problem> {
  static constexpr std::string_view name = "Problem";
  static constexpr auto fields = std::tuple{req("at", &Problem::at), req("text", &Problem::text)};
};

}  // namespace tv::ipc
