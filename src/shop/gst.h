// GST rules shared by the shop's details, bills and invoice buyers.
#pragma once

#include <string_view>

namespace tv {

// True when the text is a valid 15-character GSTIN: the character classes of
// each position, a state code of 1 to 38 or 97, and the check character.
// Upper case only: callers upper-case what was typed before testing.
bool gstin_check_char(std::string_view gstin);

}  // namespace tv
