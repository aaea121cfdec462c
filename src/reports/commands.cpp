// The report commands: profit and loss and its CSV, stock profit and the
// price fix, stock value and the profit report, the sales summary and the
// bills and items-sold files. Each read runs on a snapshot (db/snapshot.h)
// that its rights check reads too, except that the sales summary checks
// under the lock first; only the price fix, a write, holds the lock.
#include "reports/commands.h"

#include <filesystem>

#include "command/bind.h"
#include "platform/clock.h"
#include "platform/documents.h"
#include "reports/insights.h"
#include "reports/export.h"
#include "reports/pnl.h"
#include "reports/stock_profit.h"
#include "reports/summary.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr std::string_view kProfitArea = "profit";
constexpr std::string_view kStockValueArea = "stock value";
constexpr std::string_view kPricesArea = "prices";
constexpr std::string_view kReportsArea = "reports";

bool reports_and_cost(const Perms& p) { return p.reports && p.cost; }
bool inventory_and_cost(const Perms& p) { return p.inventory && p.cost; }

// The shop's dates ignore summer time.
int64_t local_offset() { return platform::standard_utc_offset_s(platform::now_ms()); }

Result<ProfitAndLoss> profit_and_loss(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  return long_read([&]() -> Result<ProfitAndLoss> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, kProfitArea, &Perms::cost));
    return profit_and_loss_data(conn, from_ms, to_ms, local_offset());
  });
}

Result<std::string> export_profit_csv(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  TV_TRY(std::filesystem::path docs, platform::documents_dir());
  TV_TRY(Snapshot conn, snapshot_for(db, session, kProfitArea, &Perms::cost));
  return profit_csv(conn, docs / "Tavrelon", from_ms, to_ms, local_offset());
}

Result<StockProfit> stock_profit(Db& db, CounterSession& session) {
  return long_read([&]() -> Result<StockProfit> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, kStockValueArea, &Perms::cost));
    return stock_profit_data(conn, platform::now_ms());
  });
}

Status set_item_prices(Db& db, CounterSession& session, int64_t item_id, int64_t cost_paise, int64_t price_paise) {
  TV_TRY(DbLock conn, lock_for(db, session, kPricesArea, inventory_and_cost));
  return save_item_prices(conn, item_id, cost_paise, price_paise);
}

Result<StockValue> stock_value(Db& db, CounterSession& session) {
  return long_read([&]() -> Result<StockValue> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, kStockValueArea, &Perms::cost));
    return stock_value_data(conn);
  });
}

Result<ProfitReport> profit_report(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  return long_read([&]() -> Result<ProfitReport> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, kProfitArea, reports_and_cost));
    return profit_report_data(conn, from_ms, to_ms, local_offset());
  });
}

// Several screens ask for it at once: the right is checked on the snapshot
// the six statements share, so none of them holds the lock.
Result<SalesSummary> report_summary(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  return long_read([&]() -> Result<SalesSummary> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, kReportsArea, &Perms::reports));
    return sales_summary(conn, from_ms, to_ms);
  });
}

Result<std::vector<std::string>> export_reports(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  TV_TRY(std::filesystem::path docs, platform::documents_dir());
  TV_TRY(Snapshot conn, snapshot_for(db, session, kReportsArea, &Perms::reports));
  const int64_t now = platform::now_ms();
  return write_reports_csv(conn, docs / "Tavrelon", from_ms, to_ms, platform::standard_utc_offset_s(now), now);
}

}  // namespace

void register_report_commands(CommandTable& t) {
  t.define("profit_and_loss", bound(profit_and_loss, "fromMs", "toMs"));
  t.define("export_profit_csv", bound(export_profit_csv, "fromMs", "toMs"));
  t.define("stock_profit", bound(stock_profit));
  t.define("set_item_prices", bound(set_item_prices, "itemId", ranged("costPaise", ipc::kAmount), ranged("pricePaise", ipc::kAmount)));
  t.define("stock_value", bound(stock_value));
  t.define("profit_report", bound(profit_report, "fromMs", "toMs"));
  t.define("report_summary", bound(report_summary, "fromMs", "toMs"));
  t.define("export_reports", bound(export_reports, "fromMs", "toMs"));
}

}  // namespace tv
