// A shop database with the billing commands behind the real dispatcher:
// customers, items and settings written as rows, and drafts built as the
// billing screen sends them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.h"
#include "ipc/writer.h"
#include "support.h"
#include "support/bill_draft.h"
#include "users/users.h"

namespace tv::test {

using json = nlohmann::json;

// The helpers write through the connection that the dispatcher `h` serves, so a test can mix rows
// it inserted with bills saved by command.
class BillingDb : public CommandTest {
 protected:
  void SetUp() override { set(setting_key::kInstallId, "a1b2c3d4e5f60708"); }

  int64_t customer(const std::string& name, int64_t owes = 0) {
    auto st = Stmt::prepare(conn(), "INSERT INTO customers (name, phone, udhaar_paise) VALUES (?1, NULL, ?2)");
    // A failed insert marks the test failed but does not stop it; the id returned below is then
    // the connection's last successful insert, not a new customer.
    EXPECT_TRUE(st && st->bind(1, name).bind(2, owes).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  // The MRP is written as the price plus 500, so a price of 4000 gives 4500 and stays below the
  // MRP.
  int64_t item(const std::string& name, int64_t price, double stock, bool tracked = true) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO items (name, unit, price_paise, mrp_paise, hsn, track_stock, stock) "
                            "VALUES (?1, 'Kg', ?2, ?3, '1006', ?4, ?5)");
    EXPECT_TRUE(st && st->bind(1, name).bind(2, price).bind(3, price + 500).bind(4, tracked).bind(5, stock).exec());
    return sqlite3_last_insert_rowid(conn());
  }

  static json line(int64_t product, const std::string& name, int64_t price, double qty, int64_t total) {
    return bill_line(product, name, price, qty, total);
  }
  static json draft(json lines, const std::string& mode = "CASH") { return bill_draft(std::move(lines), mode); }
  // Hands the reply back unchecked, so a test can assert on a refusal as well as on a saved bill.
  Reply save(const json& d) { return h.call("save_bill", {{"draft", d}}); }

  std::string fingerprint() { return test::fingerprint(conn()); }
};

}  // namespace tv::test
