// The loyalty card at a busy shop's size, 2,000 customers with 500,000
// ledger rows: one customer's card read with the ledger's index by customer
// and time and with one by customer alone, and the customer's whole loyalty
// record with 200 coupons to check, through the command table.
#include "bench.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "db/mod.h"
#include "counter.h"
#include "loyalty/member.h"
#include "pc/vault.h"
#include "platform/clock.h"
#include "shell/headless.h"
#include "users/users.h"

// Its own names: the figures' files compile together in batches.
namespace tv_loyalty_bench {

namespace {

using tvbench::Shop;

constexpr int kCustomers = 2'000;
constexpr int kRows = 500'000;
constexpr int kCoupons = 200;
constexpr int64_t kDay = 86'400'000;

// Rows of the last 300 days, so no card expires anything while it is timed.
void seed(Shop& s) {
  // The real clock, because the rows' ages have to be right on the day the figure runs. With a
  // fixed date they would grow older until points could expire during the timing.
  const int64_t now = tv::platform::now_ms();
  std::mt19937 rng(29);
  if (!tv::exec_batch(s.conn, "BEGIN")) bench::fail("begin");
  auto cust = tv::Stmt::prepare(s.conn, "INSERT INTO customers (name, phone) VALUES (?1, ?2)");
  auto member = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_members (customer_id, status) VALUES (?1, 'in')");
  // The member row uses i as the customer's id, which holds only while the customers are numbered
  // from 1 in the order they are inserted.
  for (int i = 1; i <= kCustomers; ++i) {
    if (!cust->reset() || !member->reset()) bench::fail("reset");
    if (!cust->bind(1, "Customer " + std::to_string(i)).bind(2, std::to_string(9'100'000'000LL + i)).exec())
      bench::fail("customer");
    if (!member->bind(1, int64_t(i)).exec()) bench::fail("member");
  }
  auto row = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_txns (customer_id, bill_id, points, at, note, spend_paise) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (int i = 0; i < kRows; ++i) {
    if (!row->reset()) bench::fail("reset");
    // About one row in five takes away 0 to 19 points and carries no spend, and the others add 0
    // to 49. With some 250 rows a customer, a balance comes to about 4,400 points.
    const bool used = rng() % 5 == 0;
    row->bind(1, int64_t(1 + rng() % kCustomers)).bind(2, int64_t(i + 1));
    // The cast comes before the minus because rng() gives an unsigned value, and negating that
    // would wrap round instead of going below zero.
    row->bind(3, used ? -int64_t(rng() % 20) : int64_t(rng() % 50)).bind(4, now - int64_t(rng() % (300 * kDay)));
    row->bind(5, used ? "redeemed" : "earned").bind(6, used ? int64_t(0) : int64_t(rng() % 500'000));
    if (!row->exec()) bench::fail("ledger row");
  }
  auto coupon = tv::Stmt::prepare(s.conn, "INSERT INTO coupons (code, kind, percent, members_only, per_customer, "
                                          "min_tier_id, min_bill_paise, ends_at) VALUES (?1, 'percent', 5, ?2, ?3, ?4, ?5, ?6)");
  for (int i = 0; i < kCoupons; ++i) {
    if (!coupon->reset()) bench::fail("reset");
    // The remainders give the coupons different rules to check. Coupon 9 gets members_only 1,
    // per_customer 0, min_tier_id 0, a least bill of 400,000 paise and an end nine days from now.
    // The five remainders come round together only after 420, so no two of the 200 coupons share
    // them all.
    coupon->bind(1, "BENCH" + std::to_string(i)).bind(2, int64_t(i % 2)).bind(3, int64_t(i % 3)).bind(4, int64_t(i % 4 == 0));
    // An end is either 0 or at least a day ahead, so no coupon reaches its end while the figure
    // runs.
    coupon->bind(5, int64_t(i % 5) * 100'000).bind(6, i % 7 == 0 ? int64_t(0) : now + int64_t(i) * kDay);
    if (!coupon->exec()) bench::fail("coupon");
  }
  // One use for each coupon, all on customers 1 to 50, four apiece: coupon 50 goes to customer 1
  // and coupon 51 to customer 2. ANALYZE comes last, so that SQLite's planner has statistics of
  // the full tables.
  if (!tv::exec_batch(s.conn, "INSERT INTO coupon_uses (coupon_id, customer_id, bill_id, discount_paise, at) "
                              "SELECT id, 1 + id % 50, id, 100, 0 FROM coupons; COMMIT; ANALYZE"))
    bench::fail("coupon uses");
}

using tvbench::Counter;

// 37 shares no factor with 2,000, so the 2,000 calls read each customer's card exactly once, in
// the scattered order 1, 38, 75 and so on. A new kCustomers needs the call count changed with it,
// and must not be a multiple of 37.
bench::Spread time_cards(Shop& s) {
  return bench::time_calls("the card could not be read", 2000, [&](size_t i) {
    return static_cast<bool>(tv::loyalty_member_view(s.conn, int64_t(1 + (i * 37) % kCustomers)));
  });
}

}  // namespace

BENCH_FIGURE(loyalty_member_view) {
  Shop s{"loyalty"};
  seed(s);
  time_cards(s);  // every customer's card once, so any due points are gone first
  const auto with_index = time_cards(s);
  // The first index has to be dropped, or the planner could go on using it and both passes would
  // time the same plan. ANALYZE runs again so the new index has statistics too. DROP INDEX fails
  // if the schema has no index of this name, and that ends the figure.
  if (!tv::exec_batch(s.conn, "DROP INDEX idx_loyalty_txns_customer_at; "
                              "CREATE INDEX bench_customer ON loyalty_txns (customer_id); ANALYZE"))
    bench::fail("swap index");
  const auto without = time_cards(s);
  bench::report("loyalty card, 2000 customers / 500000 ledger rows", with_index,
                "with a (customer_id) index alone", without, "faster with the index");
}

BENCH_FIGURE(customer_loyalty) {
  Shop s{"loyalty"};
  seed(s);
  Counter c(s.open());
  const auto whole = bench::time_calls("customer_loyalty was refused", 1000, [&](size_t i) {
    return c.call("customer_loyalty", {{"customerId", int64_t(1 + (i * 37) % kCustomers)}});
  });
  // The same customers in the same order as the loop above, so the two figures differ by the
  // command and not by whose card is read. A thousand calls reach half of the customers, each
  // once.
  const auto card = bench::time_calls("customer_points was refused", 1000, [&](size_t i) {
    return c.call("customer_points", {{"customerId", int64_t(1 + (i * 37) % kCustomers)}});
  });
  bench::report("customer loyalty, 200 coupons, 500000 ledger rows", whole, "the card alone (customer_points)", card,
                "p99 < 10 ms");
}

namespace {

// A 10-line cash bill of ₹1,000, for the customer or for nobody.
nlohmann::json ten_lines(std::optional<int64_t> customer) {
  // Ten lines of 10,000 paise make the 100,000 paise written as subtotal and total below. These
  // sums are typed in, so a change to the price or the number of lines has to be carried into
  // them.
  nlohmann::json lines = nlohmann::json::array();
  for (int i = 0; i < 10; ++i)
    lines.push_back({{"productId", 0}, {"name", "Item " + std::to_string(i)}, {"variant", ""}, {"pricePaise", 10'000},
                     {"qty", 1}, {"discount", 0}, {"discountType", "FIXED"}, {"totalPaise", 10'000}});
  nlohmann::json d = {{"lines", lines}, {"subtotalPaise", 100'000}, {"discountPaise", 0}, {"taxPaise", 0},
                      {"addedTaxPaise", 0}, {"roundOffPaise", 0}, {"totalPaise", 100'000}, {"paymentMode", "CASH"},
                      {"cashGivenPaise", 0},
                      {"extra", {{"paidNowPaise", 0}, {"prevDuePaise", 0}, {"gstOff", true}, {"buyerName", ""},
                                 {"buyerGstin", ""}}}};
  // For a walk-in the key is left out altogether, not sent as null.
  if (customer) d["customerId"] = *customer;
  return d;
}

}  // namespace

BENCH_FIGURE(loyalty_bill_save) {
  Shop s{"loyalty-bill"};
  if (!tv::exec_batch(s.conn,
                      "INSERT INTO settings (key, value) VALUES ('loyalty.json', "
                      "'{\"enabled\":true,\"birthdayPoints\":20,\"welcomePoints\":10}');"
                      "INSERT INTO customers (id, name, phone) VALUES (1, 'Member', '9100000001');"
                      "INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (1, 'in', '01-01');"
                      "INSERT INTO loyalty_tiers (name, min_spend_paise, multiplier) VALUES ('Silver', 0, 1.1), "
                      "('Gold', 1000000, 1.25), ('Platinum', 5000000, 1.5);"
                      "INSERT INTO loyalty_offers (name, kind, value) VALUES ('Big bill', 'bonus', 50), "
                      "('Double days', 'multiplier', 2);"))
    bench::fail("seed");
  Counter c(s.open());
  const nlohmann::json walk_in = {{"draft", ten_lines(std::nullopt)}};
  const nlohmann::json member = {{"draft", ten_lines(int64_t{1})}};
  // The two kinds take turns, so what the machine does meanwhile falls on
  // both alike.
  std::vector<double> us[2];
  // Even turns save the walk-in's bill and odd turns the member's. The first 200 are not kept,
  // which leaves 1,000 samples of each kind. The member's bills add up to 5,000,000 paise, the
  // highest tier's least spend, at the fiftieth, inside those first turns.
  for (int i = 0; i < 2'200; ++i) {
    const bool is_member = i % 2 == 1;
    const auto t0 = bench::Clock::now();
    const bool ok = c.call("save_bill", is_member ? member : walk_in);
    // is_member picks the list, 0 for the walk-in and 1 for the member, and the report below reads
    // them by the same numbers.
    if (i >= 200) us[is_member].push_back(bench::us_since(t0));  // both roads warmed first
    if (!ok) bench::fail("save_bill was refused");
  }
  bench::report("save_bill, 10 lines, member with tiers and two offers", bench::spread(std::move(us[1])),
                "the same bill without a customer", bench::spread(std::move(us[0])), "ratio <= 1.3");
}

BENCH_FIGURE(loyalty_summary_100k) {
  Shop s{"loyalty-summary"};
  const int64_t now = tv::platform::now_ms();
  std::mt19937 rng(31);
  // Points are set to expire after 12 months, while the rows written below are less than 300 days
  // old, so the summary works with expiry turned on but with no row that has reached it.
  if (!tv::exec_batch(s.conn, "BEGIN; INSERT INTO settings (key, value) VALUES ('loyalty.json', "
                              "'{\"enabled\":true,\"expiryMonths\":12}');"
                              "INSERT INTO loyalty_tiers (name, min_spend_paise, multiplier) VALUES ('Silver', 0, 1), "
                              "('Gold', 1000000, 1.25)"))
    bench::fail("begin");
  auto cust = tv::Stmt::prepare(s.conn, "INSERT INTO customers (id, name, phone) VALUES (?1, ?2, ?3)");
  auto member = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_members (customer_id, status) VALUES (?1, 'in')");
  auto row = tv::Stmt::prepare(s.conn, "INSERT INTO loyalty_txns (customer_id, points, at, note, spend_paise) "
                                       "VALUES (?1, ?2, ?3, 'earned', ?4)");
  for (int64_t i = 1; i <= 100'000; ++i) {
    if (!cust->reset() || !member->reset()) bench::fail("reset");
    // The || stops at the first failure, so the member row is tried only once its customer is in.
    if (!cust->bind(1, i).bind(2, "Customer " + std::to_string(i)).bind(3, std::to_string(9'100'000'000LL + i)).exec() ||
        !member->bind(1, i).exec())
      bench::fail("customer");
    // Three rows for each of the 100,000 members make the 300,000 in the label.
    for (int k = 0; k < 3; ++k) {
      if (!row->reset()) bench::fail("reset");
      if (!row->bind(1, i).bind(2, int64_t(rng() % 200)).bind(3, now - int64_t(rng() % (300 * kDay)))
               .bind(4, int64_t(rng() % 500'000)).exec())
        bench::fail("ledger row");
    }
  }
  if (!tv::exec_batch(s.conn, "COMMIT; ANALYZE")) bench::fail("commit");
  Counter c(s.open());
  c.call("loyalty_summary", nlohmann::json::object());  // the hourly sweep, once
  // With only 20 samples the p99 is in effect the slowest call or close to it. No floor is timed
  // here, so the figure stands against its goal alone.
  const auto summary = bench::time_calls("loyalty_summary was refused", 20, [&](size_t) {
    return c.call("loyalty_summary", nlohmann::json::object());
  });
  bench::report("loyalty_summary, 100000 members / 300000 ledger rows", summary, "p99 < 500 ms");
}

}  // namespace tv_loyalty_bench
