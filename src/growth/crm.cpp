/*
 * Tests one customer row against a segment filter and a search text, with a segment name's index
 * in kCrmSegmentNames serving as its code.
 */
#include "growth/crm.h"

#include <string>

#include "base/text.h"
#include "ipc/result_crm.h"

namespace tv {

std::optional<int> parse_segment(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kCrmSegmentNames)); ++i)
    if (name == kCrmSegmentNames[i]) return i;
  return std::nullopt;
}

bool crm_row_matches(const CrmKey& row, std::string_view segment, std::string_view search) {
  if (segment == "udhaar") {
    if (row.udhaar_paise < 1) return false;
  } else if (segment == "birthday") {
    if (!row.birthday_soon) return false;
  } else if (!segment.empty()) {
    // An unknown name gives no code and so rejects the row, rather than acting as no filter.
    auto code = parse_segment(segment);
    if (!code || *code != row.segment) return false;
  }
  if (search.empty()) return true;
  return to_lower(row.name).find(search) != std::string::npos || row.phone.find(search) != std::string_view::npos;
}

}  // namespace tv
