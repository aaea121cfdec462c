/*
 * Renders bills, test pages, drawer pulses and pictures into printer bytes, decodes the bytes back
 * into tokens and compares them with what the paper should show. A token is one printed text line
 * or one bracketed command, so the order of styling, feeds, cut and drawer pulse is checked along
 * with the words. Small builders fill the bill and shop, and receipt() renders and decodes them.
 * Two slicing helpers pick out the item rows or the totals by counting dash lines, so they rely on
 * the receipt keeping its blocks in one order. The text helpers under the layout are also checked
 * directly.
 */
#include <gtest/gtest.h>

#include "escpos_decode.h"
#include "printing/escpos.h"
#include "printing/raster.h"

namespace tv {
namespace {

using test::decode_escpos;
using Tokens = std::vector<std::string>;

// An offset in seconds: 5 x 3600 + 30 x 60 = 19800. Timestamps are in milliseconds, so the two
// must not be mixed.
constexpr int64_t kIst = 19800;              // +05:30
// This instant is 05:00 in UTC, so a receipt that ignored the offset would show 05:00 instead of
// 10:30.
constexpr int64_t kMarch5At1030 = 1709614800000;  // 05/03/2024 10:30 in India

// Any of these may be empty, and the tests rely on an empty one printing no line at all.
ShopProfile shop(std::string name, std::string address, std::string phone, std::string gstin) {
  ShopProfile p;
  p.name = std::move(name);
  p.address = std::move(address);
  p.phone = std::move(phone);
  p.gstin = std::move(gstin);
  return p;
}

// An undiscounted line. The total is taken as given and not worked out from price and quantity, so
// the caller must keep the two in step, as in 2 x 4500 = 9000.
BillLine line(std::string name, std::string variant, double qty, int64_t price, int64_t total) {
  return BillLine{1, std::move(name), std::move(variant), price, qty, 0, "FIXED", total};
}

// The offset is handed over explicitly, so the expected dates do not depend on the time zone of
// the machine running the tests.
Tokens receipt(const SavedBill& b, const ShopProfile& s, uint32_t paper, bool drawer, std::string_view note = {}) {
  return decode_escpos(receipt_text({b, s, paper, drawer, note, kIst})).tokens;
}

// Pins the whole token list for the narrow paper, which takes 32 characters a line. The shop name
// is 20 characters and still breaks in two, because the large size leaves less room than body text
// has.
TEST(ReceiptText, CashSaleOn58mm) {
  SavedBill b;
  b.label = "A2-57";
  b.timestamp = kMarch5At1030;
  b.kind = "sale";
  b.salesman = "Ravi";
  // The second name is 43 characters. Its first five words fill exactly 32, so they stay on one
  // row and only "Long Grain" moves down. A wrap that broke at 32 instead of after it would fail
  // here.
  b.lines = {line("Shirt", "XL", 2, 4500, 9000),
             line("Basmati Rice 5kg Premium Quality Long Grain", "", 1.5, 12000, 18000)};
  // The money adds up by hand: 90.00 + 180.00 = 270.00, less 10.00 is 260.00.
  b.subtotal_paise = 27000;
  b.discount_paise = 1000;
  b.total_paise = 26000;
  b.payment_mode = "CASH";
  // With cash given, the Paid row shows the 500.00 handed over and not the total, and Change is
  // 500.00 - 260.00 = 240.00.
  b.cash_given_paise = 50000;
  const Tokens want = {
      "[init]", "[centre]", "[bold on]", "[size 11]",
      "Sharma General",
      "Store",
      "[size 00]", "[bold off]",
      "12 MG Road, Pune",
      "Ph: 9800012345",
      "[left]",
      "--------------------------------",
      "Bill: A2-57     05/03/2024 10:30",
      "Salesman: Ravi",
      "--------------------------------",
      "Shirt (XL)",
      "  2 x 45.00                90.00",
      "Basmati Rice 5kg Premium Quality",
      "Long Grain",
      "  1.5 x 120.00            180.00",
      "--------------------------------",
      "Subtotal                  270.00",
      "Discount                  -10.00",
      "[bold on]", "TOTAL                 Rs. 260.00", "[bold off]",
      "Paid (CASH)               500.00",
      "Change                    240.00",
      "--------------------------------",
      "[centre]",
      "Exchange within 7 days",
      "Thank you! Visit again",
      "Powered by Tavrelon", "", "",
      "[cut]", "[drawer]"};
  // The note has blanks on both sides to show that it is trimmed before it is centred. Passing
  // true for the drawer adds the final token after the cut.
  EXPECT_EQ(receipt(b, shop("Sharma General Store", "12 MG Road, Pune", "9800012345", ""), 58, true,
                    "  Exchange within 7 days "),
            want);
}

// A credit sale to a customer who already owes money, on paper of 48 characters. It covers the
// block for old dues and the one for points, which the cash sale leaves out.
TEST(ReceiptText, UdhaarSaleWithOldDueOn80mm) {
  SavedBill b;
  b.label = "118";
  b.timestamp = 1732108500000;  // 20/11/2024 18:45 in India
  b.kind = "sale";
  b.customer = Customer{4, "Meena Devi", "9811122233", 0};
  b.lines = {line("Atta 10kg", "", 1, 42000, 42000), line("Toor Dal", "", 2, 14000, 28000)};
  b.subtotal_paise = 70000;
  b.total_paise = 70000;
  b.payment_mode = "UDHAAR";
  // Of the 700.00 bill, 200.00 is paid now, so 500.00 goes on udhaar. The old due of 1000.00 makes
  // the grand total 1700.00, and taking off both the 200.00 and the 400.00 received for the old
  // due leaves 1100.00 outstanding.
  b.extra.paid_now_paise = 20000;
  b.extra.prev_due_before_paise = 100000;
  b.extra.prev_due_paid_paise = 40000;
  // Earned points are a change and print with a plus sign, while the balance prints as a bare
  // number.
  b.extra.points_earned = 7;
  b.extra.points_balance = 120;
  const std::string dash(48, '-');
  const Tokens want = {
      "[init]", "[centre]", "[bold on]", "[size 11]",
      "Sharma Stores",
      "[size 00]", "[bold off]",
      "GSTIN: 27AAPFU0939F1ZV",
      "[left]",
      dash,
      "Bill: 118                       20/11/2024 18:45",
      "Meena Devi 9811122233",
      dash,
      "Atta 10kg",
      "  1 x 420.00                              420.00",
      "Toor Dal",
      "  2 x 140.00                              280.00",
      dash,
      "Subtotal                                  700.00",
      "[bold on]", "TOTAL                                 Rs. 700.00", "[bold off]",
      "Paid now                                  200.00",
      "On udhaar                                 500.00",
      dash,
      "Previous due                             1000.00",
      "Grand total                              1700.00",
      "Old due received                          400.00",
      "[bold on]", "Outstanding                              1100.00", "[bold off]",
      dash,
      "Points earned                                 +7",
      "Points balance                               120",
      dash,
      "[centre]",
      "Thank you! Visit again",
      "Powered by Tavrelon", "", "",
      "[cut]"};
  // Address and phone are empty here, so the GSTIN comes straight after the shop name.
  EXPECT_EQ(receipt(b, shop("Sharma Stores", "", "", "27AAPFU0939F1ZV"), 80, false), want);
}

// Quantities, line totals and the subtotal stay negative on a return, but the REFUND and Given
// back rows show the amount as a positive sum because their words already tell the direction.
TEST(ReceiptText, CashReturn) {
  SavedBill b;
  b.label = "12";
  b.timestamp = kMarch5At1030;
  b.kind = "return";
  // Without a phone the customer row is the name alone, with no blank left at its end.
  b.customer = Customer{2, "Asha", "", 0};
  b.lines = {line("Kurta", "M", -1, 25000, -25000)};
  b.subtotal_paise = -25000;
  b.total_paise = -25000;
  // No cash given is set, so the row for the money handed back uses the bill total and no Change
  // row follows.
  b.payment_mode = "CASH";
  const std::string dash(32, '-');
  const Tokens want = {
      "[init]", "[centre]", "[bold on]", "[size 11]", "Rs. Mart", "[size 00]", "[bold off]",
      "[left]",
      dash,
      "Bill: 12        05/03/2024 10:30",
      "Asha",
      "[bold on]", "*** RETURN ***", "[bold off]",
      dash,
      "Kurta (M)",
      "  -1 x 250.00            -250.00",
      dash,
      "Subtotal                 -250.00",
      "[bold on]", "REFUND                Rs. 250.00", "[bold off]",
      "Given back (CASH)         250.00",
      dash,
      "[centre]",
      "Thank you! Visit again",
      "Powered by Tavrelon", "", "",
      "[cut]"};
  // The rupee sign in the shop name comes out as "Rs.", and the space after it is the name's own.
  EXPECT_EQ(receipt(b, shop("\u20B9 Mart", "", "", ""), 58, false), want);
}

// The lines between the first and last dash line of the totals block.
Tokens totals(const SavedBill& b) {
  // The paper is fixed at 58 mm, so the dash line compared below and the rows the callers expect
  // are all 32 characters wide.
  Tokens all = receipt(b, shop("S", "", "", ""), 58, false);
  Tokens out;
  // Dash lines close the header, the bill details and the items, so the totals start after the
  // third. A bill without items still prints all three. Later dash lines are skipped without
  // ending the block, which keeps the rows for old dues and points in the result.
  int dashes = 0;
  for (const auto& t : all) {
    if (t == std::string(32, '-')) {
      ++dashes;
      continue;
    }
    // The [centre] test is needed here because the loop only stops on the next statement. Without
    // it the footer's command would become the last row and break every back() check.
    if (dashes >= 3 && t != "[bold on]" && t != "[bold off]" && t != "[centre]") out.push_back(t);
    if (t == "[centre]" && dashes >= 3) break;
  }
  // The [centre] at the top of the receipt does not end the loop, as no dash line has been counted
  // by then.
  return out;
}

// Walks one bill through several payment modes by changing a field at a time, so each expectation
// depends on what the lines before it left set.
TEST(ReceiptText, TotalsFollowThePaymentMode) {
  SavedBill b;
  b.kind = "sale";
  b.subtotal_paise = 38000;
  b.total_paise = 38000;
  // No cash given is recorded, so Paid falls back to the total and Change is left out.
  b.payment_mode = "CASH";
  EXPECT_EQ(totals(b), (Tokens{"Subtotal                  380.00", "TOTAL                 Rs. 380.00",
                               "Paid (CASH)               380.00"}));
  b.payment_mode = "UPI";
  EXPECT_EQ(totals(b).back(), "Paid (UPI)                380.00");

  // Paid wholly by a credit note: the note's line and no Paid line.
  b.credit_note = "CN-7";
  // The credit equals the total of 380.00, which leaves nothing to pay. The mode is still UPI, so
  // it is the amount left over that hides the Paid row.
  b.credit_paise = 38000;
  EXPECT_EQ(totals(b), (Tokens{"Subtotal                  380.00", "TOTAL                 Rs. 380.00",
                               "Credit note CN-7         -380.00"}));

  // Udhaar with nothing paid now: only On udhaar.
  SavedBill u;
  u.kind = "sale";
  u.subtotal_paise = u.total_paise = 50000;
  u.payment_mode = "UDHAAR";
  EXPECT_EQ(totals(u).back(), "On udhaar                 500.00");
  // The count matters: three rows are Subtotal, TOTAL and On udhaar, so no "Paid now 0.00" has
  // slipped in.
  EXPECT_EQ(totals(u).size(), 3u);

  // A coupon that is the whole discount prints no Discount line; GST and a
  // negative round-off print with their signs.
  SavedBill c;
  c.kind = "sale";
  c.subtotal_paise = 10000;
  // Discount and coupon are the same 20.00, so nothing is left for a Discount row. The rest adds
  // up as 100.00 - 20.00 + 4.80 - 0.05 = 84.75.
  c.discount_paise = 2000;
  c.tax_paise = 480;
  c.round_off_paise = -5;
  c.total_paise = 8475;
  c.payment_mode = "CARD";
  c.extra.coupon_code = "DIWALI";
  c.extra.coupon_discount_paise = 2000;
  EXPECT_EQ(totals(c), (Tokens{"Subtotal                  100.00", "Coupon DIWALI             -20.00",
                               "GST                         4.80", "Round off                  -0.05",
                               "TOTAL                  Rs. 84.75", "Paid (CARD)                84.75"}));

  // A return as a credit note, and one taken off udhaar.
  SavedBill r;
  r.kind = "return";
  r.subtotal_paise = r.total_paise = -25000;
  r.payment_mode = "CREDIT_NOTE";
  // On a return the credit note is given out and not spent, so its amount is positive here,
  // against -380.00 in the sale above.
  r.credit_note = "CN-9";
  EXPECT_EQ(totals(r), (Tokens{"Subtotal                 -250.00", "REFUND                Rs. 250.00",
                               "Credit note CN-9          250.00", "Use it on your next purchase"}));
  // The note number is still set, yet the last row follows the mode.
  r.payment_mode = "UDHAAR";
  EXPECT_EQ(totals(r).back(), "Taken off udhaar          250.00");

  // Points with nothing earned: only the balance; a loss keeps its sign.
  SavedBill p = b;
  // The copy still carries the note number from b, so the credit is set to zero to make it an
  // ordinary paid bill.
  p.credit_paise = 0;
  p.extra.points_balance = 40;
  EXPECT_EQ(totals(p).back(), "Points balance                40");
  p.extra.points_earned = -5;
  Tokens t = totals(p);
  // Earned points come just before the balance, hence the second row from the end.
  EXPECT_EQ(t[t.size() - 2], "Points earned                 -5");
}

// Feeds in text that is too long, not ASCII or spread over lines, and checks how each field is
// made printable.
TEST(ReceiptText, HeaderTextsAreCleanedAndCut) {
  SavedBill b;
  b.kind = "sale";
  // The date keeps its place and the label gives way: 32 less 16 for the date, 1 for the blank and
  // 6 for "Bill: " leaves 9 characters, "A-VERY-LO".
  b.label = "A-VERY-LONG-BILL-NUMBER-2024";
  b.timestamp = kMarch5At1030;
  b.payment_mode = "CASH";
  b.extra.buyer_name = "R\u00e9ka";
  b.extra.buyer_gstin = "27AAPFU0939F1ZV";
  // The name is six code points in eighteen bytes and must give six question marks, so replacement
  // goes by character and not by byte. The quantity 2.0004 is rounded to three decimals and prints
  // as 2.
  b.lines = {line("\u0928\u092e\u0938\u094d\u0924\u0947", "", 2.0004, 100, 200)};
  // A line break inside the note turns into a question mark, whereas a shop address is split at
  // its breaks.
  Tokens t = receipt(b, shop("", "", "", ""), 58, false, "two\nlines");
  auto has = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
  EXPECT_TRUE(has("Bill: A-VERY-LO 05/03/2024 10:30"));
  // 33 characters on one line would be wrapped by the printer: the GSTIN takes the next line.
  EXPECT_TRUE(has("Buyer: R?ka"));
  EXPECT_TRUE(has("GSTIN 27AAPFU0939F1ZV"));
  EXPECT_TRUE(has("??????"));
  EXPECT_TRUE(has("  2 x 1.00                  2.00"));
  EXPECT_TRUE(has("two?lines"));
  // An empty shop name and address print no lines at all.
  EXPECT_EQ(t[4], "[size 00]");
  // The tokens before this are init, centre, bold on, size 11, size 00 and bold off, so index 6
  // proves that address, phone and GSTIN took no rows either.
  EXPECT_EQ(t[6], "[left]");
}

// The discount is paise for one unit when the type is FIXED and a percentage when it is
// PERCENTAGE. The total must already have it taken off.
BillLine discounted(std::string name, double qty, int64_t price, double discount, std::string type, int64_t total) {
  return BillLine{1, std::move(name), "", price, qty, discount, std::move(type), total};
}

// The rows between the second and third dash line: the bill's lines.
Tokens item_rows(const SavedBill& b, uint32_t paper) {
  Tokens out;
  int dashes = 0;
  for (const auto& t : receipt(b, shop("S", "", "", ""), paper, false)) {
    // The dash line is built from the paper's width, so both paper sizes work. Rows stop being
    // collected once the third dash line raises the count.
    if (t == std::string(receipt_width(paper), '-')) ++dashes;
    else if (dashes == 2) out.push_back(t);
  }
  return out;
}

TEST(ReceiptText, LineDiscountsShowUnderTheLineAndAddUp) {
  SavedBill b;
  b.kind = "sale";
  b.payment_mode = "CASH";
  // Each total is the price times the quantity less the discount: 135.00 - 3 x 5.00 = 120.00,
  // 92.00 - 9.20 = 82.80 and 150.00 - 50.00 = 100.00. With Salt at 20.00 they make the 322.80
  // subtotal.
  b.lines = {discounted("Biscuits", 3, 4500, 500, "FIXED", 12000),
             discounted("Ghee", 2, 4600, 10, "PERCENTAGE", 8280),
             // buy 2 get 1 free, as the counter sends an offer
             discounted("Soap", 3, 5000, 100.0 / 3, "PERCENTAGE", 10000),
             discounted("Salt", 1, 2000, 0, "FIXED", 2000)};
  b.subtotal_paise = b.total_paise = 32280;
  // A fixed discount shows its unit amount and the quantity, a percentage is shortened to two
  // decimals, and a line with no discount gets no extra row.
  EXPECT_EQ(item_rows(b, 58), (Tokens{"Biscuits",
                                      "  3 x 45.00               135.00",
                                      "  Discount 5.00 x 3       -15.00",
                                      "Ghee",
                                      "  2 x 46.00                92.00",
                                      "  Discount 10%             -9.20",
                                      "Soap",
                                      "  3 x 50.00               150.00",
                                      "  Discount 33.33%         -50.00",
                                      "Salt",
                                      "  1 x 20.00                20.00"}));
  // The right-hand figures of the lines sum to the subtotal.
  int64_t sum = 0;
  // Only rows with figures start with two blanks, and the figure is whatever follows the last
  // blank. Rounding is needed because a value such as 82.80 has no exact binary form, and cutting
  // it off could lose a paisa.
  for (const auto& t : item_rows(b, 80))
    if (t.starts_with("  ")) sum += std::llround(std::stod(t.substr(t.rfind(' ') + 1)) * 100);
  EXPECT_EQ(sum, b.subtotal_paise);

  // A returned discounted line gives its discount back with the sign turned.
  SavedBill r = b;
  r.kind = "return";
  // One unit back at 46.00 with 4.60 off gives -46.00 + 4.60 = -41.40. The totals copied from b no
  // longer fit this line, but item_rows stops before them.
  r.lines = {discounted("Ghee", -1, 4600, 10, "PERCENTAGE", -4140)};
  EXPECT_EQ(item_rows(r, 58)[2], "  Discount 10%              4.60");
}

// Checks rows made of two parts. They share a line when both fit, and otherwise the second part
// moves down whole.
TEST(ReceiptText, TwoPartLinesAndAddressLinesWrapWithinTheWidth) {
  SavedBill b;
  b.kind = "sale";
  b.label = "7";
  b.payment_mode = "CASH";
  // Name and phone together take 29 + 1 + 10 = 40 characters, too many for 32 but not for 48, so
  // only the 58 mm receipt splits them.
  b.customer = Customer{1, "Ramesh Kumar Agarwal and Sons", "9812345678", 0};
  // With the GSTIN this row would be 29 + 22 = 51 characters, too long for either paper.
  b.extra.buyer_name = "Sharma Traders Pvt Ltd";
  b.extra.buyer_gstin = "27AAPFU0939F1ZV";
  // The address mixes both kinds of line break, and neither may leave a stray mark on the printed
  // row.
  const ShopProfile s = shop("Shop", "12 Main Road\nIndiranagar\r\nBengaluru 560038", "", "");
  for (uint32_t paper : {58u, 80u}) {
    const Tokens t = receipt(b, s, paper, false);
    for (const auto& line : t) EXPECT_LE(line.size(), receipt_width(paper)) << line;
    auto has = [&](const std::string& x) { return std::find(t.begin(), t.end(), x) != t.end(); };
    EXPECT_TRUE(has("12 Main Road"));
    EXPECT_TRUE(has("Indiranagar"));
    EXPECT_TRUE(has("Bengaluru 560038"));
    EXPECT_TRUE(has("Buyer: Sharma Traders Pvt Ltd")) << paper;
    EXPECT_TRUE(has("GSTIN 27AAPFU0939F1ZV")) << paper;
  }
  const Tokens t58 = receipt(b, s, 58, false);
  auto at = [&](const std::string& x) { return std::find(t58.begin(), t58.end(), x) - t58.begin(); };
  // The phone must be on the very next row, with nothing between it and the name.
  EXPECT_EQ(at("Ramesh Kumar Agarwal and Sons") + 1, at("9812345678"));
  EXPECT_TRUE(std::find(t58.begin(), t58.end(), "Ramesh Kumar Agarwal and Sons 9812345678") == t58.end());

  // Short parts stay on one line; a buyer with only a GSTIN keeps its line.
  b.customer = Customer{1, "Asha", "98100", 0};
  // "Buyer: Om" and the GSTIN part make 9 + 22 = 31 characters, which just fits.
  b.extra.buyer_name = "Om";
  const Tokens s58 = receipt(b, shop("S", "", "", ""), 58, false);
  EXPECT_NE(std::find(s58.begin(), s58.end(), "Asha 98100"), s58.end());
  EXPECT_NE(std::find(s58.begin(), s58.end(), "Buyer: Om GSTIN 27AAPFU0939F1ZV"), s58.end());
  b.extra.buyer_name.clear();
  b.customer = Customer{1, "", "", 0};
  const Tokens g58 = receipt(b, shop("S", "", "", ""), 58, false);
  EXPECT_NE(std::find(g58.begin(), g58.end(), "Buyer: 27AAPFU0939F1ZV"), g58.end());
  // A customer with neither name nor phone still gives a blank row under the bill row. The
  // timestamp is zero, so the date is the epoch moved on by the offset.
  EXPECT_EQ(g58[std::find(g58.begin(), g58.end(), "Bill: 7         01/01/1970 05:30") - g58.begin() + 1], "");
}

TEST(ReceiptHelpers, TextPieces) {
  EXPECT_EQ(money_text(12345), "123.45");
  EXPECT_EQ(money_text(-5), "-0.05");
  EXPECT_EQ(money_text(0), "0.00");
  // The lowest value has no positive counterpart in 64 bits, so simply negating it before
  // formatting would overflow.
  EXPECT_EQ(money_text(INT64_MIN), "-92233720368547758.08");
  // Three decimals at most, with trailing zeros dropped. A tiny negative rounds to "0" and must
  // not keep its minus sign.
  for (auto [q, s] : std::initializer_list<std::pair<double, const char*>>{
           {2, "2"}, {2.0004, "2"}, {1.5, "1.5"}, {0.125, "0.125"}, {0.3333, "0.333"}, {-1, "-1"}, {-0.0001, "0"}})
    EXPECT_EQ(qty_text(q), s) << q;
  EXPECT_EQ(date_text(0, 0), "01/01/1970 00:00");
  // One minute before the epoch has to fall on the previous day, so the division must round down
  // and not towards zero.
  EXPECT_EQ(date_text(-60'000, 0), "31/12/1969 23:59");
  EXPECT_EQ(date_text(kMarch5At1030, kIst), "05/03/2024 10:30");
  EXPECT_EQ(wrap_words("  ", 10), std::vector<std::string>{});
  // A word longer than the line is cut into full pieces, here 10 + 10 + 6 characters.
  EXPECT_EQ(wrap_words("abcdefghijklmnopqrstuvwxyz", 10),
            (std::vector<std::string>{"abcdefghij", "klmnopqrst", "uvwxyz"}));
  EXPECT_EQ(wrap_words("ab  cd\tefgh", 5), (std::vector<std::string>{"ab cd", "efgh"}));
  // Four, one blank and five fill the ten exactly. In the next case the right text is too long by
  // itself, so it is cut to the width and the left one is dropped.
  EXPECT_EQ(two_column_line("Left", "Right", 10), "Left Right\n");
  EXPECT_EQ(two_column_line("Left", "0123456789AB", 10), "0123456789\n");
  // Tab and DEL become question marks too, as printers may act on control bytes instead of
  // printing them.
  EXPECT_EQ(receipt_ascii("\u20B9 5\tx\x7F\u0915"), "Rs. 5?x??");
}

TEST(TestPage, ShowsThePaperWidth) {
  const Tokens t58 = decode_escpos(test_page(58)).tokens;
  const Tokens want = {"[init]", "[centre]", "[bold on]", "[size 11]", "Tavrelon", "[size 00]", "[bold off]",
                       "Printer test OK", "Paper 58 mm, 32 characters", "[left]", std::string(32, '-'),
                       "Left" + std::string(23, ' ') + "Right", "12345678901234567890123456789012", "", "",
                       "[cut]"};
  EXPECT_EQ(t58, want);
  // A width of 100 mm is still named as given but gets the 48 character layout, so the gap between
  // the words is 48 - 4 - 5 = 39.
  const Tokens t100 = decode_escpos(test_page(100)).tokens;
  EXPECT_EQ(t100[8], "Paper 100 mm, 48 characters");
  EXPECT_EQ(t100[11], "Left" + std::string(39, ' ') + "Right");
  EXPECT_EQ(t100[12], "123456789012345678901234567890123456789012345678");
  // The drawer stream has no feed and no cut, so opening the drawer uses no paper.
  EXPECT_EQ(decode_escpos(drawer_stream()).tokens, (Tokens{"[init]", "[drawer]"}));
}

TEST(Picture, TallPictureGoesOutWholeInBands) {
  std::vector<uint8_t> rows(72 * 1000);
  // The value changes from byte to byte and from row to row, so a shifted or dropped row shows up
  // in the comparison at the end.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + i / 72);
  const Bytes plain = picture_stream(rows, 72, false);
  const Bytes pulse = picture_stream(rows, 72, true);
  // The picture itself is 72 x 1000 = 72000 bytes, which leaves 73 for commands. The drawer pulse
  // adds 5 more.
  EXPECT_EQ(plain.size(), 72073u);
  EXPECT_EQ(pulse.size(), 72078u);
  auto d = decode_escpos(pulse);
  Tokens want = {"[init]"};
  // Bands hold at most 128 rows: 7 x 128 = 896, and the last takes the remaining 104.
  for (int i = 0; i < 7; ++i) want.push_back("[raster 72x128]");
  for (const char* t : {"[raster 72x104]", "", "", "", "[cut]", "[drawer]"}) want.push_back(t);
  EXPECT_EQ(d.tokens, want);
  std::vector<uint8_t> joined;
  for (const auto& band : d.bands) joined.insert(joined.end(), band.begin(), band.end());
  EXPECT_EQ(joined, rows);  // every row, in order, unchanged

  // One row over a full band must give a second band of a single row. An empty picture sends no
  // raster command but still feeds and cuts.
  EXPECT_EQ(decode_escpos(picture_stream(std::vector<uint8_t>(48 * 129), 48, false)).tokens[2], "[raster 48x1]");
  EXPECT_EQ(decode_escpos(picture_stream({}, 48, false)).tokens, (Tokens{"[init]", "", "", "", "[cut]"}));
}

TEST(Picture, WidthHeader) {
  // The size is a multiple of 72, so the entries with a blank or a letter fail on their form
  // alone. The number must lie between 1 and 128.
  for (const char* bad : {"0", "129", "-72", " 72", "72 ", "", "7x"})
    EXPECT_FALSE(picture_width(std::string_view(bad), 72 * 3)) << bad;
  EXPECT_EQ(picture_width(std::nullopt, 72).error().message(), "picture has the wrong size");
  EXPECT_EQ(*picture_width(std::string_view("+72"), 144), 72u);
  EXPECT_EQ(*picture_width(std::string_view("072"), 144), 72u);
  // An empty body divides by any width, so the largest one passes. The last case fails because 100
  // bytes are not whole rows of 72.
  EXPECT_EQ(*picture_width(std::string_view("128"), 0), 128u);
  EXPECT_FALSE(picture_width(std::string_view("72"), 100));
}

}  // namespace
}  // namespace tv
