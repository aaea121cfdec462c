/*
 * Builds the byte streams of the text receipt, the test page and the drawer pulse. receipt_text
 * goes down the paper in order: shop heading, bill details, items, totals, payment, points and
 * footer. Free text is wrapped into lines, while label and amount pairs go through
 * two_column_line, and amounts stay in paise until money_text formats them. Each stream starts
 * with kInit, which resets the printer, so no style carries over from an earlier job. Within a
 * stream a style lasts until it is switched off, so bold, size and alignment commands have to stay
 * in step with the text around them.
 */
#include "printing/escpos.h"

#include <cmath>
#include <cstdio>

#include "base/money.h"
#include "base/dates.h"
#include "base/text.h"

namespace tv {

namespace {

// Three bytes in UTF-8, which receipt_ascii matches as a whole before it looks at single
// characters.
constexpr std::string_view kRupee = "\u20B9";

// Appends text and command bytes to one stream.
struct Stream {
  Bytes out;
  Stream() { out.reserve(2048); }
  // Copies by the view's length and does not stop at a zero, because commands such as kLeft end in
  // a zero byte.
  Stream& operator<<(std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
    return *this;
  }
  void line(std::string_view s) { *this << s << "\n"; }
  void lines(const std::vector<std::string>& ls) {
    for (const auto& l : ls) line(l);
  }
  void dashes(size_t w) { line(std::string(w, '-')); }
};

// Two parts of one line, wrapped at `width`; the tail is never split from
// itself when it fits on a line of its own.
std::vector<std::string> wrap_two_parts(std::string_view head, std::string_view tail, size_t width) {
  std::vector<std::string> lines = wrap_words(head, width);
  if (tail.empty()) return lines;
  const size_t tlen = char_count(tail);
  // The 1 is the blank between the parts. At width 32 a last line of 21 characters still takes a
  // 10 character phone (21 + 1 + 10 = 32); after 22 characters the phone starts a new line.
  if (!lines.empty() && char_count(lines.back()) + 1 + tlen <= width) {
    lines.back() += ' ';
    lines.back() += tail;
  } else {
    for (auto& l : wrap_words(tail, width)) lines.push_back(std::move(l));
  }
  return lines;
}

// Each line of a text that may hold line breaks, wrapped on its own.
std::vector<std::string> wrap_lines(std::string_view text, size_t width) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    // The split at line breaks comes before receipt_ascii, which would turn the break characters
    // into question marks. An empty line yields nothing from wrap_words, so it leaves no gap on
    // the paper.
    for (auto& l : wrap_words(receipt_ascii(text.substr(start, end - start)), width)) out.push_back(std::move(l));
    // A CR LF pair counts as one break.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

// Rounds as the front end's Math.round does, so both receipts agree.
int64_t round_half_up(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

// Prints two decimals and strips trailing zeros: 12.50 becomes "12.5%". The decimal point stops
// the stripping, so 10.00 shrinks to "10." and then "10%", never to "1%".
std::string percent_text(double pct) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", pct);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "%";
}

}  // namespace

uint32_t receipt_width(uint32_t paper_mm) { return paper_mm < 80 ? 32 : 48; }

std::string receipt_ascii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(kRupee)) {
      out += "Rs.";
      i += kRupee.size();
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes the UTF-8 character takes, so a multi-byte character
    // gives one question mark and not one for each byte. A stray continuation byte counts as a
    // character of its own.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?');
    // A character cut off at the end of the text must not carry i past the end, since substr would
    // throw there.
    i += std::min(len, text.size() - i);
  }
  return out;
}

std::vector<std::string> wrap_words(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  // With width 0 the cutting loop below would never shorten the line and so never end.
  if (width == 0) return lines;
  const std::string words = join_words(text);
  std::string cur;
  size_t cur_len = 0;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    std::string_view word(words.data() + start, end - start);
    start = end + 1;
    const size_t wlen = char_count(word);
    // cur_len is the length of cur in characters, kept along so that cur need not be counted again
    // for each word. The 1 is the blank that would join the word to the line.
    if (!cur.empty() && cur_len + 1 + wlen > width) {
      lines.push_back(std::move(cur));
      cur.clear();
      cur_len = 0;
    } else if (!cur.empty()) {
      cur.push_back(' ');
      ++cur_len;
    }
    cur += word;
    cur_len += wlen;
    // Only a word longer than the width gets here. At width 10 a word of 23 characters gives two
    // full lines, and its last 3 characters stay in cur, where the next word may join them.
    while (cur_len > width) {
      lines.push_back(truncate_chars(cur, width));
      cur = skip_chars(cur, width);
      cur_len -= width;
    }
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

std::string two_column_line(std::string_view left, std::string_view right, size_t width) {
  const std::string r = truncate_chars(right, width);
  const size_t rlen = char_count(r);
  // Keeps at least one blank between the columns unless the right text fills the line. At width 32
  // "Subtotal" and "123.45" leave room for 25 characters on the left; 8 are used, so 32 - 6 - 8 =
  // 18 blanks go between.
  const size_t room = width > rlen ? width - rlen - 1 : 0;
  const std::string l = truncate_chars(left, room);
  const size_t llen = char_count(l);
  std::string out = l;
  out.append(width - rlen - llen, ' ');
  out += r;
  out.push_back('\n');
  return out;
}

std::string money_text(int64_t paise) {
  // Negating as unsigned is defined even for the smallest int64_t, whose positive value does not
  // fit the signed type.
  const uint64_t mag = paise < 0 ? 0 - static_cast<uint64_t>(paise) : static_cast<uint64_t>(paise);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", paise < 0 ? "-" : "", static_cast<unsigned long long>(mag / 100),
                static_cast<unsigned long long>(mag % 100));
  return buf;
}

std::string qty_text(double qty) {
  const double whole = std::round(qty);
  char buf[64];
  // A quantity this close to a whole number would show only zeros after the point at three
  // decimals, so it is printed whole.
  if (std::fabs(qty - whole) < 0.0005) {
    // A tiny negative quantity rounds to minus zero, which would print as "-0".
    std::snprintf(buf, sizeof buf, "%.0f", whole == 0 ? 0.0 : whole);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.3f", qty);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::optional<LineDiscount> line_discount(const BillLine& l) {
  const int64_t gross = price_times_qty(l.price_paise, l.qty);
  // Written as !(x > 0) so that a NaN discount is turned away too. When the gross equals the
  // stored total, nothing came off and the receipt needs no discount row.
  if (!(l.discount > 0) || gross == l.total_paise) return std::nullopt;
  std::string how = l.discount_type == "PERCENTAGE"
                        ? percent_text(std::min(100.0, l.discount))
                        : money_text(std::min(l.price_paise, round_half_up(l.discount))) + " x " + qty_text(l.qty);
  // The amount off comes from the stored total, not from the discount rate, so the two rows add up
  // to what was charged. For 3 pieces at 5000 paise with 500 off each and a total of 13500, gross
  // is 15000, off is -1500 and how is "5.00 x 3".
  return LineDiscount{gross, l.total_paise - gross, std::move(how)};
}

std::string date_text(int64_t unix_ms, int64_t offset_s) {
  const CivilTime t = civil_time(unix_ms, offset_s);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%lld %02d:%02d", t.day, t.month, static_cast<long long>(t.year), t.hour,
                t.minute);
  return buf;
}

Bytes receipt_text(const ReceiptInput& in) {
  const SavedBill& b = in.bill;
  const SavedExtras& x = b.extra;
  const size_t w = receipt_width(in.paper_mm);
  Stream s;
  auto row = [&](std::string_view left, std::string_view right) { s << two_column_line(left, right, w); };
  auto bold_row = [&](std::string_view left, std::string_view right) {
    s << escpos::kBoldOn;
    row(left, right);
    s << escpos::kBoldOff;
  };

  s << escpos::kInit << escpos::kCentre << escpos::kBoldOn << escpos::kDoubleSize;
  // Double size letters take two columns each, so only half as many fit on a line.
  s.lines(wrap_words(receipt_ascii(in.shop.name), w / 2));
  s << escpos::kNormalSize << escpos::kBoldOff;
  s.lines(wrap_lines(in.shop.address, w));
  if (!in.shop.phone.empty()) s.line("Ph: " + receipt_ascii(in.shop.phone));
  if (!in.shop.gstin.empty()) s.line("GSTIN: " + receipt_ascii(in.shop.gstin));
  s << escpos::kLeft;
  s.dashes(w);

  row("Bill: " + b.label, date_text(b.timestamp, in.offset_s));
  if (b.customer) {
    const std::string name = receipt_ascii(b.customer->name);
    const std::string phone = receipt_ascii(b.customer->phone);
    const auto lines = name.empty() ? wrap_words(phone, w) : wrap_two_parts(name, phone, w);
    // A customer with neither name nor phone still takes up one blank line.
    if (lines.empty()) s.line("");
    s.lines(lines);
  }
  const bool is_return = b.kind == "return";
  if (is_return) {
    s << escpos::kBoldOn;
    s.line("*** RETURN ***");
    s << escpos::kBoldOff;
  }
  if (!b.salesman.empty()) s.line("Salesman: " + receipt_ascii(b.salesman));
  if (!x.buyer_name.empty() || !x.buyer_gstin.empty()) {
    const std::string gstin = receipt_ascii(x.buyer_gstin);
    if (x.buyer_name.empty()) s.lines(wrap_words("Buyer: " + gstin, w));
    else s.lines(wrap_two_parts("Buyer: " + receipt_ascii(x.buyer_name), gstin.empty() ? "" : "GSTIN " + gstin, w));
  }
  s.dashes(w);

  for (const BillLine& l : b.lines) {
    std::string item = l.variant.empty() ? l.name : l.name + " (" + l.variant + ")";
    s.lines(wrap_words(receipt_ascii(item), w));
    const std::string qty = "  " + qty_text(l.qty) + " x " + money_text(l.price_paise);
    if (const auto off = line_discount(l)) {
      row(qty, money_text(off->gross_paise));
      // off_paise carries its own minus sign for a sale, so none is added here, unlike in the
      // bill's discount row below.
      row("  Discount " + off->how, money_text(off->off_paise));
    } else {
      row(qty, money_text(l.total_paise));
    }
  }
  s.dashes(w);

  // discount_paise includes the coupon. It is taken out of the Discount row and shown in its own:
  // 1500 with a coupon of 500 prints as -10.00 and -5.00. Without a code the whole sum stays under
  // Discount.
  const int64_t coupon = x.coupon_code.empty() ? 0 : x.coupon_discount_paise;
  // What is left to pay after the credit note.
  const int64_t rest = b.total_paise - b.credit_paise;
  const bool udhaar = b.payment_mode == "UDHAAR";
  const bool cash = b.payment_mode == "CASH";
  const int64_t udhaar_part = udhaar ? rest - x.paid_now_paise : 0;
  row("Subtotal", money_text(b.subtotal_paise));
  if (b.discount_paise - coupon > 0) row("Discount", "-" + money_text(b.discount_paise - coupon));
  if (coupon > 0) row("Coupon " + x.coupon_code, "-" + money_text(coupon));
  if (b.tax_paise > 0) row("GST", money_text(b.tax_paise));
  if (b.round_off_paise != 0) row("Round off", money_text(b.round_off_paise));

  if (is_return) {
    // A return is stored with a negative total; the refund is shown as a positive amount.
    const std::string back = money_text(-b.total_paise);
    bold_row("REFUND", "Rs. " + back);
    if (udhaar) {
      row("Taken off udhaar", back);
    } else if (b.payment_mode == "CREDIT_NOTE") {
      row("Credit note " + b.credit_note, back);
      s.line("Use it on your next purchase");
    } else {
      row("Given back (" + b.payment_mode + ")", back);
    }
  } else {
    bold_row("TOTAL", "Rs. " + money_text(b.total_paise));
    if (b.credit_paise > 0) row("Credit note " + b.credit_note, "-" + money_text(b.credit_paise));
    if (udhaar && x.paid_now_paise > 0) row("Paid now", money_text(x.paid_now_paise));
    if (udhaar) row("On udhaar", money_text(rest - x.paid_now_paise));
    // A bill fully covered by a credit note has nothing left to pay and gets no Paid row. For cash
    // the row shows the money handed over, if it was recorded, so that the Change row below makes
    // sense.
    if (!udhaar && rest > 0)
      row("Paid (" + b.payment_mode + ")", money_text(cash && b.cash_given_paise > 0 ? b.cash_given_paise : rest));
    // Cash handed over may also settle old dues. With 60000 paise given, 45000 for the bill and
    // 5000 for the old due, the change is 10000.
    const int64_t change = b.cash_given_paise - (x.prev_due_paid_paise + rest);
    if (cash && rest > 0 && change > 0) row("Change", money_text(change));
    if (x.prev_due_paid_paise > 0) {
      s.dashes(w);
      row("Previous due", money_text(x.prev_due_before_paise));
      row("Grand total", money_text(b.total_paise + x.prev_due_before_paise));
      row("Old due received", money_text(x.prev_due_paid_paise));
      // The old due less what was received for it, plus the part of this bill left on udhaar. From
      // 20000 due, 5000 received and 3000 newly on udhaar, 18000 stays outstanding.
      bold_row("Outstanding", money_text(x.prev_due_before_paise - x.prev_due_paid_paise + udhaar_part));
    }
  }

  if (x.points_balance) {
    s.dashes(w);
    if (x.points_earned != 0)
      row("Points earned", (x.points_earned > 0 ? "+" : "") + std::to_string(x.points_earned));
    row("Points balance", std::to_string(*x.points_balance));
  }
  s.dashes(w);
  s << escpos::kCentre;
  // Trimmed first, because receipt_ascii would turn line breaks at the ends into question marks. A
  // blank note prints nothing.
  s.lines(wrap_words(receipt_ascii(trim_white_space(in.footer_note)), w));
  s.line("Thank you! Visit again");
  s << "Powered by Tavrelon\n\n\n";
  s << escpos::kCut;
  if (in.open_drawer) s << escpos::kDrawerPulse;
  // A member of a local object is not moved on return by itself; without std::move the whole
  // buffer would be copied.
  return std::move(s.out);
}

Bytes test_page(uint32_t paper_mm) {
  const size_t w = receipt_width(paper_mm);
  Stream s;
  s << escpos::kInit << escpos::kCentre << escpos::kBoldOn << escpos::kDoubleSize;
  s.line("Tavrelon");
  s << escpos::kNormalSize << escpos::kBoldOff;
  s.line("Printer test OK");
  s.line("Paper " + std::to_string(paper_mm) + " mm, " + std::to_string(w) + " characters");
  s << escpos::kLeft;
  s.dashes(w);
  s << two_column_line("Left", "Right", w);
  std::string ruler;
  // Makes at least w digits and then cuts them to w: 50 to 48, or 40 to 32. A ruler that breaks
  // onto a second line shows that the paper holds fewer characters than assumed.
  for (size_t i = 0; i < w / 10 + 1; ++i) ruler += "1234567890";
  s << ruler.substr(0, w) << "\n\n\n";
  s << escpos::kCut;
  return std::move(s.out);
}

Bytes drawer_stream() {
  Stream s;
  s << escpos::kInit << escpos::kDrawerPulse;
  return std::move(s.out);
}

}  // namespace tv
