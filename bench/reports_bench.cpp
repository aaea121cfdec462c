// The report commands on a shop of a million bills (bench/report_shop.h),
// each through the dispatcher beside a raw read of the same rows on the
// same connection: profit and loss of this month and of the last 90 days,
// the bill list's first page of this month and of all time, the profit
// report of this month, and stock profit, which reads every line an item
// was ever sold on.
#include "bench.h"

#include <string>

#include "base/dates.h"
#include "boot/boot.h"
#include "dispatch_wait.h"
#include "platform/clock.h"
#include "report_shop.h"
#include "shell/headless.h"
#include "users/users.h"

// Its own names: the figures' files compile together in batches.
namespace tv_reports_bench {

namespace {

constexpr int64_t kDayMs = 86'400'000;

// The shop's local midnight of today and of the first of this month.
struct Periods {
  int64_t today = 0, month = 0;
};

Periods periods(int64_t now) {
  const int64_t off = tv::platform::standard_utc_offset_s(now) * 1000;
  const int64_t day = (now + off) / kDayMs;
  const tv::CivilTime t = tv::civil_day(day);
  return {day * kDayMs - off, (day - (t.day - 1)) * kDayMs - off};
}

class Runner {
 public:
  Runner() : shop_(tvbench::report_shop()) {
    states_.put(shop_.db);
    states_.put(std::make_shared<tv::CounterSession>());
    tv::put_hand_ins(states_);
    dispatcher_ = std::make_unique<tv::Dispatcher>(tv::build_command_table(), states_, shell_);
  }
  int64_t now() const { return shop_.now; }

  bench::Spread command(const std::string& name, const nlohmann::json& args, size_t n) {
    return bench::time_calls(name.c_str(), n, [&](size_t) {
      return tvbench::dispatch_wait(*dispatcher_, tv::Call{.name = name, .payload = args});
    });
  }

  // Steps through every row of the statement, reading its columns.
  bench::Spread raw(const std::string& sql, int64_t from, int64_t to, size_t n) {
    return bench::time_calls("the raw read", n, [&](size_t) {
      std::lock_guard lk(shop_.db->mutex);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(shop_.db->conn, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
      sqlite3_bind_int64(st, 1, from);
      sqlite3_bind_int64(st, 2, to);
      int64_t sink = 0;
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) sink += sqlite3_column_int64(st, c);
      sqlite3_finalize(st);
      return rc == SQLITE_DONE && sink != -1;
    });
  }

 private:
  const tvbench::ReportShop& shop_;
  tv::States states_;
  tv::HeadlessShell shell_;
  std::unique_ptr<tv::Dispatcher> dispatcher_;
};

const std::string kSaleLines =
    "SELECT bi.bill_id, bi.product_id, bi.item_name, bi.variant, bi.price_paise, bi.qty, bi.discount, "
    "bi.discount_type, bi.total_paise, bi.rate_paise FROM bill_items bi JOIN bills b ON b.id = bi.bill_id "
    "WHERE b.kind = 'sale' AND b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2 "
    "ORDER BY bi.bill_id, bi.id";

nlohmann::json period(int64_t from) { return {{"fromMs", from}, {"toMs", 0}}; }

BENCH_FIGURE(profit_and_loss_1m) {
  Runner r;
  const Periods p = periods(r.now());
  const int64_t last90 = p.today - 89 * kDayMs;
  for (const auto& [what, from, n] : {std::tuple{"this month", p.month, size_t{30}},
                                     std::tuple{"last 90 days", last90, size_t{15}}}) {
    const auto cmd = r.command("profit_and_loss", period(from), n);
    const auto raw = r.raw(kSaleLines, from, r.now() + 1, n);
    bench::report(std::string("profit_and_loss, ") + what, cmd, "raw read of its lines", raw, "p99 < 200 ms");
  }
}

BENCH_FIGURE(list_bills_1m) {
  Runner r;
  const Periods p = periods(r.now());
  for (const auto& [what, from] : {std::pair{"this month", p.month}, std::pair{"all", int64_t{0}}}) {
    const auto cmd = r.command("list_bills", {{"filter", {{"fromMs", from}, {"toMs", 0}, {"offset", 0}, {"limit", 0}}}}, 30);
    const auto raw = r.raw("SELECT id, timestamp, total_paise, payment_mode FROM bills WHERE is_deleted = 0 AND "
                           "timestamp >= ?1 AND timestamp < ?2 ORDER BY timestamp DESC, id DESC LIMIT 100",
                           from, r.now() + 1, 30);
    bench::report(std::string("list_bills, first page, ") + what, cmd, "raw read of its rows", raw, "p99 < 200 ms");
  }
}

BENCH_FIGURE(profit_report_1m) {
  Runner r;
  const int64_t from = periods(r.now()).month;
  const auto cmd = r.command("profit_report", period(from), 30);
  const auto raw = r.raw("SELECT bi.total_paise, bi.qty, bi.product_id FROM bill_items bi JOIN bills b ON b.id = "
                         "bi.bill_id WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2",
                         from, r.now() + 1, 30);
  bench::report("profit_report, this month", cmd, "raw read of its lines", raw, "p99 < 200 ms");
}

BENCH_FIGURE(stock_profit_1m) {
  Runner r;
  const auto cmd = r.command("stock_profit", nlohmann::json::object(), 8);
  const auto raw = r.raw("SELECT bi.product_id, b.timestamp FROM bill_items bi JOIN bills b ON b.id = bi.bill_id "
                         "WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2",
                         0, r.now() + 1, 8);
  bench::report("stock_profit", cmd, "raw read of every sold line", raw, "p99 < 1 s");
}

}  // namespace

namespace {

// Each showing of the counter view asks for today's summary.
BENCH_FIGURE(report_summary_1m) {
  Runner r;
  const Periods p = periods(r.now());
  for (const auto& [what, from, goal] : {std::tuple{"today", p.today, "p99 < 50 ms"},
                                         std::tuple{"this month", p.month, "p99 < 200 ms"},
                                         std::tuple{"all", int64_t{0}, "none, shown beside"}}) {
    const size_t n = from == 0 ? 5 : 30;
    const auto cmd = r.command("report_summary", period(from), n);
    const auto raw = r.raw("SELECT b.total_paise, b.payment_mode FROM bills b WHERE b.is_deleted = 0 AND "
                           "b.timestamp >= ?1 AND b.timestamp < ?2",
                           from, r.now() + 1, n);
    bench::report(std::string("report_summary, ") + what, cmd, "raw read of its bills", raw, goal);
  }
}

}  // namespace

}  // namespace tv_reports_bench
