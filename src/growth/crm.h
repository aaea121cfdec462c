// The CRM customer filter: segment, udhaar, birthday and the search text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

// What the filter reads of a CRM customer row.
struct CrmKey {
  std::string_view name;
  std::string_view phone;
  int64_t udhaar_paise = 0;
  bool birthday_soon = false;
  int segment = 0;  // the row's segment code
};

// "vip" 0, "new" 1, "at_risk" 2, "lost" 3, "regular" 4, "occasional" 5,
// "no_visits" 6, compared exactly; none for any other text.
std::optional<int> parse_segment(std::string_view name);

// True when the row stays: it passes the segment filter ("" all, "udhaar",
// "birthday", or a segment name) and the search text (already trimmed and
// lower-cased by the caller) is empty or found in the lower-cased name or
// in the phone.
bool crm_row_matches(const CrmKey& row, std::string_view segment, std::string_view search);

}  // namespace tv
