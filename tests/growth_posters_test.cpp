/*
 * Checks what poster_data reports about items and combos, and what save_poster accepts and writes
 * to disk. The tests add items and bills at times counted back from the fixture's clock, now, then
 * compare the JSON reply with hand-worked values. Saving is checked through the returned path, the
 * file size and the error text. The clock matters twice: it places bills inside or outside the
 * sales windows, and it supplies the number in a saved poster's file name.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "growth/posters.h"
#include "reports_fixture.h"
#include "suppliers_fixture.h"
#include "users/users.h"

namespace tv {
namespace {

using ipc::json;
using test::LineSpec;

constexpr size_t kMaxBytes = kMaxPosterBytes;

class PostersTest : public test::ReportTest {
 protected:
  json data() { return test::ok_body(call("poster_data")); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // The reply is kept in a named value because looping straight over data()["items"] would leave
    // the loop holding a reference into a destroyed temporary.
    const json d = data();
    for (const json& i : d["items"]) out.push_back(i["name"]);
    return out;
  }
  json item_of(int64_t id) {
    const json d = data();
    for (const json& i : d["items"])
      if (i["id"] == id) return i;
    // An id missing from the list gives JSON null, so a later field lookup fails its comparison
    // instead of matching by accident.
    return nullptr;
  }
  // One bill gets one line per entry in items, so a repeated id makes two lines; qty applies to
  // them all.
  void on_bill(const std::vector<int64_t>& items, int64_t at, const std::string& kind = "sale", bool deleted = false,
               double qty = 1) {
    const int64_t b = bill({.timestamp = at, .kind = kind, .deleted = deleted});
    for (int64_t id : items) line(b, {.product_id = id, .qty = qty});
  }
  Reply save(const std::string& url) { return call("save_poster", {{"dataUrl", url}}); }
};

TEST_F(PostersTest, ItemsListedAndOrdered) {
  EXPECT_EQ(data(), (json{{"items", json::array()}, {"combos", json::array()}}));
  // A blank name, a zero price and a deleted item each keep an item off the list. The rest go by
  // use count, highest first, then by name, so Zebra with 3 uses comes before Apple.
  item({.name = "  ", .price_paise = 100});
  item({.name = "Free", .price_paise = 0});
  item({.name = "Gone", .price_paise = 100, .deleted = true});
  const int64_t rice = item({.name = "rice", .variant = "1 kg", .category = "Grain", .unit = "kg", .price_paise = 5'000, .stock = 2.5});
  item({.name = "Apple", .price_paise = 100});
  item({.name = "Banana", .price_paise = 100});
  const int64_t top = item({.name = "Zebra", .price_paise = 100});
  exec("UPDATE items SET use_count = 3 WHERE id = " + std::to_string(top));
  exec("UPDATE items SET min_stock_alert = 1.5 WHERE id = " + std::to_string(rice));
  EXPECT_EQ(names(), (std::vector<std::string>{"Zebra", "Apple", "Banana", "rice 1 kg"}));
  EXPECT_EQ(item_of(rice), (json{{"id", rice}, {"name", "rice 1 kg"}, {"category", "Grain"}, {"pricePaise", 5'000},
                                 {"stock", 2.5}, {"minStock", 1.5}, {"unit", "kg"}, {"useCount", 0},
                                 {"soldRecent", 0}, {"soldMonth", false}}));
}

TEST_F(PostersTest, SoldRecentAndSoldMonthFromTheWindowsLines) {
  const int64_t a = item({.name = "A", .price_paise = 100});
  const int64_t returned = item({.name = "Returned", .price_paise = 100});
  const int64_t deleted = item({.name = "Deleted", .price_paise = 100});
  const int64_t older = item({.name = "Older", .price_paise = 100});
  // Within the last two weeks 2.5 + 1 = 3.5 are sold; the 7 from twenty days ago only help
  // soldMonth.
  on_bill({a}, now - kDay, "sale", false, 2.5);
  on_bill({a}, now - 13 * kDay, "sale", false, 1);
  on_bill({a}, now - 20 * kDay, "sale", false, 7);  // this month, not the last two weeks
  // A return of -1 leaves soldRecent at 0, not below it, yet still sets soldMonth.
  on_bill({returned}, now - kDay, "return", false, -1);
  on_bill({deleted}, now - kDay, "sale", true);
  on_bill({older}, now - 31 * kDay);
  EXPECT_EQ(item_of(a)["soldRecent"], 3.5);
  EXPECT_EQ(item_of(a)["soldMonth"], true);
  EXPECT_EQ(item_of(returned)["soldRecent"], 0);
  EXPECT_EQ(item_of(returned)["soldMonth"], true);
  for (int64_t id : {deleted, older}) {
    EXPECT_EQ(item_of(id)["soldRecent"], 0) << id;
    EXPECT_EQ(item_of(id)["soldMonth"], false) << id;
  }
}

TEST_F(PostersTest, CombosOfSaleBillsInThirtyDays) {
  on_bill({5, 3}, now - kDay);
  EXPECT_EQ(data()["combos"], json::array()) << "one bill is no combo";
  // Item 5 stands on two lines here but the pair counts once per bill, so 3 and 5 reach 2 with the
  // first bill. The return, the 31-day-old bill and the deleted one below add nothing.
  on_bill({3, 5, 5}, now - 2 * kDay);
  on_bill({3, 5}, now - kDay, "return");
  on_bill({3, 5}, now - 31 * kDay);
  on_bill({3, 5}, now - kDay, "sale", true);
  on_bill({7, 8}, now - kDay);
  on_bill({7, 8}, now - kDay);
  // The order of lines doesn't matter: 8, 7 joins the two 7, 8 bills for a count of 3. The smaller
  // id is put first, and the pair with more bills leads.
  on_bill({8, 7}, now - kDay);
  EXPECT_EQ(data()["combos"], (json{{7, 8, 3}, {3, 5, 2}}));
}

TEST_F(PostersTest, SavePosterChecksThePicture) {
  test::ScopedEnv docs("TAVRELON_DOCUMENTS_DIR", (t.dir / "docs").string());
  const std::string prefix = "data:image/jpeg;base64,";
  // The prefix must match exactly, including its letter case and the closing comma.
  for (const std::string url : {"data:image/png;base64,AAAA", "DATA:image/jpeg;base64,AAAA", "data:image/jpeg;base64"})
    EXPECT_EQ(test::error_message(save(url)), "not a poster picture") << url;
  // Base64 is read strictly: a length that isn't a multiple of four, an inner space or a trailing
  // newline is refused.
  for (const std::string& url : {prefix + "AAA", prefix + "AA AA", prefix + "AAAA\n"})
    EXPECT_EQ(test::error_message(save(url)), "the picture couldn't be read") << url;
  EXPECT_EQ(test::error_message(save(prefix + base64_encode(std::string(kMaxBytes + 1, 'x')))), "the picture is too big");
  // A refused picture doesn't even create the documents folder.
  EXPECT_FALSE(fs::exists(t.dir / "docs"));

  now = 1'710'000'000'123;
  const fs::path folder = t.dir / "docs" / "Tavrelon" / "Posters";
  EXPECT_EQ(test::ok_body(save(prefix)), (folder / "Tavrelon_Offer_1710000000123.jpg").string());
  EXPECT_EQ(fs::file_size(folder / "Tavrelon_Offer_1710000000123.jpg"), 0u);
  // The file name carries the clock's milliseconds, so one step forward gives the second poster
  // its own file.
  now += 1;
  // The limit is inclusive: exactly kMaxBytes decoded bytes are saved, one more was refused above.
  const std::string big(kMaxBytes, 'j');
  EXPECT_EQ(test::ok_body(save(prefix + base64_encode(big))), (folder / "Tavrelon_Offer_1710000000124.jpg").string());
  EXPECT_EQ(fs::file_size(folder / "Tavrelon_Offer_1710000000124.jpg"), kMaxBytes);
}

TEST_F(PostersTest, NoRightIsNeeded) {
  test::ScopedEnv docs("TAVRELON_DOCUMENTS_DIR", (t.dir / "docs").string());
  act_as(perms_preset_cashier());
  item({.name = "A", .price_paise = 100});
  EXPECT_EQ(data()["items"].size(), 1u);
  EXPECT_TRUE(save("data:image/jpeg;base64,AAAA").ok);
}

}  // namespace
}  // namespace tv
