// QR codes drawn as SVG text.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// The SVG text of the text's QR code (level M, smallest version, 4-module
// quiet zone, a square of at least `min_px`). Invalid with the encoder's
// reason.
Result<std::string> qr_svg(std::string_view text, int min_px);

}  // namespace tv
