// The business tips, the poster data and the WhatsApp reply handler on the
// shop of a million bills (bench/report_shop.h). The tips run with 2,000
// customers owing and billed over the last five months, added in a
// transaction that is rolled back afterwards; the reply handler meets
// 100,000 feedback requests, removed again at the end.
#include "bench.h"

#include <string>

#include "boot/boot.h"
#include "db/sqlite.h"
#include "dispatch_wait.h"
#include "growth/replies.h"
#include "report_shop.h"
#include "shell/headless.h"
#include "users/users.h"
#include "wa/settings.h"

// Its own names: the figures' files compile together in batches.
namespace tv_tips_bench {

namespace {

constexpr int64_t kDayMs = 86'400'000;

// Stops at the first statement that fails; the message quotes 80 characters at most, as the
// seeding statements are long.
void sql(sqlite3* c, const std::string& text) {
  if (!tv::exec_batch(c, text.c_str())) bench::fail("statement failed: " + text.substr(0, 80));
}

// A dispatcher over the shared report shop. The shop is held by reference, so what a figure writes
// there outlasts this object and the figure has to undo it. The dispatcher is declared last and so
// destroyed first, while the states and the shell it was built with still exist.
struct Commands {
  Commands() : shop(tvbench::report_shop()) {
    // The states are filled before the dispatcher is built over them.
    states.put(shop.db);
    states.put(std::make_shared<tv::CounterSession>());
    tv::put_hand_ins(states);
    dispatcher = std::make_unique<tv::Dispatcher>(tv::build_command_table(), states, shell);
  }
  // Sends the named command with an empty payload n times; the name also serves as the failure
  // text.
  bench::Spread command(const std::string& name, size_t n) {
    return bench::time_calls(name.c_str(), n, [&](size_t) {
      return tvbench::dispatch_wait(*dispatcher, tv::Call{.name = name, .payload = nlohmann::json::object()});
    });
  }
  // Steps through every row of the statement, its one parameter `since`.
  bench::Spread raw(const std::string& text, int64_t since, size_t n) {
    return bench::time_calls("the raw read", n, [&](size_t) {
      // Taken anew for each run, so the caller must not hold the shop's mutex when it calls this.
      std::lock_guard lk(shop.db->mutex);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(shop.db->conn, text.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
      sqlite3_bind_int64(st, 1, since);
      int64_t sink = 0;
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) sink += sqlite3_column_int64(st, 0);
      // Finalized before rc is judged, so a scan that ends in an error releases its statement too.
      sqlite3_finalize(st);
      // The run counts only if the scan reached its end; the test on sink merely gives the sum a
      // use.
      return rc == SQLITE_DONE && sink != -1;
    });
  }
  const tvbench::ReportShop& shop;
  tv::States states;
  tv::HeadlessShell shell;
  std::unique_ptr<tv::Dispatcher> dispatcher;
};

const std::string kMonthLines =
    "SELECT bi.product_id, bi.qty FROM bill_items bi JOIN bills b ON b.id = bi.bill_id "
    "WHERE b.is_deleted = 0 AND b.timestamp >= ?1";

// The counter waits behind it: it holds the lock for its whole run.
BENCH_FIGURE(business_tips_1m) {
  Commands r;
  sqlite3* c = r.shop.db->conn;
  const std::string now = std::to_string(r.shop.now);
  {
    std::lock_guard lk(r.shop.db->mutex);
    // The transaction stays open after this block while the mutex is released, since the timed
    // reads lock it themselves. Reads on this same connection see the uncommitted rows.
    sql(c, "BEGIN");
    // Every third customer owes i * 100 paise: customer 3 owes 300, customer 1998 owes 199,800,
    // and the others owe nothing.
    sql(c, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
           "INSERT INTO customers (name, phone, udhaar_paise, created_at) "
           "SELECT 'Customer ' || i, 9000000000 + i, CASE WHEN i % 3 = 0 THEN i * 100 ELSE 0 END, 1 FROM n");
    // One entry per customer, found by name because the new ids are not known here. Even numbers
    // give and odd ones take, dated i % 90 days back: customer 95 lands five days ago.
    sql(c, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
           "INSERT INTO udhaar_transactions (customer_id, type, amount_paise, timestamp) "
           "SELECT c.id, CASE WHEN n.i % 2 = 0 THEN 'GIVE' ELSE 'TAKE' END, 100, " + now + " - (n.i % 90) * " +
               std::to_string(kDayMs) + " FROM n JOIN customers c ON c.name = 'Customer ' || n.i");
    // Every fifth bill of the last 150 days gets a customer: bill 12,345 goes to the lowest
    // customer id plus 345. This relies on the customer ids running without gaps.
    sql(c, "UPDATE bills SET customer_id = (SELECT MIN(id) FROM customers) + id % 2000 WHERE timestamp >= " + now +
               " - 150 * " + std::to_string(kDayMs) + " AND id % 5 = 0");
  }
  const auto cmd = r.command("business_tips", 8);
  const auto raw = r.raw(kMonthLines, r.shop.now - 30 * kDayMs, 8);
  {
    std::lock_guard lk(r.shop.db->mutex);
    // Takes out the customers and their entries and gives the bills back their former customer, so
    // later figures meet the shop unchanged.
    sql(c, "ROLLBACK");
  }
  bench::report("business_tips", cmd, "raw read of the month's lines", raw, "p99 < 1 s");
}

BENCH_FIGURE(poster_data_1m) {
  // Nothing is seeded here: the command and the raw read both run on the shop as it stands.
  Commands r;
  const auto cmd = r.command("poster_data", 20);
  const auto raw = r.raw(kMonthLines, r.shop.now - 30 * kDayMs, 20);
  bench::report("poster_data", cmd, "raw read of the month's lines", raw, "p99 < 300 ms");
}

// It holds the lock on the bridge's reader thread.
BENCH_FIGURE(feedback_reply_100k) {
  const tvbench::ReportShop& shop = tvbench::report_shop();
  sqlite3* c = shop.db->conn;
  const int64_t now = shop.now;
  constexpr int kAsked = 100'000;
  constexpr size_t kReplies = 300;
  tv::WaSettings old;
  {
    std::lock_guard lk(shop.db->mutex);
    auto stored = tv::load_wa_settings(c);
    if (!stored) bench::fail("wa settings");
    // Kept so that the end of the figure can put the shop's settings back; the linked copy differs
    // from it in two fields only.
    old = *stored;
    tv::WaSettings linked = old;
    linked.mode = "linked";
    linked.linked.known_customers_only = false;
    if (!tv::save_wa_settings(c, linked)) bench::fail("wa settings");
    // Committed before the timing, unlike the tips' rows, so the cleanup has to delete them
    // itself.
    sql(c, "BEGIN");
    // Requests go to 9100000001 up to 9100100000, each behind the prefix 91, asked today, one day
    // ago or two days ago by i % 3.
    sql(c, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kAsked) +
               ") INSERT INTO feedback (phone, asked_at) SELECT '91' || (9100000000 + i), " + std::to_string(now) +
               " - (i % 3) * " + std::to_string(kDayMs) + " FROM n");
    sql(c, "COMMIT");
  }
  const auto rated = bench::time_calls("a rating", kReplies, [&](size_t i) {
    std::lock_guard lk(shop.db->mutex);
    // The step of 331 spreads the replies over the requests without repeating one: call 0 answers
    // request 1, call 1 request 332 and call 299 request 98,970, still within the 100,000.
    const std::string from = "91" + std::to_string(9'100'000'000LL + int64_t(i) * 331 + 1);
    auto r = tv::feedback_reply(c, {}, from, i % 2 ? "5" : "2 stars", "Asha", now);
    return r.ok();
  });
  const auto ignored = bench::time_calls("a reply from no request", kReplies, [&](size_t i) {
    std::lock_guard lk(shop.db->mutex);
    // These numbers start at 9300000000, beyond the seeded range, so none has a request. The
    // result must still be ok: finding no request is not an error.
    auto r = tv::feedback_reply(c, {}, "91" + std::to_string(9'300'000'000LL + int64_t(i)), "hello", "", now);
    return r.ok();
  });
  {
    std::lock_guard lk(shop.db->mutex);
    // Empties the feedback table whole, and removes the queued messages whose key marks them as
    // replies to feedback.
    sql(c, "DELETE FROM feedback; DELETE FROM wa_messages WHERE dedupe_key LIKE 'fb-reply:%'");
    if (!tv::save_wa_settings(c, old)) bench::fail("wa settings");
  }
  bench::report("feedback_reply, a rating among 100,000 requests", rated, "a reply that finds no request", ignored,
                "p99 < 5 ms");
}

}  // namespace

}  // namespace tv_tips_bench
