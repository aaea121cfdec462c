// Result records of reports: the bill filter's summary, a period's sales
// report and their rows, and the salesman report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/result_bill.h"
#include "ipc/record.h"

namespace tv {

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


}  // namespace tv

namespace tv::ipc {

template <>
struct Record<ItemQtyTotal> {
  static constexpr std::string_view name = "ItemQtyTotal";
  static constexpr auto fields = std::tuple{
      req("name", &ItemQtyTotal::name),
      req("qty", &ItemQtyTotal::qty),
      req("totalPaise", &ItemQtyTotal::total_paise)};
};

template <>
struct Record<ItemSales> {
  static constexpr std::string_view name = "ItemSales";
  static constexpr auto fields = std::tuple{
      req("name", &ItemSales::name),
      req("variant", &ItemSales::variant),
      req("qty", &ItemSales::qty),
      req("totalPaise", &ItemSales::total_paise)};
};

template <>
struct Record<DayTotal> {
  static constexpr std::string_view name = "DayTotal";
  static constexpr auto fields = std::tuple{
      req("day", &DayTotal::day),
      req("bills", &DayTotal::bills),
      req("totalPaise", &DayTotal::total_paise)};
};

template <>
struct Record<LowStockItem> {
  static constexpr std::string_view name = "LowStockItem";
  static constexpr auto fields = std::tuple{
      req("id", &LowStockItem::id),
      req("name", &LowStockItem::name),
      req("variant", &LowStockItem::variant),
      req("stock", &LowStockItem::stock),
      req("unit", &LowStockItem::unit)};
};

template <>
struct Record<SalesmanReportRow> {
  static constexpr std::string_view name = "SalesmanReportRow";
  static constexpr auto fields = std::tuple{
      req("id", &SalesmanReportRow::id),
      req("code", &SalesmanReportRow::code),
      req("name", &SalesmanReportRow::name),
      req("commissionPct", &SalesmanReportRow::commission_pct),
      req("bills", &SalesmanReportRow::bills),
      req("salesPaise", &SalesmanReportRow::sales_paise),
      req("commissionPaise", &SalesmanReportRow::commission_paise)};
};

template <>
struct Record<BillSummary> {
  static constexpr std::string_view name = "BillSummary";
  static constexpr auto fields = std::tuple{
      req("bills", &BillSummary::bills),
      req("netPaise", &BillSummary::net_paise),
      req("collectedPaise", &BillSummary::collected_paise),
      req("duePaise", &BillSummary::due_paise),
      req("dueBills", &BillSummary::due_bills),
      req("avgPaise", &BillSummary::avg_paise),
      req("discountPaise", &BillSummary::discount_paise),
      req("returnsPaise", &BillSummary::returns_paise),
      req("itemsSold", &BillSummary::items_sold),
      req("customers", &BillSummary::customers),
      req("biggestId", &BillSummary::biggest_id),
      req("biggestLabel", &BillSummary::biggest_label),
      req("biggestPaise", &BillSummary::biggest_paise),
      req("topItems", &BillSummary::top_items),
      opt("prevPaise", &BillSummary::prev_paise)};
};

template <>
struct Record<SalesSummary> {
  static constexpr std::string_view name = "SalesSummary";
  static constexpr auto fields = std::tuple{
      req("bills", &SalesSummary::bills),
      req("salesPaise", &SalesSummary::sales_paise),
      req("averagePaise", &SalesSummary::average_paise),
      req("discountPaise", &SalesSummary::discount_paise),
      req("taxPaise", &SalesSummary::tax_paise),
      req("byMode", &SalesSummary::by_mode),
      req("udhaarGivenPaise", &SalesSummary::udhaar_given_paise),
      req("udhaarCollectedPaise", &SalesSummary::udhaar_collected_paise),
      req("topItems", &SalesSummary::top_items),
      req("daily", &SalesSummary::daily),
      req("lowStock", &SalesSummary::low_stock)};
};

}  // namespace tv::ipc
