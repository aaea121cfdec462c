#include "base/ids.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(Ids, DeviceCodeRule) {
  for (const char* good : {"M1", "C2", "M10", "Z123456", "A0"}) EXPECT_TRUE(is_device_code(good)) << good;
  for (const char* bad : {"", "c2", "C", "CC2", "C1234567", "C2 ", " C2", "2C", "C-2", "\u00C72"})
    EXPECT_FALSE(is_device_code(bad)) << bad;
}

TEST(Ids, CloudIds) {
  EXPECT_EQ(bill_cloud_id("bill_", "C2", 15), "bill_C2_15");
  EXPECT_EQ(bill_cloud_id("bill_", "M1", 15), "bill_15");
  EXPECT_EQ(bill_cloud_id("bill_", "M10", 15), "bill_M10_15");
  EXPECT_EQ(bill_cloud_id("txn_", "D3", 9223372036854775807), "txn_D3_9223372036854775807");
  for (int64_t row : {int64_t{0}, int64_t{-1}, INT64_MIN}) {
    EXPECT_EQ(bill_cloud_id("bill_", "C2", row), std::nullopt) << row;
    EXPECT_EQ(bill_cloud_id("bill_", "M1", row), std::nullopt) << row;
  }
  for (const char* bad : {"c2", "C", "CC2", "C1234567", "C2 ", ""})
    EXPECT_EQ(bill_cloud_id("bill_", bad, 15), std::nullopt) << bad;
  EXPECT_EQ(bill_cloud_id("bill_", std::nullopt, 15), std::nullopt);
}

TEST(Ids, LabelFromCloudIdWins) {
  struct Case { const char* cloud_id; const char* label; };
  for (auto c : {Case{"bill_C2_15", "C2-15"}, Case{"bill_M1_15", "M1-15"}, Case{"bill_007", "007"},
                 Case{"bill_C2_0015", "C2-0015"}}) {
    EXPECT_EQ(bill_label(c.cloud_id, 99, "D3"), c.label) << c.cloud_id;
    EXPECT_EQ(bill_label(c.cloud_id, 99, std::nullopt), c.label) << c.cloud_id;
  }
}

TEST(Ids, LabelFallsBackToDeviceCode) {
  for (const char* id : {"bill_C2_", "bill_C2_1a", "bill_c2_15", "bill_", "bill_12x", "txn_C2_15", "bill_C2_1_2",
                         "bill__15", "BILL_15"}) {
    EXPECT_EQ(bill_label(id, 8, "D3"), "D3-8") << id;
    EXPECT_EQ(bill_label(id, 8, "M1"), "8") << id;
    EXPECT_EQ(bill_label(id, 8, std::nullopt), "8") << id;
  }
  EXPECT_EQ(bill_label(std::nullopt, 0, std::nullopt), "0");
  EXPECT_EQ(bill_label(std::nullopt, -4, std::nullopt), "-4");
  EXPECT_EQ(bill_label(std::nullopt, 8, "d3"), "8");  // not a device code
  EXPECT_EQ(bill_label(std::nullopt, 8, "M10"), "M10-8");
}

}  // namespace
}  // namespace tv
