// A shop database with the billing commands behind the real dispatcher:
// customers, items and settings written as rows, and drafts built as the
// billing screen sends them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.h"
#include "ipc/writer.h"
#include "support.h"
#include "users/users.h"

namespace tv::test {

using json = nlohmann::json;

class BillingDb : public CommandTest {
 protected:
  void SetUp() override { set("install_id", "a1b2c3d4e5f60708"); }

  int64_t customer(const std::string& name, int64_t owes = 0) {
    auto st = Stmt::prepare(conn(), "INSERT INTO customers (name, phone, udhaar_paise) VALUES (?1, NULL, ?2)");
    EXPECT_TRUE(st && st->bind(1, name).bind(2, owes).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  int64_t item(const std::string& name, int64_t price, double stock, bool tracked = true) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO items (name, unit, price_paise, mrp_paise, hsn, track_stock, stock) "
                            "VALUES (?1, 'Kg', ?2, ?3, '1006', ?4, ?5)");
    EXPECT_TRUE(st && st->bind(1, name).bind(2, price).bind(3, price + 500).bind(4, tracked).bind(5, stock).exec());
    return sqlite3_last_insert_rowid(conn());
  }

  static json line(int64_t product, const std::string& name, int64_t price, double qty, int64_t total) {
    return {{"productId", product}, {"name", name},      {"variant", ""},         {"pricePaise", price},
            {"qty", qty},           {"discount", 0},     {"discountType", "FIXED"}, {"totalPaise", total}};
  }
  // A bill of the given lines with no discount, tax or round-off.
  static json draft(json lines, const std::string& mode = "CASH") {
    int64_t s = 0;
    for (const auto& l : lines) s += l["totalPaise"].get<int64_t>();
    return {{"lines", lines},
            {"subtotalPaise", s},
            {"discountPaise", 0},
            {"taxPaise", 0},
            {"addedTaxPaise", 0},
            {"roundOffPaise", 0},
            {"totalPaise", s},
            {"paymentMode", mode},
            {"cashGivenPaise", 0},
            {"extra", {{"paidNowPaise", 0}, {"prevDuePaise", 0}, {"gstOff", false}, {"buyerName", ""}, {"buyerGstin", ""}}}};
  }
  Reply save(const json& d) { return h.call("save_bill", {{"draft", d}}); }

  std::string fingerprint() { return test::fingerprint(conn()); }
};

}  // namespace tv::test
