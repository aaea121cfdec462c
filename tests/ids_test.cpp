/*
 * Checks the text ids that join a kind, a device code and a row number, both when they are built
 * and when they are read back. Ids are minted from device and row, tested for belonging to this
 * device, and turned into the short label of a bill. M1 is the special case throughout: its ids
 * and fallback labels carry no code.
 */
#include "base/ids.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// A code is one capital ASCII letter followed by one to six digits, with no spaces around it.
TEST(Ids, DeviceCodeRule) {
  for (const char* good : {"M1", "C2", "M10", "Z123456", "A0"}) EXPECT_TRUE(is_device_code(good)) << good;
  for (const char* bad : {"", "c2", "C", "CC2", "C1234567", "C2 ", " C2", "2C", "C-2", "\u00C72"})
    EXPECT_FALSE(is_device_code(bad)) << bad;
}

TEST(Ids, CloudIds) {
  EXPECT_EQ(bill_cloud_id("bill_", "C2", 15), "bill_C2_15");
  // Only M1 itself drops the code; M10 below keeps it, so a prefix match would be wrong.
  EXPECT_EQ(bill_cloud_id("bill_", "M1", 15), "bill_15");
  EXPECT_EQ(bill_cloud_id("bill_", "M10", 15), "bill_M10_15");
  EXPECT_EQ(bill_cloud_id("txn_", "D3", 9223372036854775807), "txn_D3_9223372036854775807");
  // Row numbers start at 1, and this check comes before the M1 case as well.
  for (int64_t row : {int64_t{0}, int64_t{-1}, INT64_MIN}) {
    EXPECT_EQ(bill_cloud_id("bill_", "C2", row), std::nullopt) << row;
    EXPECT_EQ(bill_cloud_id("bill_", "M1", row), std::nullopt) << row;
  }
  for (const char* bad : {"c2", "C", "CC2", "C1234567", "C2 ", ""})
    EXPECT_EQ(bill_cloud_id("bill_", bad, 15), std::nullopt) << bad;
  EXPECT_EQ(bill_cloud_id("bill_", std::nullopt, 15), std::nullopt);
}

TEST(Ids, MintedOnThisDevice) {
  struct Case { const char* cloud_id; const char* code; bool of_device; };
  // The code must fill the whole middle part, so D2 does not claim "bill_D23_15". An empty code
  // matches nothing, not even the empty middle of "__".
  for (auto c : {Case{"bill_D2_15", "D2", true}, Case{"bill_D23_15", "D2", false}, Case{"txn_D2_7", "D2", true},
                 Case{"customer_5", "M1", false}, Case{"bill_12", "M1", false}, Case{"bill_D2_15", "", false},
                 Case{"__", "", false}, Case{"bill_d2_15", "D2", false}})
    EXPECT_EQ(cloud_id_of_device(c.cloud_id, c.code), c.of_device) << c.cloud_id << " " << c.code;
}

// The exact test, where the LIKE pattern "bill_D2_%" would let "_" match
// any character and never see the main PC's own "bill_15".
TEST(Ids, SaleIsOwn) {
  struct Case { const char* cloud_id; int64_t row; const char* code; bool own; };
  // A sale without a cloud id counts as own, whatever the code. With one, both the code and the
  // row must fit, so "bill_D2_15" on row 16 is not own.
  for (auto c : {Case{"bill_D2_15", 15, "D2", true}, Case{"bill_D23_5", 5, "D2", false},
                 Case{"bill_D2_15", 16, "D2", false}, Case{"bill_15", 15, "M1", true},
                 Case{"bill_15", 15, "D2", false}, Case{"", 15, "D2", true}, Case{"", 15, "", true},
                 Case{"bill_D2_15", 15, "", false}, Case{"bill_D2X15", 15, "D2", false}})
    EXPECT_EQ(sale_is_own(c.cloud_id, c.row, c.code), c.own) << c.cloud_id << " row " << c.row << " " << c.code;
  EXPECT_TRUE(minted_here("customer_17", "customer_", "M1", 17));
  EXPECT_FALSE(minted_here("customer_17", "customer_", "M1", 3)) << "another row's id, restored from the cloud";
}

TEST(Ids, LabelFromCloudIdWins) {
  struct Case { const char* cloud_id; const char* label; };
  // Row 99 and device D3 are ignored when the id can be read. The digits are kept as text, so
  // "007" keeps its zeros.
  for (auto c : {Case{"bill_C2_15", "C2-15"}, Case{"bill_M1_15", "M1-15"}, Case{"bill_007", "007"},
                 Case{"bill_C2_0015", "C2-0015"}}) {
    EXPECT_EQ(bill_label(c.cloud_id, 99, "D3"), c.label) << c.cloud_id;
    EXPECT_EQ(bill_label(c.cloud_id, 99, std::nullopt), c.label) << c.cloud_id;
  }
}

TEST(Ids, LabelFallsBackToDeviceCode) {
  // One malformed part rejects the whole id, and the label is then built from row and device:
  // "D3-8", or plain "8" for M1 or no code.
  for (const char* id : {"bill_C2_", "bill_C2_1a", "bill_c2_15", "bill_", "bill_12x", "txn_C2_15", "bill_C2_1_2",
                         "bill__15", "BILL_15"}) {
    EXPECT_EQ(bill_label(id, 8, "D3"), "D3-8") << id;
    EXPECT_EQ(bill_label(id, 8, "M1"), "8") << id;
    EXPECT_EQ(bill_label(id, 8, std::nullopt), "8") << id;
  }
  // Unlike bill_cloud_id, a label is also given for rows of zero or below.
  EXPECT_EQ(bill_label(std::nullopt, 0, std::nullopt), "0");
  EXPECT_EQ(bill_label(std::nullopt, -4, std::nullopt), "-4");
  EXPECT_EQ(bill_label(std::nullopt, 8, "d3"), "8");  // not a device code
  EXPECT_EQ(bill_label(std::nullopt, 8, "M10"), "M10-8");
}

}  // namespace
}  // namespace tv
