// Result records of reports: the bill filter's summary, a period's sales
// report and their rows, the salesman report, profit and loss, stock profit,
// stock value and the profit report. Percentages are unrounded; one that
// cannot be computed is null, and a number that is not finite is written as
// null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/result_bill.h"
#include "ipc/record.h"
#include "ipc/ts_type.h"
#include "ipc/writer.h"

namespace tv {

// Top-item row of BillSummary. It has only the name to tell items apart, while ItemSales also
// keeps the variant. qty is a double because goods can be sold in parts, such as 1.5 kg.
struct ItemQtyTotal {
  std::string name;
  double qty = 0;
  int64_t total_paise = 0;
};

// Top-item row of SalesSummary, with the variant in a field of its own, so a display has to join
// the two texts itself.
struct ItemSales {
  std::string name;
  std::string variant;
  double qty = 0;
  int64_t total_paise = 0;
};

struct DayTotal {
  // With the year first and zero-padded parts, sorting the text also sorts by date: month "09"
  // comes before month "10".
  std::string day;  // local date, YYYY-MM-DD
  int64_t bills = 0;
  int64_t total_paise = 0;
};

// stock is a bare number and needs unit beside it to be read: 2.5 may be kilograms or litres.
struct LowStockItem {
  int64_t id = 0;
  std::string name;
  std::string variant;
  double stock = 0;
  std::string unit;
};

// The commission is carried as an amount next to its percentage, so readers need not round for
// themselves: 2.5 percent of 333 paise is 8.325, which does not fit in whole paise.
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
  // Whole paise, so an average is not exact: three bills of 10000 paise in total average 3333.33,
  // and the fraction cannot be held. Multiplying it by bills need not give net_paise back.
  int64_t avg_paise = 0;
  int64_t discount_paise = 0;
  int64_t returns_paise = 0;
  double items_sold = 0;
  int64_t customers = 0;
  // Id, label and amount describe the same bill and have to be set together. Left untouched they
  // are 0, an empty label and 0, which is how a summary without bills starts out.
  int64_t biggest_id = 0;
  std::string biggest_label;
  int64_t biggest_paise = 0;
  std::vector<ItemQtyTotal> top_items;
  // None when there is no earlier figure. A value of 0 is a real figure, and a percentage change
  // against it cannot be computed, so handle both cases apart.
  std::optional<int64_t> prev_paise;
};

// Answer of `report_summary`.
struct SalesSummary {
  int64_t bills = 0;
  int64_t sales_paise = 0;
  // The same kind of figure is named avg_paise in BillSummary and avg_bill_paise in ProfitAndLoss,
  // and the JSON keys differ in the same way.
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

// One row of a profit-and-loss breakdown.
struct PnlGroup {
  std::string key;
  std::string label;
  double count = 0;  // quantity sold, or bills; three decimals
  int64_t sales_paise = 0;
  int64_t cost_paise = 0;
  // Unlike a profit of 0, none says that the profit is unknown. A reader that replaces it with 0
  // would show goods without a buying price as sold at cost.
  std::optional<int64_t> profit_paise;  // none: no line with a buying price
  std::optional<double> margin_pct;
  int64_t uncosted_paise = 0;
};

// Answer of `profit_and_loss`.
struct ProfitAndLoss {
  int64_t gross_paise = 0;
  int64_t item_discount_paise = 0;
  int64_t bill_discount_paise = 0;
  int64_t returns_paise = 0;
  int64_t gst_paise = 0;  // the bills' GST, kept out of the sales
  int64_t other_paise = 0;
  // For a bill of 11800 paise of which 1800 are GST, and nothing else to take into account, 10000
  // belong here and 1800 in gst_paise. Adding the GST again to get a profit would count tax as
  // income.
  int64_t net_paise = 0;  // without the GST
  int64_t uncosted_paise = 0;
  int64_t cost_paise = 0;
  // A plain number here, while a PnlGroup may have none. Read it with uncosted_paise and
  // coverage_pct, which tell of sales without a known cost.
  int64_t profit_paise = 0;
  std::optional<double> margin_pct;
  int64_t estimated_profit_paise = 0;
  double coverage_pct = 0;
  int64_t collected_paise = 0;
  int64_t due_paise = 0;
  int64_t bills = 0;
  int64_t avg_bill_paise = 0;
  double items_sold = 0;
  // Names the step of the by_date rows. PnlGroup has no unit of its own, so that list cannot be
  // read correctly without this value.
  std::string date_unit;  // "day", "week" or "month"
  // All six lists share PnlGroup. What count means, a quantity or a number of bills, depends on
  // the list, so the rows of different lists must not be merged or added up.
  std::vector<PnlGroup> by_item;
  std::vector<PnlGroup> by_category;
  std::vector<PnlGroup> by_mode;
  std::vector<PnlGroup> by_date;
  std::vector<PnlGroup> loss_items;
  std::vector<PnlGroup> missing_cost;
};

// One item of the stock profit list, with its price and cost and the ratios between them.
struct StockProfitRow {
  int64_t id = 0;
  // A variant is already part of this text, as in "Shirt XL", so a display must not add it again.
  std::string name;  // with the variant after a blank
  std::string category;
  std::string unit;
  double stock = 0;
  bool track_stock = false;
  int64_t price_paise = 0;
  int64_t cost_paise = 0;
  int64_t mrp_paise = 0;  // 0: none; the price fix stays at or under it
  // In the usual meaning of the words, margin relates the profit to the price and markup relates
  // it to the cost: a price of 10000 and a cost of 8000 give 20 percent margin and 25 percent
  // markup. Either may be none, since its base can be 0.
  std::optional<double> margin_pct;
  std::optional<double> markup_pct;
  std::string status;  // NO_PRICE, NO_COST, LOSS, LOW or GOOD
  // None is not 0: a row without a figure must not be shown as sold today.
  std::optional<int64_t> idle_days;
};

// One category of the stock at buying price; written as
// [category, valuePaise, items].
struct StockCategoryValue {
  std::string category;
  int64_t value_paise = 0;
  int64_t items = 0;
};

// Must be inline, as a function defined in a header that several sources include would otherwise
// be defined more than once at link time. It stands in the namespace of its type so that
// argument-dependent lookup finds it.
inline void to_json(ipc::ojson& j, const StockCategoryValue& c) {
  // The position alone gives each value its meaning: {"Tea", 125000, 4} becomes ["Tea",125000,4].
  // A reordering here silently changes what receivers read, and TsType below has to follow.
  j = ipc::ojson::array({c.category, c.value_paise, c.items});
}

// Answer of `stock_profit`.
struct StockProfit {
  int64_t value_paise = 0;
  int64_t sale_value_paise = 0;
  int64_t expected_profit_paise = 0;
  int64_t no_cost_sale_value_paise = 0;
  int64_t items_in_stock = 0;
  std::vector<StockCategoryValue> by_category;
  std::vector<StockProfitRow> rows;
  // One average for the whole stock, none when it cannot be computed.
  std::optional<double> avg_margin_pct;
};

// Answer of `stock_value`.
struct StockValue {
  // items is a whole count while units is a double, because a quantity in stock can be fractional.
  int64_t items = 0;
  double units = 0;
  int64_t cost_paise = 0;
  int64_t sale_paise = 0;
  int64_t without_cost = 0;
};

// Answer of `profit_report`: the profit-and-loss statement's figures.
struct ProfitReport {
  int64_t sales_paise = 0;  // net sales, without the GST
  int64_t gst_paise = 0;
  int64_t cost_paise = 0;
  int64_t profit_paise = 0;
  // A number of lines and not an amount, so it cannot be set against uncosted_paise of
  // ProfitAndLoss.
  int64_t lines_without_cost = 0;
};

}  // namespace tv

namespace tv::ipc {

// This type is written as an array and has no Record table of named keys, so its TypeScript form
// is spelled out by hand. The order and number of elements must equal those in its to_json; the
// compiler does not check the text.
template <>
struct TsType<StockCategoryValue> {
  static constexpr std::string_view text = "[category: string, valuePaise: number, items: number]";
};

template <>
struct Record<PnlGroup> {
  static constexpr std::string_view name = "PnlGroup";
  // profitPaise and marginPct are opt since a group may have no known cost. salesPaise and
  // costPaise are req and hold 0 in that case at the least.
  static constexpr auto fields = std::tuple{
      req("key", &PnlGroup::key),
      req("label", &PnlGroup::label),
      req("count", &PnlGroup::count),
      req("salesPaise", &PnlGroup::sales_paise),
      req("costPaise", &PnlGroup::cost_paise),
      opt("profitPaise", &PnlGroup::profit_paise),
      opt("marginPct", &PnlGroup::margin_pct),
      req("uncostedPaise", &PnlGroup::uncosted_paise)};
};

template <>
struct Record<ProfitAndLoss> {
  static constexpr std::string_view name = "ProfitAndLoss";
  // marginPct is the only opt key. coveragePct is req, as its member is a plain double that starts
  // at 0.
  static constexpr auto fields = std::tuple{
      req("grossPaise", &ProfitAndLoss::gross_paise),
      req("itemDiscountPaise", &ProfitAndLoss::item_discount_paise),
      req("billDiscountPaise", &ProfitAndLoss::bill_discount_paise),
      req("returnsPaise", &ProfitAndLoss::returns_paise),
      req("gstPaise", &ProfitAndLoss::gst_paise),
      req("otherPaise", &ProfitAndLoss::other_paise),
      req("netPaise", &ProfitAndLoss::net_paise),
      req("uncostedPaise", &ProfitAndLoss::uncosted_paise),
      req("costPaise", &ProfitAndLoss::cost_paise),
      req("profitPaise", &ProfitAndLoss::profit_paise),
      opt("marginPct", &ProfitAndLoss::margin_pct),
      req("estimatedProfitPaise", &ProfitAndLoss::estimated_profit_paise),
      req("coveragePct", &ProfitAndLoss::coverage_pct),
      req("collectedPaise", &ProfitAndLoss::collected_paise),
      req("duePaise", &ProfitAndLoss::due_paise),
      req("bills", &ProfitAndLoss::bills),
      req("avgBillPaise", &ProfitAndLoss::avg_bill_paise),
      req("itemsSold", &ProfitAndLoss::items_sold),
      req("dateUnit", &ProfitAndLoss::date_unit),
      req("byItem", &ProfitAndLoss::by_item),
      req("byCategory", &ProfitAndLoss::by_category),
      req("byMode", &ProfitAndLoss::by_mode),
      req("byDate", &ProfitAndLoss::by_date),
      req("lossItems", &ProfitAndLoss::loss_items),
      req("missingCost", &ProfitAndLoss::missing_cost)};
};

template <>
struct Record<StockProfitRow> {
  static constexpr std::string_view name = "StockProfitRow";
  // The two percentages and idleDays are the opt keys, and each receiver has to deal with their
  // absence. mrpPaise is req and uses 0 for none.
  static constexpr auto fields = std::tuple{
      req("id", &StockProfitRow::id),
      req("name", &StockProfitRow::name),
      req("category", &StockProfitRow::category),
      req("unit", &StockProfitRow::unit),
      req("stock", &StockProfitRow::stock),
      req("trackStock", &StockProfitRow::track_stock),
      req("pricePaise", &StockProfitRow::price_paise),
      req("costPaise", &StockProfitRow::cost_paise),
      req("mrpPaise", &StockProfitRow::mrp_paise),
      opt("marginPct", &StockProfitRow::margin_pct),
      opt("markupPct", &StockProfitRow::markup_pct),
      req("status", &StockProfitRow::status),
      opt("idleDays", &StockProfitRow::idle_days)};
};

template <>
struct Record<StockProfit> {
  static constexpr std::string_view name = "StockProfit";
  // byCategory holds arrays through TsType<StockCategoryValue>, while rows holds objects with
  // named keys.
  static constexpr auto fields = std::tuple{
      req("valuePaise", &StockProfit::value_paise),
      req("saleValuePaise", &StockProfit::sale_value_paise),
      req("expectedProfitPaise", &StockProfit::expected_profit_paise),
      req("noCostSaleValuePaise", &StockProfit::no_cost_sale_value_paise),
      req("itemsInStock", &StockProfit::items_in_stock),
      req("byCategory", &StockProfit::by_category),
      req("rows", &StockProfit::rows),
      opt("avgMarginPct", &StockProfit::avg_margin_pct)};
};

template <>
struct Record<StockValue> {
  static constexpr std::string_view name = "StockValue";
  static constexpr auto fields = std::tuple{
      req("items", &StockValue::items),
      req("units", &StockValue::units),
      req("costPaise", &StockValue::cost_paise),
      req("salePaise", &StockValue::sale_paise),
      req("withoutCost", &StockValue::without_cost)};
};

template <>
struct Record<ProfitReport> {
  static constexpr std::string_view name = "ProfitReport";
  // The net sales are called salesPaise here and netPaise in ProfitAndLoss, so code that reads
  // both answers cannot share one key.
  static constexpr auto fields = std::tuple{
      req("salesPaise", &ProfitReport::sales_paise),
      req("gstPaise", &ProfitReport::gst_paise),
      req("costPaise", &ProfitReport::cost_paise),
      req("profitPaise", &ProfitReport::profit_paise),
      req("linesWithoutCost", &ProfitReport::lines_without_cost)};
};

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
  // Has to stay equal to the keys that to_json writes for this type, as do the tables that follow.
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
  // prevPaise is the only opt key; all other figures are present even when no bill matched.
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
  // No key is opt, so a period without sales shows up as zeros and empty lists.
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
