/*
 * Covers barcodes printed by a weighing scale, from the stored settings through the lookup of an
 * item to a saved bill. The fixture adds items straight to the database and builds labels with a
 * valid check digit, and the lookup answers with an item and a quantity. In weight mode the
 * label's value is grams, while in price mode it is paise and is divided by the item's price. The
 * last test sends the quantity back into a bill to show that the printed price survives the round
 * trip.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "base/money.h"
#include "boot/boot.h"
#include "printing/scale.h"
#include "printing_support.h"
#include "support/bill_draft.h"

namespace tv {
namespace {

using ipc::json;

// A scale label: "2", the prefix digit, the item code, the value and its check digit.
std::string scale_code(std::string twelve) {
  // Digits are weighted 1 and 3 in turn and the last digit fills the sum up to a multiple of ten.
  // For 210004201250 the sum is 31, so the digit is 9. A sum that already ends in zero needs 0 and
  // not 10, hence the condition.
  int sum = 0;
  for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
  return twelve + char('0' + (sum % 10 ? 10 - sum % 10 : 0));
}

class Scale : public test::PrintingHarness {
 protected:
  std::optional<ScaleHit> look(const std::string& code) {
    auto r = scale_barcode_lookup(t.conn(), code);
    EXPECT_TRUE(r) << r.error().message();
    // An error has already failed the test above, so returning nothing here only keeps the caller
    // from reading a missing value.
    return r ? *r : std::nullopt;
  }
  int64_t item(const std::string& sku, const std::string& barcode, int64_t price) {
    auto st = Stmt::prepare(t.conn(), "INSERT INTO items (name, sku, barcode, price_paise) VALUES ('x', ?1, ?2, ?3)");
    st->bind(1, sku).bind(2, barcode).bind(3, price);
    EXPECT_TRUE(st->exec());
    // Ids grow with each insert, so the highest one belongs to the row just added.
    return count("SELECT max(id) FROM items");
  }
};

TEST_F(Scale, SettingsCommands) {
  EXPECT_EQ(test::ok_body(h.call("scale_settings")).dump(), R"({"enabled":false,"mode":"weight"})");
  // The mode is matched by exact case, and the count below shows that a refused save writes
  // neither setting.
  EXPECT_EQ(test::error_message(h.call("save_scale_settings", {{"settings", {{"enabled", true}, {"mode", "Price"}}}})),
            "unknown scale setting");
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key LIKE 'scale.%'"), 0);
  EXPECT_EQ(test::ok_body(h.call("save_scale_settings", {{"settings", {{"enabled", true}, {"mode", "price"}}}})).dump(),
            R"({"enabled":true,"mode":"price"})");
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE (key = 'scale.enabled' AND value = '1') OR "
                  "(key = 'scale.mode' AND value = 'price')"),
            2);
  EXPECT_FALSE(h.call("save_scale_settings", {{"settings", {{"enabled", true}}}}).ok);
  // Only a stored "1" switches labels on. Other values read as off.
  for (const char* stored : {"true", " 1"}) {
    set("scale.enabled", stored);
    EXPECT_EQ(test::ok_body(h.call("scale_settings"))["enabled"], false) << stored;
  }
  set("scale.mode", "grams");
  // An unknown mode is handed back as stored, although the lookup treats it as weight.
  EXPECT_EQ(test::ok_body(h.call("scale_settings"))["mode"], "grams");
}

TEST_F(Scale, LookupReadsWellFormedLabelsOnly) {
  const int64_t id = item("00042", "", 9000);
  // The parts are 21, item code 00042 and value 01250, so the answer is 1.25 for 1250 grams.
  const std::string label = scale_code("210004201250");
  EXPECT_EQ(look(label), std::nullopt);  // scale labels are off
  set("scale.enabled", "1");
  EXPECT_EQ(look(label), (ScaleHit{id, 1.25}));
  // In turn: a wrong prefix, a missing check digit, a digit too many, a letter at the end and a
  // wrong check digit.
  for (const std::string& bad : {scale_code("200004201250"), scale_code("210004201250").substr(0, 12),
                                 label + "0", std::string("21000420125a0"), label.substr(0, 12) + "0"})
    EXPECT_EQ(look(bad), std::nullopt) << bad;
  EXPECT_EQ(look(scale_code("210004200000")), (ScaleHit{id, 0}));
  set("scale.mode", "grams");  // anything but "price" weighs
  EXPECT_EQ(look(label), (ScaleHit{id, 1.25}));
}

TEST_F(Scale, ItemCodeWithAndWithoutZeros) {
  set("scale.enabled", "1");
  // A deleted item has the short code too and must be passed over.
  const int64_t deleted = item("42", "", 100);
  sql("UPDATE items SET is_deleted = 1 WHERE id = " + std::to_string(deleted));
  const int64_t by_barcode = item("", "42", 100);
  item("00042", "", 100);
  // The code without its zeros finds the barcode "42", and that item wins over the SKU written
  // with zeros.
  EXPECT_EQ(look(scale_code("220004201000"))->item_id, by_barcode);

  // Items without a code have empty SKU and barcode: code 00000 is not theirs.
  EXPECT_EQ(look(scale_code("210000001000")), std::nullopt);
  const int64_t zeros = item("00000", "", 100);
  EXPECT_EQ(look(scale_code("210000001000"))->item_id, zeros);
}

TEST_F(Scale, PriceMode) {
  set("scale.enabled", "1");
  set("scale.mode", "price");
  item("00001", "", 9000);
  item("00002", "", 3000);
  item("00003", "", 0);
  // 4500 paise at 9000 a kilo is half a kilo. A third is kept to nine decimals, and an item priced
  // at zero gives no hit, since there is nothing to divide by.
  EXPECT_EQ(look(scale_code("210000104500"))->qty, 0.5);
  EXPECT_EQ(look(scale_code("210000201000"))->qty, 0.333333333);
  EXPECT_EQ(look(scale_code("210000301000")), std::nullopt);
}

// Price labels from ₹1 to ₹5,00,000 a kilo: the weight the counter's lookup
// answers, sent back in a bill, is charged the printed price to the paisa,
// and a label of 00000 weighs nothing.
TEST_F(Scale, PriceLabelsAreChargedTheirPrintedPriceAtEveryPrice) {
  set("scale.enabled", "1");
  set("scale.mode", "price");
  put_hand_ins(states);
  user_at_counter(perms_preset_manager());
  int64_t code = 0;
  for (const int64_t price : {100, 8650, 99'999, 1'000'000, 1'234'567, 2'500'000, 30'000'000, 50'000'000}) {
    // The counter stays below ten, so four zeros and one digit make the five digits of an item
    // code.
    const std::string sku = std::string(4, '0') + std::to_string(++code);
    const int64_t id = item(sku, "", price);
    for (const int64_t label : {0, 1, 7, 777, 5000, 12'345, 99'999}) {
      SCOPED_TRACE(std::to_string(price) + " a kilo, label " + std::to_string(label));
      const std::string value = std::to_string(label);
      // The value is padded to five digits as well, or the label would have the wrong length.
      const std::string twelve = "21" + sku + std::string(5 - value.size(), '0') + value;
      const json found = test::ok_body(h.call("find_by_barcode", {{"code", scale_code(twelve)}}));
      ASSERT_EQ(found["id"], id);
      const double qty = found["scanQty"].get<double>();
      // Nine decimals make this hold: at 50,000,000 paise a kilo a rounding error of half the last
      // place is worth 0.025 paise, far below the half paisa that would change the charge.
      EXPECT_EQ(price_times_qty(price, qty), label) << qty;
      if (label == 0) {
        // A label of zero is still found but has no quantity to sell, so no bill is saved for it.
        EXPECT_EQ(qty, 0);
        continue;
      }
      const auto saved = h.call("save_bill", {{"draft", test::bill_draft({test::bill_line(id, "x", price, qty, label)})}});
      EXPECT_TRUE(saved.ok) << saved.json;
    }
  }
  // Tries the two functions directly, without a database or bill, at prices from one paisa up to
  // far above those used above.
  for (const int64_t price : {1, 999, 4525, 11875, 99'999, 999'999, 1'000'000'000})
    for (const int64_t label : {1, 777, 5000, 99'999})
      EXPECT_EQ(price_times_qty(price, weight_for_price(label, price)), label) << price << " " << label;
}

}  // namespace
}  // namespace tv
