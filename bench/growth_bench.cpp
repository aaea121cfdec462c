// The growth commands at a busy shop's size, 20,000 customers with 200,000
// bills: the customer list and dashboard against the bare grouping of the
// bills that each one reads; with 100,000 queue rows besides, a 5,000-message
// campaign send (its longest hold of the lock, and bills saved during it),
// the automations' due list and the campaign list.
#include "bench.h"

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "command/states.h"
#include "support/bill_draft.h"
#include "wa/settings.h"

#include "db/mod.h"
#include "counter.h"
#include "pc/vault.h"
#include "platform/clock.h"

// Its own names: the figures' files compile together in batches.
namespace tv_growth_bench {

namespace {

using tvbench::Shop;

using tvbench::Counter;
using tvbench::run_sql;

constexpr int kCustomers = 20'000;
constexpr int kBills = 200'000;
constexpr int64_t kDay = 86'400'000;

const std::vector<std::string> kFirst = {"Asha",  "Ravi",  "Meena", "Imran", "Sunita", "Vikram", "Pooja",
                                         "Arjun", "Kavita", "Sameer", "Neha", "Farhan", "Divya", "Manoj"};
const std::vector<std::string> kLast = {"Verma", "Sharma", "Patil", "Khan", "Rao", "Nair", "Iyer", "Das", "Jain"};

// Customers, a third of them loyalty members with points, and bills over
// the last 400 days: one in ten a walk-in, one in thirty a return.
void seed(Shop& s, int64_t now) {
  std::mt19937 rng(37);
  if (!tv::exec_batch(s.conn, "BEGIN")) bench::fail("begin");
  auto cust = tv::Stmt::prepare(s.conn, "INSERT INTO customers (name, phone, udhaar_paise, created_at) "
                                        "VALUES (?1, ?2, ?3, ?4)");
  auto member = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (?1, 'in', ?2)");
  auto points = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_txns (customer_id, points, at) VALUES (?1, ?2, ?3)");
  for (int i = 1; i <= kCustomers; ++i) {
    if (!cust->reset()) bench::fail("reset");
    cust->bind(1, kFirst[rng() % kFirst.size()] + " " + kLast[rng() % kLast.size()] + " " + std::to_string(i));
    cust->bind(2, std::to_string(9'000'000'000LL + i * 37)).bind(3, int64_t(rng() % 5 == 0 ? rng() % 90'000 : 0));
    cust->bind(4, now - int64_t(rng() % 400) * kDay);
    if (!cust->exec()) bench::fail("customer");
    if (i % 3 != 0) continue;
    char birthday[8];
    std::snprintf(birthday, sizeof birthday, "%02d-%02d", int(1 + rng() % 12), int(1 + rng() % 28));
    if (!member->reset() || !member->bind(1, int64_t(i)).bind(2, birthday).exec()) bench::fail("member");
    if (!points->reset() || !points->bind(1, int64_t(i)).bind(2, int64_t(rng() % 500)).bind(3, now).exec())
      bench::fail("points");
  }
  auto bill = tv::Stmt::prepare(s.conn, "INSERT INTO bills (timestamp, kind, payment_mode, subtotal_paise, total_paise, "
                                        "customer_id) VALUES (?1, ?2, 'CASH', ?3, ?3, ?4)");
  for (int i = 0; i < kBills; ++i) {
    if (!bill->reset()) bench::fail("reset");
    const bool ret = rng() % 30 == 0;
    const int64_t total = int64_t(1'000 + rng() % 400'000);
    bill->bind(1, now - int64_t(rng() % (400 * kDay))).bind(2, ret ? "return" : "sale").bind(3, ret ? -total : total);
    if (rng() % 10 == 0) bill->bind_null(4);
    else bill->bind(4, int64_t(1 + rng() % kCustomers));
    if (!bill->exec()) bench::fail("bill");
  }
  if (!tv::exec_batch(s.conn, "COMMIT")) bench::fail("commit");
}

// The sales grouped by customer: the floor under every insight call.
bool grouped_sales(sqlite3* conn) {
  auto st = tv::Stmt::prepare(conn, "SELECT customer_id, COUNT(*), SUM(total_paise), MIN(timestamp), MAX(timestamp) "
                                    "FROM bills WHERE is_deleted = 0 AND kind = 'sale' AND customer_id IS NOT NULL "
                                    "GROUP BY customer_id");
  return st && run_sql(*st);
}

// What the growth screens send: the list, a referrer lookup by name, a
// campaign audience, and segment and search filters.
const std::vector<nlohmann::json> kFilters = {
    {{"limit", 500}},
    {{"search", "asha"}, {"sort", "name"}, {"limit", 6}},
    {{"sort", "spend"}, {"limit", 5000}},
    {{"segment", "at_risk"}, {"limit", 500}},
    {{"segment", "birthday"}, {"sort", "recent"}},
    {{"segment", "udhaar"}, {"sort", "due"}},
    {{"search", "90000012"}},
    {{"segment", "vip"}, {"sort", "visits"}},
};

}  // namespace

BENCH_FIGURE(crm_customers) {
  Shop s{"growth"};
  seed(s, tv::platform::now_ms());
  Counter c(s.open());
  const auto list = bench::time_calls("crm_customers was refused", 80, [&](size_t i) {
    return c.call("crm_customers", {{"filter", kFilters[i % kFilters.size()]}});
  });
  const auto floor = bench::time_calls("the grouping failed", 80, [&](size_t) { return grouped_sales(s.conn); });
  bench::report("crm customer list, 20000 customers / 200000 bills", list, "sales grouped by customer", floor,
                "p99 < 300 ms");
}

BENCH_FIGURE(crm_dashboard) {
  Shop s{"growth"};
  seed(s, tv::platform::now_ms());
  Counter c(s.open());
  const auto dash = bench::time_calls("crm_dashboard was refused", 80, [&](size_t) {
    return c.call("crm_dashboard", nlohmann::json::object());
  });
  const auto floor = bench::time_calls("the grouping failed", 80, [&](size_t) { return grouped_sales(s.conn); });
  bench::report("crm dashboard, 20000 customers / 200000 bills", dash, "sales grouped by customer", floor,
                "p99 < 300 ms");
}

namespace {

// 100,000 queue rows already sent, 10 sale items, this PC's codes, and
// WhatsApp on the linked road without the known-customers switch.
void seed_queue(Shop& s, int64_t now) {
  const std::string sql =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "INSERT INTO wa_messages (channel, to_phone, customer_id, kind, body, status, dedupe_key, created_at, sent_at) "
      "SELECT 'linked', '91' || (9000000000 + (1 + i % 20000) * 37), 1 + i % 20000, 'loyalty', 'Offer', 'sent', "
      "'old:' || i, " + std::to_string(now) + " - i * 1000, " + std::to_string(now) + " - i * 1000 FROM n;"
      "INSERT INTO settings (key, value) VALUES ('device_code', 'B2'), ('install_id', '0011223344556677');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
      "INSERT INTO items (name, unit, price_paise, mrp_paise, track_stock, stock) "
      "SELECT 'Item ' || i, 'Pcs', 1000, 1200, 1, 1000000 FROM n;"
      "COMMIT;";
  if (!tv::exec_batch(s.conn, sql.c_str())) bench::fail("queue seed");
  tv::WaSettings w;
  w.mode = "linked";
  w.linked.known_customers_only = false;
  if (!tv::save_wa_settings(s.conn, w)) bench::fail("wa settings");
  // The seed's log is folded into the file now, not by the first timed commit.
  if (!tv::exec_batch(s.conn, "PRAGMA wal_checkpoint(TRUNCATE)")) bench::fail("checkpoint");
}

nlohmann::json ten_line_bill() {
  nlohmann::json lines = nlohmann::json::array();
  for (int i = 1; i <= 10; ++i) lines.push_back(tv::test::bill_line(i, "Item " + std::to_string(i), 1000, 2, 2000));
  return {{"draft", tv::test::bill_draft(std::move(lines))}};
}

nlohmann::json campaign_messages(size_t n, size_t first) {
  nlohmann::json out = nlohmann::json::array();
  for (size_t i = 0; i < n; ++i) {
    const int64_t id = int64_t(1 + (first + i) % kCustomers);
    out.push_back({{"customerId", id}, {"phone", "91" + std::to_string(9'000'000'000LL + id * 37)},
                   {"body", "Diwali offer: 10% off this week"}});
  }
  return out;
}

}  // namespace

BENCH_FIGURE(campaign_send_5000) {
  Shop s{"growth"};
  const int64_t now = tv::platform::now_ms();
  seed(s, now);
  seed_queue(s, now);
  Counter c(s.open());
  c.states.put(std::make_shared<tv::DataDir>(tv::DataDir{s.dir / "shop"}));
  // A second dispatcher on the same states: the counter's bills, and a
  // probe that takes the lock as often as it can, during the send.
  tv::HeadlessShell shell2;
  tv::Dispatcher counter(tv::build_command_table(), c.states, shell2);
  tv::Db& db = *c.states.get<tv::Db>();
  std::atomic<bool> sending = true, bill_refused = false;
  std::vector<double> waits, bills;
  std::thread probe([&] {
    while (sending) {
      const auto t0 = bench::Clock::now();
      { auto lock = tv::lock_db(db); }
      waits.push_back(bench::us_since(t0));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread till([&] {
    const nlohmann::json bill = ten_line_bill();
    while (sending) {
      const auto t0 = bench::Clock::now();
      if (!tvbench::dispatch_wait(counter, tv::Call{.name = "save_bill", .payload = bill})) bill_refused = true;
      bills.push_back(bench::us_since(t0));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::vector<double> sends;
  for (int round = 0; round < 3; ++round) {
    const auto t0 = bench::Clock::now();
    const bool ok = c.call("campaign_send", {{"campaign", {{"name", "Diwali " + std::to_string(round)}}},
                                             {"messages", campaign_messages(5000, size_t(round) * 5000)}});
    sends.push_back(bench::us_since(t0));
    if (!ok) {
      sending = false;
      probe.join();
      till.join();
      bench::fail("campaign_send was refused");
    }
  }
  sending = false;
  probe.join();
  till.join();
  if (bill_refused) bench::fail("save_bill was refused");
  bench::report("campaign_send, 5000 messages, whole send", bench::spread(sends), "printed");
  bench::report("campaign_send, longest wait for the lock during the send", bench::spread(waits), "max < 100 ms");
  bench::report("save_bill, 10 lines, during campaign sends", bench::spread(bills), "p99 < 150 ms");
}

namespace {

// The busy shop with its queue and `extra` written, then 20 calls of a read
// command against the bare grouping of the sales.
void time_read(const std::string& extra, const char* command, const std::string& what, const char* goal) {
  Shop s{"growth"};
  const int64_t now = tv::platform::now_ms();
  seed(s, now);
  seed_queue(s, now);
  std::string sql = extra;
  for (size_t at = sql.find("{now}"); at != std::string::npos; at = sql.find("{now}")) sql.replace(at, 5, std::to_string(now));
  if (!tv::exec_batch(s.conn, ("BEGIN;" + sql + "COMMIT;").c_str())) bench::fail(std::string("seed of ") + command);
  Counter c(s.open());
  const auto read = bench::time_calls("the command was refused", 20, [&](size_t) {
    return c.call(command, nlohmann::json::object());
  });
  const auto floor = bench::time_calls("the grouping failed", 20, [&](size_t) { return grouped_sales(s.conn); });
  bench::report(what, read, "sales grouped by customer", floor, goal);
}

}  // namespace

BENCH_FIGURE(automations_due_all_on) {
  time_read("INSERT INTO automations (kind, enabled, days, reward_kind, reward_value, started_at) VALUES "
            "('birthday', 1, 7, '', 0, 0), ('win_back', 1, 30, '', 0, 0), ('welcome', 1, 1, '', 0, 0), "
            "('feedback', 1, 2, '', 0, 0), ('stamps', 1, 10, 'flat', 5000, 0), ('referral', 1, 0, 'flat', 5000, 0);"
            "UPDATE customers SET referred_by = id - 1 WHERE id % 7 = 0;",
            "automations_due", "automations_due, all six on", "p99 < 500 ms");
}

// 200 campaigns of 500 recipients, each message a queue row.
BENCH_FIGURE(campaign_list_200) {
  time_read("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO campaigns (id, kind, name, window_days, created_at) "
            "SELECT i, 'campaign', 'C' || i, 14, {now} - i * 86400000 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO campaign_recipients (campaign_id, customer_id, phone, outcome, wa_message_id, sent_at) "
            "SELECT 1 + (i - 1) / 500, 1 + i % 20000, 'x', 'queued', i, {now} - (1 + (i - 1) / 500) * 86400000 FROM n;",
            "campaign_list", "campaign_list, 200 campaigns of 500 recipients", "p99 < 200 ms");
}

}  // namespace tv_growth_bench
