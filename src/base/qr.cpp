/*
 * Encodes a text with libqrencode and draws the result as a single SVG path on a white square. The
 * pixel size of a module is a whole number, worked out from the code's width and the requested
 * minimum, so module edges fall on whole pixels.
 */
#include "base/qr.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <qrencode.h>

namespace tv {

namespace {

constexpr int kQuietModules = 4;

struct QrFree {
  void operator()(QRcode* q) const { QRcode_free(q); }
};

}  // namespace

Result<std::string> qr_svg(std::string_view text, int min_px) {
  const std::string data(text);
  // Cleared so that the ERANGE test below can't see a value left by an earlier call.
  errno = 0;
  // The string encoder picks the shortest segment modes but stops at a NUL;
  // such a text goes whole as bytes.
  std::unique_ptr<QRcode, QrFree> qr(
      data.find('\0') == std::string::npos
          ? QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)
          : QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                              QR_ECLEVEL_M));
  if (!qr) return AppError::invalid(errno == ERANGE ? "data too long" : "couldn't make the QR code");
  const int n = qr->width;
  const int side = n + 2 * kQuietModules;
  // Rounded up, and at least 1. A 21-module code has side 29; with min_px 100 that gives 4 pixels
  // a module and a picture of 116.
  const int u = std::max(1, (min_px + side - 1) / side);
  const std::string w = std::to_string(side * u);
  const std::string us = std::to_string(u);
  std::string svg = "<?xml version=\"1.0\" standalone=\"yes\"?>";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + w +
         "\" viewBox=\"0 0 " + w + " " + w + "\" shape-rendering=\"crispEdges\">";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + w + "\" fill=\"#fff\"/>";
  svg += "<path fill=\"#000\" d=\"";
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      // Only the lowest bit of each module byte tells dark from light; the others carry the
      // library's own marks.
      if (!(qr->data[row * n + col] & 1)) continue;
      svg += 'M' + std::to_string((col + kQuietModules) * u) + ',' + std::to_string((row + kQuietModules) * u) + 'h' +
             us + 'v' + us + "h-" + us + 'z';
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace tv
