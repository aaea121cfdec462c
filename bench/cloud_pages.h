// Pages of cloud bill documents for the download's figures, and the bare SQL
// floor that writes as many bills of 5 lines in one transaction a page.
#pragma once

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "bench.h"
#include "db/sqlite.h"

namespace tvbench {

inline constexpr int kCloudPage = 300;

// 300 bills "bill_M9_<n>" of 5 lines each over items "item_P1_1.." and
// customers "customer_P1_1..", their `syncedAt` rising with n.
inline nlohmann::json cloud_bill_page(int page, std::mt19937& rng, int items, int customers) {
  using nlohmann::json;
  json docs = json::array();
  for (int k = 0; k < kCloudPage; ++k) {
    const std::string id = "bill_M9_" + std::to_string(page * kCloudPage + k + 1);
    json lines = json::array();
    double total = 0;
    for (int l = 0; l < 5; ++l) {
      const int item = 1 + int(rng() % items);
      const double price = 10 + item % 90;
      lines.push_back({{"cloudId", id + "_l" + std::to_string(l)}, {"productCloudId", "item_P1_" + std::to_string(item)},
                       {"itemName", "Item " + std::to_string(item)}, {"price", price}, {"quantity", 2},
                       {"subtotal", price * 2}, {"gstRate", 5}});
      total += price * 2;
    }
    docs.push_back({{"id", id},
                    {"data", {{"timestamp", 1710000000000 + page * kCloudPage + k}, {"totalAmount", total},
                              {"amountPaid", total}, {"paymentMode", "UPI"},
                              {"customerCloudId", "customer_P1_" + std::to_string(1 + rng() % customers)},
                              {"lines", lines}, {"syncedAt", 1710000000000 + page * kCloudPage + k}}}});
  }
  return docs;
}

// `pages` times: 300 bills of 5 lines inserted by bare SQL in one transaction.
inline bench::Spread bare_bill_pages(sqlite3* conn, size_t pages) {
  auto bill = tv::Stmt::prepare(conn, "INSERT INTO bills (cloud_id, timestamp, subtotal_paise, total_paise, "
                                      "payment_mode, is_synced) VALUES (?1, 1, 1000, 1000, 'UPI', 1)");
  auto line = tv::Stmt::prepare(conn, "INSERT INTO bill_items (bill_id, cloud_id, product_id, item_name, "
                                      "price_paise, qty, total_paise) VALUES (?1, ?2, 1, 'Item', 100, 2, 200)");
  if (!bill || !line) bench::fail("prepare");
  return bench::time_calls("the bare inserts failed", pages, [&](size_t i) {
    if (!tv::exec_batch(conn, "BEGIN")) return false;
    for (int k = 0; k < kCloudPage; ++k) {
      const std::string id = "bare_" + std::to_string(i) + "_" + std::to_string(k);
      if (!bill->reset() || !bill->bind(1, id).exec()) return false;
      const int64_t row = sqlite3_last_insert_rowid(conn);
      for (int l = 0; l < 5; ++l)
        if (!line->reset() || !line->bind(1, row).bind(2, id + "_" + std::to_string(l)).exec()) return false;
    }
    return bool(tv::exec_batch(conn, "COMMIT"));
  });
}

}  // namespace tvbench
