// Bill drafts as the billing screen sends them to save_bill.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace tv::test {

// A line with no discount of its own.
inline nlohmann::json bill_line(int64_t product, const std::string& name, int64_t price, double qty, int64_t total) {
  return {{"productId", product}, {"name", name},  {"variant", ""},           {"pricePaise", price},
          {"qty", qty},           {"discount", 0}, {"discountType", "FIXED"}, {"totalPaise", total}};
}

// A bill of the given lines with no discount, tax or round-off.
inline nlohmann::json bill_draft(nlohmann::json lines, const std::string& mode = "CASH") {
  int64_t sum = 0;
  for (const auto& l : lines) sum += l["totalPaise"].get<int64_t>();
  return {{"lines", std::move(lines)},
          {"subtotalPaise", sum},
          {"discountPaise", 0},
          {"taxPaise", 0},
          {"addedTaxPaise", 0},
          {"roundOffPaise", 0},
          {"totalPaise", sum},
          {"paymentMode", mode},
          {"cashGivenPaise", 0},
          {"extra", {{"paidNowPaise", 0}, {"prevDuePaise", 0}, {"gstOff", false}, {"buyerName", ""}, {"buyerGstin", ""}}}};
}

}  // namespace tv::test
