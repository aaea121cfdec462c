// Picture receipts: the 1-bit rows that the front end drew, sent as ESC/POS
// raster bands. Rows are `width` bytes each, the leftmost dot in the high
// bit, a set bit black; the core copies them unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"
#include "printing/escpos.h"

namespace tv {

inline constexpr uint32_t kMaxPictureWidthBytes = 128;  // 1024 dots
inline constexpr uint32_t kRowsPerBand = 128;

// The bytes per row from the "width-bytes" header: a plain decimal number
// 1 to 128 that divides the body's length; else "picture has the wrong size".
Result<uint32_t> picture_width(std::optional<std::string_view> header, size_t body_len);

// Initialise, every row in bands of at most 128 rows (a tall picture takes
// more bands, never fewer rows), three feeds, the cut and, when asked, the
// drawer pulse.
Bytes picture_stream(std::span<const uint8_t> rows, uint32_t width, bool drawer);

}  // namespace tv
