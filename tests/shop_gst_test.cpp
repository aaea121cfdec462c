/*
 * Checks how GST invoice numbers are made and how a bill's GST is verified and placed. A number is
 * a prefix from the device, the financial year and a serial; the serial follows the highest one
 * found in the saved bills of that series. Asking for a number does not reserve it: next() gives
 * the same answer until numbered() saves a bill with it, so tests of a running series call them in
 * turn. The bill checks at the end work on plain values without a database.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "db/mod.h"
#include "shop/gst.h"
#include "shop_support.h"

namespace tv {
namespace {

// 5 hours 30 minutes in seconds: 5 * 3600 + 1800 = 19800.
constexpr int64_t kIstOffsetS = 19'800;
// This and kApril1First are one millisecond apart, on either side of the change of financial year
// in India.
constexpr int64_t kMarch31Last = 1774981799999;  // 2026-03-31 23:59:59.999 IST
constexpr int64_t kApril1First = 1774981800000;  // 2026-04-01 00:00 IST
constexpr int64_t kMay2025 = 1746858600000;      // 2025-05-10 12:00 IST

class GstNumbers : public test::ShopFixture {
 protected:
  // On an error the test is marked as failed and "" comes back, so the value of a failed result is
  // never read.
  std::string next(int64_t ms = kMay2025, int64_t offset = kIstOffsetS) {
    auto r = next_gst_invoice_no(conn(), ms, offset);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : "";
  }
  void numbered(const std::string& no, bool deleted = false) {
    add_bill({.total_paise = 100, .deleted = deleted, .gst_invoice_no = no});
  }
};

TEST(GstYear, LabelFollowsTheLocalDateOfTheFinancialYear) {
  EXPECT_EQ(gst_year_label(kMay2025, kIstOffsetS), "25-26");
  // January to March belong to the year that began the April before, so February 2026 is still
  // 25-26.
  EXPECT_EQ(gst_year_label(1770100200000, kIstOffsetS), "25-26");  // 3 Feb 2026
  EXPECT_EQ(gst_year_label(kMarch31Last, kIstOffsetS), "25-26");
  EXPECT_EQ(gst_year_label(kApril1First, kIstOffsetS), "26-27");
  // Both halves are cut to two digits, so the year after 99 is written 00.
  EXPECT_EQ(gst_year_label(4083935400000, kIstOffsetS), "99-00");  // June 2099
  // The offset decides the day: 18:30 UTC on 31 March is already April in India.
  EXPECT_EQ(gst_year_label(kApril1First, 0), "25-26");
  // Twelve hours before 1970 is noon on 31 December 1969, in the year that began in April 1969.
  EXPECT_EQ(gst_year_label(-43'200'000, 0), "69-70");  // before 1970
}

TEST_F(GstNumbers, PrefixFollowsTheDeviceCode) {
  struct Case { const char* code; const char* want; };
  // A code counts when it is a capital letter followed by digits: six digits pass and seven do
  // not. M1 alone gets the prefix GST, other good codes stand for themselves, and bad ones fall
  // back to T0000 as if none were set.
  for (auto [code, want] : std::initializer_list<Case>{{"M1", "GST/25-26/0001"},
                                                       {"M2", "M2/25-26/0001"},
                                                       {"Z123456", "Z123456/25-26/0001"},
                                                       {"m1", "T0000/25-26/0001"},
                                                       {"M", "T0000/25-26/0001"},
                                                       {"MM1", "T0000/25-26/0001"},
                                                       {"M1234567", "T0000/25-26/0001"},
                                                       {" M1", "T0000/25-26/0001"}}) {
    ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, code));
    EXPECT_EQ(next(), want) << code;
  }
}

TEST_F(GstNumbers, WithoutADeviceCodeTheInstallIdNamesTheSeries) {
  EXPECT_EQ(next(), "T0000/25-26/0001");
  // T is followed by the first four letters or digits of the install id, here 3fa9.
  ASSERT_TRUE(setting_set(conn(), setting_key::kInstallId, "3fa9c2d4e5f60718"));
  EXPECT_EQ(next(), "T3fa9/25-26/0001");
  // The dash is dropped, the letter made small, and the rest filled up with zeros: "A-b" gives
  // ab00.
  ASSERT_TRUE(setting_set(conn(), setting_key::kInstallId, "A-b"));
  EXPECT_EQ(next(), "Tab00/25-26/0001");
}

TEST_F(GstNumbers, SerialContinuesAfterTheHighestOfTheSeriesDeletedBillsIncluded) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, "M1"));
  // The number of a deleted bill stays used: 13 follows 12, although the highest bill still kept
  // has 7.
  numbered("GST/25-26/0012", /*deleted=*/true);
  numbered("GST/25-26/0007");
  // A serial that is no number is passed over.
  numbered("GST/25-26/ABC");
  numbered("M2/25-26/0099");       // another PC's series
  numbered("GST/24-25/0500");      // last year's series
  EXPECT_EQ(next(), "GST/25-26/0013");
  // Four digits are the least width and no limit; after 9999 the serial simply grows longer.
  numbered("GST/25-26/9999");
  EXPECT_EQ(next(), "GST/25-26/10000");
}

TEST_F(GstNumbers, SeriesStartsAgainOnTheFirstOfApril) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, "M1"));
  // Saves the number just made, so the series of the old year stands at 1 before the date moves
  // on.
  numbered(next(kMarch31Last));
  EXPECT_EQ(next(kMarch31Last), "GST/25-26/0002");
  EXPECT_EQ(next(kApril1First), "GST/26-27/0001");
}

// The work of one number, in SQLite's virtual-machine steps: it must not grow
// with the bills already numbered.
int64_t steps_of(sqlite3* conn, const std::function<void()>& f) {
  int64_t steps = 0;
  // SQLite calls the handler after every single step. The lambda counts and then returns 0 by the
  // comma operator, since any other value would interrupt the statement.
  sqlite3_progress_handler(
      conn, 1, [](void* n) { return ++*static_cast<int64_t*>(n), 0; }, &steps);
  f();
  // Must be removed before returning: the handler holds a pointer to steps, which lives only in
  // this call.
  sqlite3_progress_handler(conn, 0, nullptr, nullptr);
  return steps;
}

TEST_F(GstNumbers, ANumberReadsOnlyTheBillsSavedSinceTheLast) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, "M1"));
  numbered(next());
  std::string got;
  // One bill has been saved since the last number was made, and the later measurement is set up
  // the same way.
  const int64_t few = steps_of(conn(), [&] { got = next(); });
  EXPECT_EQ(got, "GST/25-26/0002");
  // Saves 0003 to 5000 in one statement, without asking for a number in between.
  exec("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
       "INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, gst_invoice_no) "
       "SELECT 1000, 0, 0, 'CASH', 'GST/25-26/' || printf('%04d', i) FROM n");
  EXPECT_EQ(next(), "GST/25-26/5001");  // the first number after them reads them once
  // Again a single new bill since the last number, so the two step counts can be compared. The
  // factor of two leaves some room while still ruling out a walk over thousands of bills.
  numbered("GST/25-26/5001");
  const int64_t many = steps_of(conn(), [&] { got = next(); });
  EXPECT_EQ(got, "GST/25-26/5002");
  EXPECT_LT(many, 2 * few) << "steps with 2 bills " << few << ", with 5001 bills " << many;
}

TEST_F(GstNumbers, AChangeToAnOlderBillsNumberIsReadAgain) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, "M1"));
  struct Case { const char* change; const char* want; };
  // Starting from serials 1, 7 and 9, each change touches a bill that was already read. Raising
  // bill 3 to 50 gives 51; blanking or deleting the 9 falls back to 7 and gives 8; a new bill with
  // the low id 2 and serial 70 gives 71.
  for (auto [change, want] : std::initializer_list<Case>{
           {"UPDATE bills SET gst_invoice_no = 'GST/25-26/0050' WHERE id = 3", "GST/25-26/0051"},
           {"UPDATE bills SET gst_invoice_no = '' WHERE id = 5", "GST/25-26/0008"},
           {"DELETE FROM bills WHERE id = 5", "GST/25-26/0008"},
           {"INSERT INTO bills (id, timestamp, subtotal_paise, total_paise, payment_mode, gst_invoice_no) "
            "VALUES (2, 0, 0, 0, 'CASH', 'GST/25-26/0070')", "GST/25-26/0071"}}) {
    exec("DELETE FROM bills; INSERT INTO bills (id, timestamp, subtotal_paise, total_paise, payment_mode, "
         "gst_invoice_no) VALUES (1, 0, 0, 0, 'CASH', 'GST/25-26/0001'), (3, 0, 0, 0, 'CASH', 'GST/25-26/0007'), "
         "(5, 0, 0, 0, 'CASH', 'GST/25-26/0009')");
    // This first call reads the three bills before the change; without it the change would be met
    // on a first reading and prove nothing.
    ASSERT_EQ(next(), "GST/25-26/0010") << change;
    exec(change);
    EXPECT_EQ(next(), want) << change;
  }
}

TEST_F(GstNumbers, OwnerGstReadsTheOwnerRow) {
  // Without an owner row the answer is an empty value and not an error.
  EXPECT_EQ(*owner_gst(conn()), OwnerGst{});
  exec("INSERT INTO owner (id, shop_name, gst_type, gstin) VALUES (1, 'S', 'REGULAR', '27AAPFU0939F1ZV')");
  EXPECT_EQ(*owner_gst(conn()), (OwnerGst{"REGULAR", "27AAPFU0939F1ZV"}));
}

TEST(BillGst, LinesAreCheckedInOrder) {
  const std::vector<GstLineIn> two = {{5, 1000, 50}, {18, 1000, 180}};
  // A bill without GST lines passes whatever its item count and tax are.
  EXPECT_TRUE(check_bill_gst({}, 3, 999));
  EXPECT_TRUE(check_bill_gst(two, 2, 230));
  EXPECT_EQ(check_bill_gst(two, 3, 230).error().message(), "GST lines don't match the items");
  EXPECT_TRUE(check_bill_gst({{40, 100, 40}}, 1, 40));
  // 40 is the highest rate allowed. NAN is in the list because it fails every comparison, so a
  // check for "below 0 or above 40" alone would let it through.
  for (const GstLineIn& bad : std::vector<GstLineIn>{{40.01, 100, 40}, {-1, 100, 0}, {NAN, 100, 0},
                                                     {5, -1, 0}, {5, 100, -5}}) {
    // A wrong line is refused before the sum, even when the sum matches.
    EXPECT_EQ(check_bill_gst({bad}, 1, bad.tax_paise).error().message(), "wrong GST on an item") << bad.rate;
  }
  EXPECT_EQ(check_bill_gst(two, 2, 229).error().message(), "item GST doesn't add up to the bill's GST");
  // INT64_MAX + 2 does not fit in 64 bits; the sum has to end in the ordinary message instead of
  // wrapping round.
  EXPECT_EQ(check_bill_gst({{5, 1, INT64_MAX}, {5, 1, 2}}, 2, 1).error().message(),
            "item GST doesn't add up to the bill's GST");
}

TEST(BillGst, TaxIsPlacedByTheBuyersState) {
  struct Case { GstTotals in; const char* shop; const char* buyer; GstTotals want; };
  // Only the first two digits after leading blanks decide, so "  29x" is another state. When 1801
  // is split, the odd paisa goes to SGST: 900 and 901. No buyer GSTIN means the shop's own state,
  // and a shop GSTIN without a readable state, "2X", leaves the amounts as they are.
  for (const auto& c : std::initializer_list<Case>{
           {{10000, 900, 900, 0}, "27AAPFU0939F1ZV", "29ABCDE1234F1ZW", {10000, 0, 0, 1800}},
           {{10000, 0, 0, 1801}, "27AAPFU0939F1ZV", "27BBBBB2222B1ZH", {10000, 900, 901, 0}},
           {{10000, 900, 901, 0}, "27AAPFU0939F1ZV", "", {10000, 900, 901, 0}},
           {{10000, 0, 0, 1801}, "27AAPFU0939F1ZV", "", {10000, 900, 901, 0}},
           {{10000, 900, 900, 0}, " 27AAPFU0939F1ZV", "  29x", {10000, 0, 0, 1800}},
           {{10000, 900, 900, 0}, "2X", "29ABCDE1234F1ZW", {10000, 900, 900, 0}},
       }) {
    EXPECT_EQ(compare_gst_totals(c.in, c.shop, c.buyer), c.want) << c.shop << " / " << c.buyer;
  }
}

}  // namespace
}  // namespace tv
