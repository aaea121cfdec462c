/*
 * Checks the width sent with a black and white picture and wraps its rows in printer commands.
 * picture_width makes sure the bytes form whole rows; picture_stream relies on that and would drop
 * an incomplete last row.
 */
#include "printing/raster.h"

#include <algorithm>

#include "printing/settings.h"

namespace tv {

Result<uint32_t> picture_width(std::optional<std::string_view> header, size_t body_len) {
  auto w = header ? plain_u32(*header) : std::nullopt;
  // The test for 0 comes before the remainder, which would otherwise divide by zero.
  if (!w || *w < 1 || *w > kMaxPictureWidthBytes || body_len % *w != 0)
    return AppError::invalid("picture has the wrong size");
  return *w;
}

Bytes picture_stream(std::span<const uint8_t> rows, uint32_t width, bool drawer) {
  auto put = [](Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); };
  Bytes out;
  out.reserve(rows.size() + 64);
  put(out, escpos::kInit);
  const size_t count = width ? rows.size() / width : 0;
  for (size_t top = 0; top < count; top += kRowsPerBand) {
    const size_t band = std::min<size_t>(kRowsPerBand, count - top);
    // Width and row count are sent low byte first with a zero high byte, so neither may exceed
    // 255.
    const uint8_t head[] = {0x1D, 0x76, 0x30, 0x00, static_cast<uint8_t>(width), 0x00, static_cast<uint8_t>(band),
                            0x00};
    out.insert(out.end(), std::begin(head), std::end(head));
    auto first = rows.begin() + static_cast<ptrdiff_t>(top * width);
    out.insert(out.end(), first, first + static_cast<ptrdiff_t>(band * width));
  }
  put(out, "\n\n\n");
  put(out, escpos::kCut);
  if (drawer) put(out, escpos::kDrawerPulse);
  return out;
}

}  // namespace tv
