/*
 * Checks the two pure functions behind the customer list's filter: one turns a segment name into
 * its number, the other decides whether a row stays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "growth/crm.h"
#include "support.h"

namespace tv {
namespace {

TEST(Crm, CrmRowFilter) {
  // Names are matched by exact case; an unknown one gives no number.
  EXPECT_EQ(parse_segment("vip"), 0);
  EXPECT_EQ(parse_segment("no_visits"), 6);
  EXPECT_EQ(parse_segment("VIP"), std::nullopt);

  // These numbers are parse_segment's: regular finds 4 and new finds 1, which are not their places
  // in the dashboard's list.
  const CrmKey ravi{.name = "Ravi Kumar", .phone = "919876543210", .udhaar_paise = 1, .birthday_soon = false,
                    .segment = 4};
  const CrmKey sita{.name = "\u0938\u0940\u0924\u093E", .phone = "", .udhaar_paise = 0, .birthday_soon = true,
                    .segment = 1};
  // Segment and search must both pass, and an empty one lets the row through.
  struct Case { const CrmKey* row; const char* segment; const char* search; bool stays; };
  const Case cases[] = {
      {&ravi, "", "", true},
      {&ravi, "udhaar", "", true},
      {&sita, "udhaar", "", false},
      {&ravi, "Udhaar", "", false},  // not the udhaar filter, and no segment by that name
      {&sita, "birthday", "", true},
      {&ravi, "birthday", "", false},
      {&ravi, "regular", "", true},
      {&ravi, "new", "", false},
      {&sita, "new", "\u0938\u0940", true},
      {&ravi, "nonsense", "", false},
      {&ravi, "", "kumar", true},
      {&ravi, "", "Kumar", false},   // the caller lower-cases the search text
      {&ravi, "", "98765", true},    // digits find the phone
      {&sita, "", "98765", false},
      {&ravi, "regular", "zzz", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crm_row_matches(*c.row, c.segment, c.search), c.stays)
        << c.row->name << " / " << c.segment << " / " << c.search;
}

}  // namespace
}  // namespace tv
