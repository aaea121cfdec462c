// Reads an ESC/POS stream of the commands the receipt printer is sent back
// into readable tokens: "[init]", "[centre]", "[bold on]", "[size 11]",
// "[cut]", "[drawer]", "[raster WxH]" and each text line without its line
// feed. Any other byte sequence, or text left without a line feed before a
// command, is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tv::test {

struct Decoded {
  std::vector<std::string> tokens;
  std::vector<std::vector<uint8_t>> bands;  // the dots of each raster band
};

inline Decoded decode_escpos(const std::vector<uint8_t>& b) {
  Decoded d;
  std::string text;
  bool pending = false;
  auto has = [&](size_t i, std::initializer_list<uint8_t> seq) {
    if (i + seq.size() > b.size()) return false;
    size_t k = i;
    for (uint8_t v : seq)
      if (b[k++] != v) return false;
    return true;
  };
  auto command = [&](std::string token) {
    if (pending) ADD_FAILURE() << "text without a line feed before " << token << ": " << text;
    text.clear();
    pending = false;
    d.tokens.push_back(std::move(token));
  };
  for (size_t i = 0; i < b.size();) {
    const uint8_t c = b[i];
    if (c == 0x0A) {
      d.tokens.push_back(text);
      text.clear();
      pending = false;
      ++i;
    } else if (has(i, {0x1B, 0x40})) {
      command("[init]"), i += 2;
    } else if (has(i, {0x1B, 0x61}) && i + 2 < b.size() && b[i + 2] <= 1) {
      command(b[i + 2] ? "[centre]" : "[left]"), i += 3;
    } else if (has(i, {0x1B, 0x45}) && i + 2 < b.size() && b[i + 2] <= 1) {
      command(b[i + 2] ? "[bold on]" : "[bold off]"), i += 3;
    } else if (has(i, {0x1D, 0x21, 0x11}) || has(i, {0x1D, 0x21, 0x00})) {
      command(b[i + 2] ? "[size 11]" : "[size 00]"), i += 3;
    } else if (has(i, {0x1D, 0x56, 0x42, 0x00})) {
      command("[cut]"), i += 4;
    } else if (has(i, {0x1B, 0x70, 0x00, 0x19, 0xFA})) {
      command("[drawer]"), i += 5;
    } else if (has(i, {0x1D, 0x76, 0x30, 0x00}) && i + 8 <= b.size()) {
      const size_t w = b[i + 4] | b[i + 5] << 8, h = b[i + 6] | b[i + 7] << 8;
      if (i + 8 + w * h > b.size()) {
        ADD_FAILURE() << "raster band runs past the end";
        break;
      }
      command("[raster " + std::to_string(w) + "x" + std::to_string(h) + "]");
      d.bands.emplace_back(b.begin() + static_cast<long>(i + 8), b.begin() + static_cast<long>(i + 8 + w * h));
      i += 8 + w * h;
    } else if (c >= 0x20 && c != 0x7F) {
      text.push_back(static_cast<char>(c));
      pending = true;
      ++i;
    } else {
      ADD_FAILURE() << "unknown byte " << int(c) << " at " << i;
      ++i;
    }
  }
  if (pending) ADD_FAILURE() << "text after the last line feed: " << text;
  return d;
}

}  // namespace tv::test
