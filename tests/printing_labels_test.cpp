/*
 * Checks how items become printed labels, from the cleaned text through the layout in dots to the
 * finished TSPL or ZPL program. Layout tests ask for one label at a column and compare its
 * coordinates, while program tests search the generated commands. Equal neighbouring rows are
 * merged into one with a print count, so the program depends on the order of the items. Barcodes
 * too long for the label are refused by a separate check, which must agree with the module width
 * that the layout picks.
 */
#include <gtest/gtest.h>

#include "printing/labels.h"

namespace tv {
namespace {

// The 2 is the gap in millimetres between labels, which also widens a row: two 50 mm columns need
// 50 + 2 + 50 = 102 mm.
LabelSettings settings(std::string language = "tspl", std::string size = "50x25", uint32_t columns = 1) {
  return LabelSettings{"Labels", std::move(language), std::move(size), columns, 2, true, true};
}

// Prices are in paise, so the usual 79900 prints as Rs.799. An MRP of zero means that none is
// printed.
LabelItem item(std::string name, std::string variant, std::string barcode, int64_t price = 79900, int64_t mrp = 0) {
  return LabelItem{"Sharma Stores", std::move(name), std::move(variant), std::move(barcode), price, mrp, std::nullopt};
}

// Flattens each text to x,y,font:text so that one string comparison covers position, font and
// order together.
std::string texts(const LabelLayout& l) {
  std::string out;
  for (const auto& t : l.lines)
    out += std::to_string(t.x) + "," + std::to_string(t.y) + "," + std::to_string(int(t.font)) + ":" + t.text + "|";
  return out;
}

// A quote would end a TSPL string, and a caret or tilde would start a ZPL command. These and the
// backslash become apostrophes, so item names cannot change the program.
TEST(LabelText, NothingButPlainFieldText) {
  EXPECT_EQ(label_text("  24\"  LED ^XA~JA\\n\t", 60), "24' LED 'XA'JA'n");
  EXPECT_EQ(label_text("\u0938\u093e\u092c\u0941\u0928", 60), "");
  // Line breaks shrink to one blank, which keeps CLS and PRINT inside the text and not at the
  // start of a command line.
  EXPECT_EQ(label_text("Rice\r\nCLS\r\nPRINT 99", 60), "Rice CLS PRINT 99");
  EXPECT_EQ(label_text("abcdef", 3), "abc");
}

// Eight dots make a millimetre, so this label is 400 by 200 dots. Texts stack downwards from y 8,
// and the price stays at y 170 whatever stands above it.
TEST(LabelLayout, PositionsOnA50x25Label) {
  const LabelSettings s = settings();
  EXPECT_EQ(texts(layout_label(item("Shirt", "XL", "123"), s, 0)),
            "12,8,1:Sharma Stores|12,26,2:Shirt|12,50,2:XL|12,170,3:Rs.799|");
  LabelLayout l = layout_label(item("Shirt", "", "123"), s, 0);
  // With no variant the barcode moves up by one text row of 24 dots, from 76 to 52.
  EXPECT_EQ(std::tie(l.barcode_x, l.barcode_y, l.barcode_height), std::make_tuple(12, 52, 90));
  LabelSettings no_shop = s;
  no_shop.show_shop = false;
  l = layout_label(item("Shirt", "XL", "123"), no_shop, 0);
  EXPECT_EQ(texts(l), "12,8,2:Shirt|12,32,2:XL|12,170,3:Rs.799|");
  // Dropping the shop row lifts everything below it by 18 dots, and the barcode grows to fill the
  // room, ending at 58 + 86 = 144.
  EXPECT_EQ(std::tie(l.barcode_y, l.barcode_height), std::make_tuple(58, 86));

  LabelItem pic = item("Shirt", "XL", "123");
  // A picture takes the place of name and variant. It starts at 26 and is 54 rows high, so with 4
  // dots of space the barcode begins at 84.
  pic.image = LabelImage{2, 54, std::vector<uint8_t>(108)};
  l = layout_label(pic, s, 0);
  EXPECT_EQ(texts(l), "12,8,1:Sharma Stores|12,170,3:Rs.799|");
  EXPECT_EQ(std::tie(l.image_x, l.image_y, l.barcode_y, l.barcode_height), std::make_tuple(12, 26, 84, 60));
  // A picture is never measured against the room left: the barcode keeps 24.
  pic.image = LabelImage{50, 120, std::vector<uint8_t>(6000)};
  l = layout_label(pic, s, 0);
  // 26 + 120 + 4 = 150 already lies below the usual end of the barcode, so the height falls to its
  // minimum.
  EXPECT_EQ(std::tie(l.barcode_y, l.barcode_height), std::make_tuple(150, 24));

  // Second column, MRP at the right edge; a name only in Devanagari gives way
  // to the barcode text.
  l = layout_label(item("\u0938\u093e\u092c\u0941\u0928", "", "ABC-1", 12050, 15000), s, 1);
  // The second column starts 52 mm x 8 = 416 dots further right. The MRP is ten characters of 8
  // dots, so it begins at 816 - 12 - 80 = 724 to end at the margin.
  EXPECT_EQ(texts(l), "428,8,1:Sharma Stores|428,26,2:ABC-1|428,170,3:Rs.120.50|724,176,1:MRP Rs.150|");
  EXPECT_EQ(texts(layout_label(item("A", "", "1", 0, 0), s, 0)), "12,8,1:Sharma Stores|12,26,2:A|12,170,3:Rs.0|");
  // An MRP equal to the price tells the buyer nothing new and is left out.
  EXPECT_EQ(texts(layout_label(item("A", "", "1", 500, 500), s, 0)), "12,8,1:Sharma Stores|12,26,2:A|12,170,3:Rs.5|");
}

TEST(LabelLayout, SmallLabelsCutTheirTexts) {
  LabelItem i = item(std::string(40, 'n'), std::string(40, 'v'), "1");
  i.shop = std::string(60, 's');
  LabelLayout l = layout_label(i, settings("tspl", "38x25"), 0);
  // Less 12 dots on each side, 38 mm leaves 304 - 24 = 280 dots. That is 35 characters of 8 dots,
  // or 23 of the 12 dot font. The 50 mm label has 376 dots, hence 47 and 31.
  EXPECT_EQ(l.lines[0].text.size(), 35u);
  EXPECT_EQ(l.lines[1].text.size(), 23u);
  EXPECT_EQ(l.lines[2].text.size(), 23u);
  l = layout_label(i, settings(), 0);
  EXPECT_EQ(l.lines[0].text.size(), 47u);
  EXPECT_EQ(l.lines[1].text.size(), 31u);
}

TEST(LabelLayout, Symbology) {
  const LabelSettings s = settings();
  // Only 13 digits with a correct check digit count as EAN-13. Here the sum is 2 + 3 x 1 = 5, so
  // the last digit must be 5. The next two have a wrong check digit and one digit too few, and
  // fall back to Code 128.
  EXPECT_TRUE(layout_label(item("A", "", "2000000000015"), s, 0).ean13);
  EXPECT_FALSE(layout_label(item("A", "", "2000000000016"), s, 0).ean13);
  EXPECT_FALSE(layout_label(item("A", "", "200000000001"), s, 0).ean13);
  LabelLayout l = layout_label(item("A", "", "AB  C^D~E"), s, 0);
  EXPECT_FALSE(l.ean13);
  // The barcode goes through the same cleaning as the texts, so what is scanned can differ from
  // the stored code.
  EXPECT_EQ(l.barcode, "AB C'D'E");
}

TEST(LabelLayout, LongCode128NarrowsItsBarsOrIsRefused) {
  // Counted as code set B: 11 modules a character and 35 for start, check
  // and stop, inside the label less 12 dots each side.
  struct Case {
    const char* size;
    size_t chars;
    // Dots for the narrowest bar: 2 is usual, 1 is the narrow form and 0 means that it does not
    // fit at all.
    int64_t module;
  } cases[] = {{"50x25", 13, 2}, {"50x25", 14, 1}, {"50x25", 31, 1}, {"50x25", 32, 0},
               {"38x25", 9, 2},  {"38x25", 10, 1}, {"38x25", 22, 1}, {"38x25", 23, 0}};
  // On the 50 mm label 13 characters need 178 modules, or 356 of the 376 dots at width 2. Fourteen
  // need 378 and drop to width 1, where 31 characters take exactly 376.
  for (const Case& c : cases) {
    const LabelSettings s = settings("tspl", c.size);
    const LabelItem i = item("Shirt", "XL", std::string(c.chars, 'A'));
    EXPECT_EQ(layout_label(i, s, 0).module, c.module) << c.size << " " << c.chars;
    const Status st = check_label_barcodes(std::vector<LabelItem>{i}, s);
    // The check must refuse just the codes that the layout gives a width of 0, or a label could go
    // out without a readable barcode.
    EXPECT_EQ(st.ok(), c.module != 0) << c.size << " " << c.chars;
  }
  // An EAN-13 keeps the usual module on the small label.
  EXPECT_EQ(layout_label(item("A", "", "2000000000015"), settings("tspl", "38x25"), 0).module, 2);

  // Thirty characters need 365 modules, so both languages must write a bar width of 1.
  const LabelItem thirty = item("Cotton Kurta", "M", "STORE-CODE-0000000000000000012");
  const std::string tspl = label_program(std::vector<LabelItem>{thirty}, settings());
  EXPECT_NE(tspl.find("BARCODE 12,76,\"128\",68,1,0,1,1,\"STORE-CODE-0000000000000000012\"\r\n"), std::string::npos);
  const std::string zpl = label_program(std::vector<LabelItem>{thirty}, settings("zpl"));
  EXPECT_NE(zpl.find("^FO12,76^BY1^BCN,68,Y,N,N^FDSTORE-CODE-0000000000000000012^FS"), std::string::npos);
  EXPECT_NE(label_program(std::vector<LabelItem>{item("A", "", "123")}, settings("zpl")).find("^BY2^BCN"),
            std::string::npos);

  // The first item is fine, which shows that the whole list is checked and that the message names
  // the item at fault.
  const std::vector<LabelItem> jobs = {item("Shirt", "", "123"), item("Cotton Kurta", "M", std::string(32, '7'))};
  const Status refused = check_label_barcodes(jobs, settings());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the barcode " + std::string(32, '7') +
                                           " of Cotton Kurta (M) is too long for a 50x25 mm label; give it a "
                                           "shorter barcode");
}

TEST(LabelSize, OddSizesFallBack) {
  auto wh = [](std::string_view s) {
    // Width and height fall back separately: the last case loses its huge width but keeps the
    // height of 40.
    LabelSize z = parse_label_size(s);
    return std::make_pair(z.width_mm, z.height_mm);
  };
  EXPECT_EQ(wh("38x25"), std::make_pair(int64_t(38), int64_t(25)));
  EXPECT_EQ(wh("50x38"), std::make_pair(int64_t(50), int64_t(38)));
  EXPECT_EQ(wh("100"), std::make_pair(int64_t(50), int64_t(25)));
  EXPECT_EQ(wh("axb"), std::make_pair(int64_t(50), int64_t(25)));
  EXPECT_EQ(wh("2x3"), std::make_pair(int64_t(50), int64_t(25)));
  EXPECT_EQ(wh("99999999x40"), std::make_pair(int64_t(50), int64_t(40)));
}

TEST(LabelProgram, RowsRepeatAndColumnsSitSideBySide) {
  const LabelItem a = item("Shirt", "XL", "123");
  // Three labels in two columns leave the second row half full. It differs from the first row, so
  // each is printed once and the second has nothing at x 428.
  std::vector<LabelItem> three(3, a);
  const std::string p = label_program(three, settings("tspl", "50x25", 2));
  EXPECT_EQ(p.substr(0, 19), "SIZE 102 mm,25 mm\r\n");
  const auto second_cls = p.find("CLS", p.find("CLS") + 1);
  ASSERT_NE(second_cls, std::string::npos);
  const std::string row1 = p.substr(p.find("CLS"), second_cls - p.find("CLS"));
  EXPECT_NE(row1.find("TEXT 12,26,\"2\""), std::string::npos);
  EXPECT_NE(row1.find("TEXT 428,26,\"2\""), std::string::npos);
  EXPECT_TRUE(row1.ends_with("PRINT 1,1\r\n"));
  EXPECT_EQ(p.substr(second_cls).find("428"), std::string::npos);

  std::vector<LabelItem> four(4, a);
  const std::string q = label_program(four, settings("tspl", "50x25", 2));
  // Four equal labels make two equal rows, sent as one drawing with a print count of 2.
  EXPECT_EQ(q.find("CLS", q.find("CLS") + 1), std::string::npos);
  EXPECT_TRUE(q.ends_with("PRINT 2,1\r\n"));

  // Equal rows apart from each other stay apart.
  const LabelItem b = item("Kurta", "", "456");
  auto rows = group_label_rows(std::vector<LabelItem>{a, b, a}, 1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(group_label_rows(std::vector<LabelItem>(5, a), 1)[0].repeats, 5u);

  const std::string z = label_program(three, settings("zpl", "50x25", 2));
  // The size is given in dots: 102 x 8 = 816 by 25 x 8 = 200.
  EXPECT_TRUE(z.starts_with("^XA^CI0^PW816^LL200^LH0,0\n"));
  EXPECT_EQ(z.find("GAP"), std::string::npos);
  LabelSettings gapless = settings("zpl");
  // With one column the gap has no effect on a ZPL program, so the output must stay the same.
  gapless.gap_mm = 9;
  EXPECT_EQ(label_program(three, gapless), label_program(three, settings("zpl")));
  // The language is matched by exact case, and an unknown one gives TSPL.
  EXPECT_EQ(label_program(three, settings("Zpl")).substr(0, 4), "SIZE");
}

TEST(LabelProgram, PicturesInBothLanguages) {
  LabelItem i = item("x", "", "123");
  i.image = LabelImage{2, 1, {0x0F, 0xA5}};
  const std::string t = label_program(std::vector<LabelItem>{i}, settings());
  // TSPL prints the zero bits of a bitmap as black, so each byte is inverted: 0F becomes F0 and A5
  // becomes 5A. ZPL below takes the bytes unchanged, as hex.
  EXPECT_NE(t.find(std::string("BITMAP 12,26,2,1,0,\xF0\x5A\r\n")), std::string::npos);
  const std::string z = label_program(std::vector<LabelItem>{i}, settings("zpl"));
  EXPECT_NE(z.find("^FO12,26^GFA,2,2,2,0FA5^FS\n"), std::string::npos);
  EXPECT_NE(z.find("^BCN,"), std::string::npos);
  EXPECT_NE(z.find(",Y,N,N^FD123^FS"), std::string::npos);
}

}  // namespace
}  // namespace tv
