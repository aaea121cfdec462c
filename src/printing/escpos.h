// ESC/POS streams for the receipt printer: the text receipt of a saved bill,
// the test page and the drawer pulse, with the small text helpers they
// share. Everything here is pure: no database, no printer.
//
// Text receipts are English, 32 characters a line on paper below 80 mm and
// 48 from 80 mm up; free texts are reduced to printable ASCII.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/result_shop.h"
#include "ipc/stored_bill.h"

namespace tv {

namespace escpos {
using namespace std::string_view_literals;  // the streams hold zero bytes
inline constexpr std::string_view kInit = "\x1B\x40"sv;
inline constexpr std::string_view kCentre = "\x1B\x61\x01"sv;
inline constexpr std::string_view kLeft = "\x1B\x61\x00"sv;
inline constexpr std::string_view kBoldOn = "\x1B\x45\x01"sv;
inline constexpr std::string_view kBoldOff = "\x1B\x45\x00"sv;
inline constexpr std::string_view kDoubleSize = "\x1D\x21\x11"sv;
inline constexpr std::string_view kNormalSize = "\x1D\x21\x00"sv;
inline constexpr std::string_view kCut = "\x1D\x56\x42\x00"sv;            // feed to the cutter, partial cut
inline constexpr std::string_view kDrawerPulse = "\x1B\x70\x00\x19\xFA"sv;  // pin 2: 50 ms on, 500 ms off
}  // namespace escpos

using Bytes = std::vector<uint8_t>;

// Characters a line for the paper width.
uint32_t receipt_width(uint32_t paper_mm);

// "₹" becomes "Rs."; every other character outside blank..tilde becomes "?".
std::string receipt_ascii(std::string_view text);
// Greedy word wrap at `width` characters; an overlong word is cut into
// pieces of exactly `width`. Blank text gives no lines.
std::vector<std::string> wrap_words(std::string_view text, size_t width);
// `left` and `right` on one line of exactly `width` characters (the right
// text wins the room), ended by a line feed.
std::string two_column_line(std::string_view left, std::string_view right, size_t width);
// 12345 -> "123.45", -5 -> "-0.05".
std::string money_text(int64_t paise);
// A whole number without decimals, else at most three decimals.
std::string qty_text(double qty);
// "DD/MM/YYYY HH:MM" of the instant shifted by the local offset.
std::string date_text(int64_t unix_ms, int64_t offset_s);

// A line's own discount as a receipt shows it: the line at its full price,
// then what came off (negative for a sale), so the figures add up by eye.
struct LineDiscount {
  int64_t gross_paise = 0;
  int64_t off_paise = 0;
  std::string how;  // "10%", or "5.00 x 3" for an amount off each
};
// None when the line took nothing off.
std::optional<LineDiscount> line_discount(const BillLine& line);

struct ReceiptInput {
  const SavedBill& bill;
  const ShopProfile& shop;
  uint32_t paper_mm = 80;
  bool open_drawer = false;
  std::string_view footer_note;
  int64_t offset_s = 0;  // local time minus UTC, for the bill's date
};
Bytes receipt_text(const ReceiptInput& in);

// The fixed test page for the paper width.
Bytes test_page(uint32_t paper_mm);
// The drawer pulse alone.
Bytes drawer_stream();

}  // namespace tv
