// A shop for the growth commands: the clock pinned, WhatsApp on the linked
// road with every protection switch off, and customers and bills written by
// SQL as billing stores them.
#pragma once

#include <string>

#include "command/states.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "support.h"
#include "wa/settings.h"

namespace tv::test {

inline constexpr int64_t kDay = 86'400'000;
inline constexpr int64_t kGrowNow = 1'773'576'000'000;  // 15 March 2026, 12:00 UTC

class GrowthShop : public CommandTest {
 protected:
  GrowthShop() {
    states.put(std::make_shared<DataDir>(DataDir{t.dir / "shop"}));
    platform::set_test_clock([this] { return now; });
    mode("linked");
  }
  ~GrowthShop() override { platform::set_test_clock({}); }

  void mode(const std::string& m, bool known_only = false) {
    WaSettings s;
    s.mode = m;
    s.linked.known_customers_only = s.webjs.known_customers_only = s.cloud_limits.known_customers_only = known_only;
    ASSERT_TRUE(save_wa_settings(conn(), s));
  }
  // A customer whose number is "98" followed by eight digits of `n`.
  int64_t customer(const std::string& name, int64_t n, bool deleted = false) {
    auto st = Stmt::prepare(conn(), "INSERT INTO customers (name, phone, is_deleted, created_at) VALUES (?1, ?2, ?3, 5)");
    EXPECT_TRUE(st && st->bind(1, name).bind(2, phone10(n)).bind(3, deleted).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  static std::string phone10(int64_t n) {
    std::string digits = std::to_string(n);
    return "98" + std::string(8 - digits.size(), '0') + digits;
  }
  static std::string phone12(int64_t n) { return "91" + phone10(n); }
  int64_t bill(int64_t customer_id, int64_t at, int64_t total, const std::string& kind = "sale", bool deleted = false) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO bills (timestamp, kind, payment_mode, subtotal_paise, total_paise, "
                            "amount_paid_paise, customer_id, is_deleted, is_synced) "
                            "VALUES (?1, ?2, 'CASH', ?3, ?3, ?3, ?4, ?5, 1)");
    EXPECT_TRUE(st && st->bind(1, at).bind(2, kind).bind(3, total).bind(4, customer_id).bind(5, deleted).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  size_t queue_events() {
    std::lock_guard lk(h.shell.mu);
    return std::count_if(h.shell.events.begin(), h.shell.events.end(),
                         [](const auto& e) { return e.event == "wa-queue" && e.payload == "null"; });
  }

  int64_t now = kGrowNow;
};

}  // namespace tv::test
