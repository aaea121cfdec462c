/*
 * Checks UPI payments from the text of the link up to the commands that serve it. Each QR picture
 * is parsed back from its SVG into a grid of modules and compared with a symbol that libqrencode
 * makes from the expected link, so a wrong link, scale or margin fails without any stored picture.
 * The command tests run on a shop fixture and set the UPI ID first, because without one the QR
 * command answers with an empty string.
 */
#include <gtest/gtest.h>

#include <qrencode.h>

#include <regex>

#include "db/mod.h"
#include "shop/upi.h"
#include "shop_support.h"

namespace tv {
namespace {

using ipc::json;

// The dark modules of a payment QR picture, read back from its path.
struct Modules {
  // Modules per side, without the light margin; unit and picture are in pixels.
  int size = 0;
  int unit = 0;
  int picture = 0;
  // Indexed by row, then column.
  std::vector<std::vector<bool>> dark;
};

Modules read_svg(const std::string& svg) {
  Modules m;
  std::smatch head;
  // The back-references to group 1 force width, height and view box to be equal. The later pieces
  // need the longer raw-string delimiter because they contain a bracket followed by a quote, which
  // would end a plain one.
  const std::regex frame(
      R"(^<\?xml version="1\.0" standalone="yes"\?><svg xmlns="http://www\.w3\.org/2000/svg" version="1\.1" )"
      R"re(width="(\d+)" height="\1" viewBox="0 0 \1 \1" shape-rendering="crispEdges">)re"
      R"re(<rect x="0" y="0" width="\1" height="\1" fill="#fff"/><path fill="#000" d="([^"]*)"/></svg>$)re");
  if (!std::regex_match(svg, head, frame)) {
    ADD_FAILURE() << "not the QR picture: " << svg.substr(0, 200);
    return m;
  }
  m.picture = std::stoi(head[1]);
  const std::string d = head[2];
  const std::regex square(R"(M(\d+),(\d+)h(\d+)v\3h-\3z)");
  std::vector<std::pair<int, int>> at;
  size_t used = 0;
  for (auto it = std::sregex_iterator(d.begin(), d.end(), square); it != std::sregex_iterator(); ++it) {
    // Each square must start where the last one ended; a regex search would otherwise skip over
    // text it can't match.
    EXPECT_EQ(it->position(), static_cast<long>(used)) << "stray text in the path";
    used += it->length();
    m.unit = std::stoi((*it)[3]);
    at.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  }
  EXPECT_EQ(used, d.size());
  // No squares were found, so the divisions below would be by zero.
  if (m.unit == 0) return m;
  // The margin is 4 modules on each side: 259 / 7 = 37, less 8 leaves 29.
  m.size = m.picture / m.unit - 8;
  m.dark.assign(m.size, std::vector<bool>(m.size, false));
  // A square inside the margin gives an index out of range, and at() throws instead of hiding it.
  for (auto [x, y] : at) m.dark.at(y / m.unit - 4).at(x / m.unit - 4) = true;
  return m;
}

// The same symbol made afresh from the link we expect it to carry.
std::vector<std::vector<bool>> symbol_of(const std::string& link) {
  // Version 0 picks the smallest symbol that fits. Level and mode must match the picture's, or the
  // modules differ.
  QRcode* q = QRcode_encodeString(link.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  EXPECT_NE(q, nullptr);
  std::vector<std::vector<bool>> out(q->width, std::vector<bool>(q->width));
  for (int r = 0; r < q->width; ++r)
    for (int c = 0; c < q->width; ++c) out[r][c] = q->data[r * q->width + c] & 1;
  QRcode_free(q);
  return out;
}

TEST(UpiId, FormIsChecked) {
  // These sit on the limits: 2 to 64 characters before the @ and 2 to 32 after it, where dots and
  // hyphens are refused.
  const std::string n64(64, 'a'), h32(32, 'b');
  for (const std::string& ok : {std::string("ab@cd"), n64 + "@ok", "ab@" + h32, std::string("a.b_c-d@okhdfcbank")})
    EXPECT_TRUE(valid_upi_id(ok)) << ok;
  for (const std::string& bad : {std::string("a@okhdfc"), n64 + "a@ok", "ab@" + h32 + "b", std::string("ab@c"),
                                 std::string("ab@ok.hdfc"), std::string("ab@ok-hdfc"), std::string("ab@cd@ef"),
                                 std::string("a b@cd"), std::string("abcd"), std::string("ab@cdé")})
    EXPECT_FALSE(valid_upi_id(bad)) << bad;
}

TEST(UpiLink, AmountAndNameAreWrittenInTheNpciForm) {
  EXPECT_EQ(upi_uri("shop@okhdfc", "Sharma & Sons", 12345),
            "upi://pay?pa=shop@okhdfc&pn=Sharma%20%26%20Sons&am=123.45&cu=INR");
  // Paise are padded to two digits. The link is built even for a one-letter name that the form
  // check refuses.
  EXPECT_EQ(upi_uri("a@b", "x", 5), "upi://pay?pa=a@b&pn=x&am=0.05&cu=INR");
  EXPECT_EQ(upi_uri("a@b", "x", 100), "upi://pay?pa=a@b&pn=x&am=1.00&cu=INR");
  std::string out = "=";
  // Appends, so the leading "=" stays. The Devanagari letter becomes its three UTF-8 bytes, and
  // the tilde is escaped too.
  percent_encode_into(out, "क-._@~/");
  EXPECT_EQ(out, "=%E0%A4%95-._@%7E%2F");
}

TEST(PaymentQr, PictureHoldsTheSymbolAtItsSize) {
  // Version 3 (29 modules) and version 4 (33 modules) at level M.
  struct Case { std::string text; int modules, unit, picture; };
  for (const auto& c : {Case{std::string(40, 'x'), 29, 7, 259}, Case{std::string(60, 'x'), 33, 6, 246}}) {
    auto svg = payment_qr_svg(c.text);
    ASSERT_TRUE(svg);
    Modules m = read_svg(*svg);
    EXPECT_EQ(m.size, c.modules);
    EXPECT_EQ(m.unit, c.unit);
    EXPECT_EQ(m.picture, c.picture);
    EXPECT_EQ(m.dark, symbol_of(c.text));
  }
  // Even the largest QR symbol at level M holds only 2331 bytes.
  EXPECT_EQ(payment_qr_svg(std::string(3000, 'x')).error().message(), "data too long");
  // A larger least size scales the same symbol: 29 + 8 modules at 8 px reach 260.
  auto big = qr_svg(std::string(40, 'x'), 260);
  ASSERT_TRUE(big);
  // 37 modules at 7 px make 259, one short of 260, so the unit rounds up to 8.
  EXPECT_EQ(read_svg(*big).unit, 8);
  EXPECT_EQ(read_svg(*big).dark, symbol_of(std::string(40, 'x')));
}

class UpiCommands : public test::ShopFixture {
 protected:
  // The fallback tells an ID that was never stored from one cleared to an empty string.
  std::string stored() { return setting_get(conn(), setting_key::kUpiId)->value_or("<none>"); }
};

TEST_F(UpiCommands, IdIsStoredTrimmedInLowerCaseOrCleared) {
  test::ok_body(h.call("set_upi_id", {{"upiId", "  Sharma.Store@OKHDFC \t"}}));
  EXPECT_EQ(stored(), "sharma.store@okhdfc");
  EXPECT_EQ(test::error_message(h.call("set_upi_id", {{"upiId", "sharma store@okhdfc"}})),
            "UPI ID looks wrong (like shopname@okhdfcbank)");
  EXPECT_EQ(stored(), "sharma.store@okhdfc");
  // Blanks trim to nothing, which clears the ID instead of failing the form check.
  test::ok_body(h.call("set_upi_id", {{"upiId", "   "}}));
  EXPECT_EQ(stored(), "");
}

TEST_F(UpiCommands, QrCarriesTheShopsLinkForTheAmount) {
  EXPECT_EQ(test::ok_body(h.call("upi_qr", {{"amountPaise", 12345}})), "");  // no id yet
  ASSERT_TRUE(setting_set(conn(), setting_key::kUpiId, "shop@okhdfc"));
  EXPECT_EQ(test::ok_body(h.call("upi_qr", {{"amountPaise", 0}})), "");

  // No owner row: the shop is "My Shop".
  Modules m = read_svg(test::ok_body(h.call("upi_qr", {{"amountPaise", 12345}})).get<std::string>());
  EXPECT_EQ(m.dark, symbol_of("upi://pay?pa=shop@okhdfc&pn=My%20Shop&am=123.45&cu=INR"));

  // The name is read at each call, so the next QR carries it.
  exec("INSERT INTO owner (id, shop_name) VALUES (1, 'Sharma & Sons')");
  m = read_svg(test::ok_body(h.call("upi_qr", {{"amountPaise", 5}})).get<std::string>());
  EXPECT_EQ(m.dark, symbol_of("upi://pay?pa=shop@okhdfc&pn=Sharma%20%26%20Sons&am=0.05&cu=INR"));
}

TEST_F(UpiCommands, OnlyTheOwnerSetsTheIdButAnyoneGetsTheQr) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kUpiId, "shop@okhdfc"));
  login_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(h.call("set_upi_id", {{"upiId", "other@okicici"}})),
            "not allowed for you: shop settings. Ask the owner");
  EXPECT_EQ(stored(), "shop@okhdfc");
  // The QR must still come while the counter is locked.
  ASSERT_TRUE(h.call("lock_counter").ok);
  EXPECT_NE(test::ok_body(h.call("upi_qr", {{"amountPaise", 100}})), "");
}

}  // namespace
}  // namespace tv
