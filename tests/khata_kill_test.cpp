// The program killed outright during a run of khata entries and udhaar
// bills: afterwards every customer's balance and payments still equal what
// their entries add up to, and every answered change is there.
#include <gtest/gtest.h>

#include "db/mod.h"
#include "support.h"
#include "support/bill_draft.h"
#include "support/kill_loop.h"
#include "support/serve_process.h"

namespace tv {
namespace {

using json = nlohmann::json;

// New customers in an empty database are expected to get ids 1 to 3, and every later call picks
// one of these by number.
constexpr int kCustomers = 3;

// First the customers, then payments, credit and udhaar bills among them.
std::pair<std::string, json> khata_call(int n) {
  if (n < kCustomers)
    return {"add_customer", {{"name", "Customer " + std::to_string(n)}, {"phone", std::to_string(9000000000LL + n)}}};
  // The remainder turns over the customers: n = 4 gives customer 2, n = 5 customer 3, n = 6
  // customer 1.
  const int64_t customer = 1 + n % kCustomers;
  const int64_t amount = 100 + n;
  // Of every four calls one is an udhaar bill, one a GIVE and two are TAKE: n = 4 bills 104 paise,
  // n = 5 pays 105, n = 6 and 7 give credit.
  if (n % 4 == 0) {
    json d = test::bill_draft(json::array({test::bill_line(0, "Tea", amount, 1, amount)}), "UDHAAR");
    d["customerId"] = customer;
    return {"save_bill", {{"draft", d}}};
  }
  return {"add_ledger_entry",
          {{"entry", {{"customerId", customer}, {"kind", n % 4 == 1 ? "GIVE" : "TAKE"}, {"amountPaise", amount},
                      {"note", ""}, {"mode", "CASH"}}}}};
}

TEST(KhataKill, KilledDuringEntriesLeavesEveryBalanceItsEntriesSum) {
  test::TempDir data;
  size_t answered = 0;
  for (int round = 0; round < 2; ++round) {
    auto p = test::ServeProcess::start({.data = data.path()});
    ASSERT_NE(p.port, 0) << "the program printed no address: " << p.first_line << p.err;
    // The second round's customers are refused as taken: start past them.
    const int skip = round == 0 ? 0 : kCustomers;
    const auto run = test::call_until_killed(p, 30, [&](int n) { return khata_call(n + skip); });
    EXPECT_EQ(run.refused, "");
    EXPECT_TRUE(run.killed && run.died_of_kill);
    ASSERT_GE(run.answered.size(), 30u);
    // The first round's answers include the three added customers, which write no khata entry, so
    // they are taken off before the count is compared with the entries.
    answered += run.answered.size() - (round == 0 ? kCustomers : 0);
  }

  auto db = test::open_shop_db(data.path());
  ASSERT_TRUE(db);
  // Counts customers whose stored balance differs from TAKE less GIVE, or whose paid total differs
  // from the sum of GIVE. COALESCE makes a customer without entries compare with 0 and not with
  // NULL.
  auto off = query_int(db->conn,
                       "SELECT COUNT(*) FROM customers c WHERE udhaar_paise <> (SELECT COALESCE(SUM(CASE type "
                       "WHEN 'TAKE' THEN amount_paise ELSE -amount_paise END), 0) FROM udhaar_transactions "
                       "WHERE customer_id = c.id) OR paid_paise <> (SELECT COALESCE(SUM(amount_paise), 0) FROM "
                       "udhaar_transactions WHERE customer_id = c.id AND type = 'GIVE')");
  ASSERT_TRUE(off);
  EXPECT_EQ(*off, 0);
  auto entries = query_int(db->conn, "SELECT COUNT(*) FROM udhaar_transactions");
  ASSERT_TRUE(entries);
  // At least, not exactly: the kill can fall after an entry was stored and before its answer
  // arrived.
  EXPECT_GE(*entries, static_cast<int64_t>(answered)) << "an answered entry or udhaar bill is missing";
  auto per_bill = query_int(db->conn, "SELECT COUNT(*) FROM bills b WHERE (SELECT COUNT(*) FROM udhaar_transactions "
                                     "WHERE bill_id = b.id) <> 1");
  ASSERT_TRUE(per_bill);
  EXPECT_EQ(*per_bill, 0) << "each udhaar bill has exactly one entry";
  // Both none and two are failures here, so an entry stored without its outbox row is caught as
  // well as one queued twice.
  auto queued = query_int(db->conn, "SELECT COUNT(*) FROM udhaar_transactions t WHERE (SELECT COUNT(*) FROM "
                                   "sync_outbox WHERE entity = 'txn' AND entity_id = t.id) <> 1");
  ASSERT_TRUE(queued);
  EXPECT_EQ(*queued, 0) << "each entry has its one outbox row";
}

}  // namespace
}  // namespace tv
