// Profit and loss of a period: what the sale bills brought in, what their
// goods cost at today's buying prices, and the same by item, category,
// payment mode and date; and its CSV file. Reads `bills`, `bill_items` and
// `items`; owns no table and writes none.
//
// The database functions need `Db` locked for their whole run, so that the
// three reads see one state. The others are pure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_report.h"

namespace tv {

// What the report reads of one bill line.
struct PnlLine {
  int64_t bill_id = 0;
  int64_t product_id = 0;  // 0 or less: not tied to an item
  std::string item_name;
  std::string variant;
  int64_t price_paise = 0;
  double qty = 0;
  double discount = 0;
  std::string discount_type;  // "PERCENTAGE", or a flat amount per unit
  int64_t total_paise = 0;
  int64_t rate_paise = 0;  // 0: not known
  int64_t id = 0;
  int64_t taxable_paise = 0;  // the line's own GST split; both 0 without GST detail
  int64_t tax_paise = 0;
};

// The line's total when above 0; otherwise price × qty less its discount,
// never below 0, rounded to paise.
int64_t pnl_line_amount(const PnlLine& line);

// "day" up to 31 days, "week" up to 120 days, else "month".
std::string pnl_date_unit(int64_t from_ms, int64_t to_ms);

// The key and label of the bucket of `unit` that holds `timestamp` in the
// zone `offset_ms` east of UTC: day "2024-03-09" / "09-03-2024", week (from
// Monday) "2024-03-04" / "Week of 04-03", month "2024-03" / "03-2024".
std::pair<std::string, std::string> pnl_date_bucket(int64_t offset_ms, std::string_view unit, int64_t timestamp);

// The running sums of one breakdown row.
struct PnlGroupSums {
  std::string label;
  double count = 0;
  double sales = 0;
  double cost = 0;
  double uncosted = 0;
  bool costed = false;  // a line with a buying price was added
};
using PnlGroupMap = std::unordered_map<std::string, PnlGroupSums>;

// The rows, rounded, by sales descending (equal sales by key).
std::vector<PnlGroup> pnl_group_rows(const PnlGroupMap& groups);
// The by-item rows sold below cost, largest loss first, at most 8; a row
// whose returns outweigh its sales is none.
std::vector<PnlGroup> pnl_loss_items(const std::vector<PnlGroup>& by_item);
// The by-item rows with sales without a buying price, most such sales first.
std::vector<PnlGroup> pnl_missing_cost(const std::vector<PnlGroup>& by_item);

// The query of the returned amounts of the sale bills of ids ?1 to ?2 by
// the returns of the period ?3 to ?4; its plan is tested.
std::string_view pnl_returned_sql();
// The query of the sale bills of ids ?3 to ?4 in the period ?1 to ?2, a walk
// of the table; its plan is tested.
std::string_view pnl_sale_bills_by_id_sql();

// The statement of the sale bills in [from_ms, to_ms); a `to_ms` below 1
// means now. `offset_s` is the local zone's offset east of UTC. Sales and
// profit leave out the bills' GST, shown apart. A return counts in the
// period it was made in, as the sales summary counts it: one of a sale of
// the period comes off that sale, and a return that names the lines it took
// back takes its amount, quantity and cost off those lines, what no line
// names spread over the bill; one of a sale of another period takes its
// amount, its lines' cost and its GST off this period, in its own mode and
// on its own date. `lines_without_cost`,
// when given, gets the number of counted lines without a buying price.
Result<ProfitAndLoss> profit_and_loss_data(sqlite3* conn, int64_t from_ms, int64_t to_ms, int64_t offset_s,
                                           int64_t* lines_without_cost = nullptr);

// Writes the statement as "Tavrelon_Profit_Report_<now ms>.csv" in `folder`
// (created with its parents), replacing a file of that name; answers the
// file's full path.
Result<std::string> profit_csv(sqlite3* conn, const std::filesystem::path& folder, int64_t from_ms, int64_t to_ms,
                               int64_t offset_s);

}  // namespace tv
