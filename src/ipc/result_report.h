// Result records of reports: the bill filter's summary, a period's sales
// report and their rows, and the salesman report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/result_bill.h"
#include "ipc/writer.h"

namespace tv::ipc {

struct ItemQtyTotal {
  std::string name;
  double qty = 0;
  int64_t total_paise = 0;
};

struct ItemSales {
  std::string name;
  std::string variant;
  double qty = 0;
  int64_t total_paise = 0;
};

struct DayTotal {
  std::string day;  // local date, YYYY-MM-DD
  int64_t bills = 0;
  int64_t total_paise = 0;
};

struct LowStockItem {
  int64_t id = 0;
  std::string name;
  std::string variant;
  double stock = 0;
  std::string unit;
};

struct SalesmanReportRow {
  int64_t id = 0;
  std::string code;
  std::string name;
  double commission_pct = 0;
  int64_t bills = 0;
  int64_t sales_paise = 0;
  int64_t commission_paise = 0;
};

// Answer of `bill_summary`.
struct BillSummary {
  int64_t bills = 0;
  int64_t net_paise = 0;
  int64_t collected_paise = 0;
  int64_t due_paise = 0;
  int64_t due_bills = 0;
  int64_t avg_paise = 0;
  int64_t discount_paise = 0;
  int64_t returns_paise = 0;
  double items_sold = 0;
  int64_t customers = 0;
  int64_t biggest_id = 0;
  std::string biggest_label;
  int64_t biggest_paise = 0;
  std::vector<ItemQtyTotal> top_items;
  std::optional<int64_t> prev_paise;
};

// Answer of `report_summary`.
struct SalesSummary {
  int64_t bills = 0;
  int64_t sales_paise = 0;
  int64_t average_paise = 0;
  int64_t discount_paise = 0;
  int64_t tax_paise = 0;
  std::vector<ModeTotal> by_mode;
  int64_t udhaar_given_paise = 0;
  int64_t udhaar_collected_paise = 0;
  std::vector<ItemSales> top_items;
  std::vector<DayTotal> daily;
  std::vector<LowStockItem> low_stock;
};

void to_json(ojson& j, const ItemQtyTotal& t);
void to_json(ojson& j, const ItemSales& s);
void to_json(ojson& j, const DayTotal& d);
void to_json(ojson& j, const LowStockItem& i);
void to_json(ojson& j, const SalesmanReportRow& r);
void to_json(ojson& j, const BillSummary& s);
void to_json(ojson& j, const SalesSummary& s);

}  // namespace tv::ipc
