// Strict Base64 (RFC 4648, standard alphabet, padded), for pictures the page
// sends. Anything a lenient decoder would pass over is refused: blanks, line
// breaks, a missing or misplaced "=", or stray bits in the last character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tv {

// The bytes, or nothing when the text is not strict Base64. "" decodes to "".
std::optional<std::string> base64_decode(std::string_view text);

// The decoded size of a text of that length, before decoding it: lets a
// caller refuse an oversized picture without allocating it.
size_t base64_decoded_size(std::string_view text);
// Standard alphabet, padded with "=".
std::string base64_encode(std::string_view bytes);

}  // namespace tv
