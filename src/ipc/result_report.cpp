/*
 * Writes the bill filter's summary, the period's sales report and the rows of both, as well as the
 * salesman rows, as JSON objects. The two summaries assign whole lists, whose elements are
 * converted one by one. The key texts match the Record tables in the header entry for entry, and
 * nothing checks this at compile time, so change both together.
 */
#include "ipc/result_report.h"

namespace tv::ipc {

// Has no variant, unlike ItemSales below; the two top-item lists therefore differ in shape.
void to_json(ojson& j, const ItemQtyTotal& t) {
  j = ojson::object();
  j["name"] = t.name;
  j["qty"] = t.qty;
  j["totalPaise"] = t.total_paise;
}

void to_json(ojson& j, const ItemSales& s) {
  j = ojson::object();
  j["name"] = s.name;
  j["variant"] = s.variant;
  j["qty"] = s.qty;
  j["totalPaise"] = s.total_paise;
}

void to_json(ojson& j, const DayTotal& d) {
  j = ojson::object();
  j["day"] = d.day;
  j["bills"] = d.bills;
  j["totalPaise"] = d.total_paise;
}

void to_json(ojson& j, const LowStockItem& i) {
  j = ojson::object();
  j["id"] = i.id;
  j["name"] = i.name;
  j["variant"] = i.variant;
  j["stock"] = i.stock;
  j["unit"] = i.unit;
}

void to_json(ojson& j, const SalesmanReportRow& r) {
  j = ojson::object();
  j["id"] = r.id;
  j["code"] = r.code;
  j["name"] = r.name;
  j["commissionPct"] = r.commission_pct;
  j["bills"] = r.bills;
  j["salesPaise"] = r.sales_paise;
  j["commissionPaise"] = r.commission_paise;
}

void to_json(ojson& j, const BillSummary& s) {
  j = ojson::object();
  j["bills"] = s.bills;
  j["netPaise"] = s.net_paise;
  j["collectedPaise"] = s.collected_paise;
  j["duePaise"] = s.due_paise;
  j["dueBills"] = s.due_bills;
  j["avgPaise"] = s.avg_paise;
  j["discountPaise"] = s.discount_paise;
  j["returnsPaise"] = s.returns_paise;
  j["itemsSold"] = s.items_sold;
  j["customers"] = s.customers;
  j["biggestId"] = s.biggest_id;
  j["biggestLabel"] = s.biggest_label;
  j["biggestPaise"] = s.biggest_paise;
  j["topItems"] = s.top_items;
  // An optional: an absent value must stay distinct from a figure of 0.
  j["prevPaise"] = s.prev_paise;
}

void to_json(ojson& j, const SalesSummary& s) {
  j = ojson::object();
  j["bills"] = s.bills;
  j["salesPaise"] = s.sales_paise;
  j["averagePaise"] = s.average_paise;
  j["discountPaise"] = s.discount_paise;
  j["taxPaise"] = s.tax_paise;
  // The elements are ModeTotal values, whose shape is not set in these functions.
  j["byMode"] = s.by_mode;
  j["udhaarGivenPaise"] = s.udhaar_given_paise;
  j["udhaarCollectedPaise"] = s.udhaar_collected_paise;
  j["topItems"] = s.top_items;
  j["daily"] = s.daily;
  j["lowStock"] = s.low_stock;
}

}  // namespace tv::ipc
