// A harness for the printing commands: a real database, the login session,
// a recording spooler, counter users on demand and a bill stored by SQL.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.h"
#include "fakes/recording_spooler.h"
#include "support.h"
#include "users/users.h"

namespace tv::test {

class PrintingHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    states.put(t.db);
    states.put(session);
  }

  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(setting_set(t.conn(), key, value)); }
  void sql(const std::string& text) { ASSERT_TRUE(exec_batch(t.conn(), text.c_str())) << text; }
  int64_t count(const std::string& text) { return *query_int(t.conn(), text); }

  // An owner and one more user, the latter logged in.
  void user_at_counter(const Perms& p) { owner_and_user_at_counter(h, p); }

  // A cash sale of two lines for 380.00 paid with 500.00; answers its id.
  int64_t store_cash_sale() {
    sql("INSERT INTO owner (id, shop_name, address, phone) VALUES (1, 'Sharma Stores', 'MG Road', '9800012345') "
        "ON CONFLICT (id) DO NOTHING");
    sql("INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, cash_given_paise, kind, "
        "amount_paid_paise) VALUES (1709614800000, 38000, 38000, 'CASH', 50000, 'sale', 38000)");
    const int64_t id = count("SELECT max(id) FROM bills");
    const std::string b = std::to_string(id);
    sql("INSERT INTO bill_items (bill_id, item_name, variant, price_paise, qty, total_paise) VALUES (" + b +
        ", 'Shirt', 'XL', 14000, 2, 28000), (" + b + ", 'Socks', '', 5000, 2, 10000)");
    return id;
  }

  TestDb t;
  std::shared_ptr<CounterSession> session = std::make_shared<CounterSession>();
  States states;
  Harness h{states};
  std::shared_ptr<RecordingSpooler> spool = std::make_shared<RecordingSpooler>();
  SpoolerScope scope{spool};
};

}  // namespace tv::test
