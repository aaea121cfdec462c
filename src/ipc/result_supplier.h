// Result records of suppliers and purchases: the supplier list, a
// supplier's statement with its lines and purchase bills, a stored purchase
// and its lines.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ipc/args_suppliers.h"
#include "ipc/record.h"

namespace tv {

// One line of a supplier's statement, with debit and credit in two members instead of one signed
// amount. `kind` is plain text, so nothing in this type refuses a word outside the four.
struct SupplierLedgerEntry {
  std::string kind;  // "OPENING", "PURCHASE", "RETURN" or "PAYMENT"
  int64_t date = 0;
  int64_t debit_paise = 0;
  int64_t credit_paise = 0;
  int64_t balance_paise = 0;
  std::string label;
  // Empty when the line refers to no record, which keeps that case apart from an id of 0.
  std::optional<int64_t> ref_id;
};

// Total, paid, due and `status` stand side by side and nothing here ties them together, so the
// code that fills a row has to keep them in agreement.
struct PurchaseBillRow {
  int64_t id = 0;
  std::string bill_number;
  int64_t bill_date = 0;
  int64_t due_date = 0;
  int64_t total_paise = 0;
  int64_t paid_paise = 0;
  int64_t due_paise = 0;
  std::string status;  // "UNPAID", "PARTIAL" or "PAID"
  int64_t overdue_days = 0;
};

// Answer rows of `purchase_lines`.
struct PurchaseLineRow {
  std::string item_name;
  std::string unit;
  // A fraction is allowed, as in 1.5 of a unit, while money stays in whole paise.
  double qty = 0;
  int64_t rate_paise = 0;
  double tax_pct = 0;
  // Carried with the line because quantity times rate can fall between two paise: 0.333 at 1001
  // paise is 333.333.
  int64_t line_total_paise = 0;
};


// The four figures come from the same computation as SupplierLedger's.
struct SupplierRow {
  Supplier supplier;
  // Signed as in SupplierLedger: -50000 is an advance of 500 rupees.
  int64_t balance_paise = 0;
  int64_t overdue_paise = 0;
  int64_t last_activity = 0;
  // 0 stands for nothing unpaid, as in SupplierLedger. Test for it before sorting or comparing
  // dates, or such a supplier would look like the one due first.
  int64_t next_due_date = 0;
};

// Answer of `supplier_ledger` and `pay_supplier`.
struct SupplierLedger {
  Supplier supplier;
  std::vector<SupplierLedgerEntry> entries;
  std::vector<PurchaseBillRow> bills;
  // One signed figure covers both directions, so a test for money owed has to be `> 0` and not `!=
  // 0`.
  int64_t balance_paise = 0;  // negative: an advance
  int64_t total_purchased_paise = 0;
  int64_t total_returned_paise = 0;
  int64_t total_paid_paise = 0;
  int64_t opening_due_paise = 0;
  int64_t overdue_paise = 0;
  // unpaid by age: under 31 days, 31 to 60, 61 to 90, 91 and older or undated
  std::array<int64_t, 4> ageing{};
  int64_t last_activity = 0;
  int64_t next_due_date = 0;  // 0: nothing unpaid
};

// Answer of `purchase_detail`.
struct PurchaseDetail {
  PurchaseForm form;
  bool has_photo = false;
};

// One month of the supplier report's trend.
struct PurchaseMonth {
  std::string month;  // "2026-03"
  // Can be negative: purchases of 100000 and returns of 120000 in one month give -20000. The
  // member of the same name in SupplierReport has `returns_paise` beside it instead.
  int64_t purchases_paise = 0;  // purchases less returns
  int64_t paid_paise = 0;
};

// A row of the report's top suppliers, top items or payment modes; the
// columns a list does not use are 0.
struct SupplierReportRow {
  std::string name;
  int64_t amount_paise = 0;
  double qty = 0;
  // The row itself does not say which meaning applies; the list it sits in does. 12.5 is 12.5 per
  // cent in `top_suppliers` but 12.5 paise in `top_items`.
  double extra = 0;  // share in per cent; for items the average rate in paise
  int64_t min_rate_paise = 0;
  int64_t last_rate_paise = 0;
};

// The two rates are whole paise, while the change is a double and so can hold a part of a per
// cent, such as 2.5.
struct RateRise {
  std::string name;
  int64_t prev_rate_paise = 0;
  int64_t last_rate_paise = 0;
  double change_pct = 0;
};

// Answer of `supplier_report`: the period's figures, and what is owed now.
struct SupplierReport {
  int64_t purchases_paise = 0;
  int64_t returns_paise = 0;
  int64_t net_paise = 0;
  int64_t paid_paise = 0;
  int64_t tax_paise = 0;
  int64_t bill_count = 0;
  // Kept apart from `advance_paise`, where SupplierLedger has one signed balance. With one
  // supplier at 50000 and another at -20000, a single sum would show 30000 and hide both.
  int64_t outstanding_paise = 0;
  int64_t advance_paise = 0;
  int64_t overdue_paise = 0;
  // The empty braces set all four figures to 0; without them a default-built report would hold
  // indeterminate values.
  std::array<int64_t, 4> ageing{};
  std::vector<PurchaseMonth> trend;
  // This list, `top_items` and `pay_modes` share one row type, so a column added for one of them
  // appears in the other two as well.
  std::vector<SupplierReportRow> top_suppliers;
  std::vector<SupplierReportRow> top_items;
  std::vector<RateRise> rate_up;
  std::vector<SupplierReportRow> pay_modes;
};

}  // namespace tv

namespace tv::ipc {

// `refId` is entered with `opt`, unlike the other keys of this header. The hand-written `to_json`
// for this type lists the same keys and has to be kept in step.
template <>
struct Record<SupplierLedgerEntry> {
  static constexpr std::string_view name = "SupplierLedgerEntry";
  static constexpr auto fields = std::tuple{
      req("kind", &SupplierLedgerEntry::kind),
      req("date", &SupplierLedgerEntry::date),
      req("debitPaise", &SupplierLedgerEntry::debit_paise),
      req("creditPaise", &SupplierLedgerEntry::credit_paise),
      req("balancePaise", &SupplierLedgerEntry::balance_paise),
      req("label", &SupplierLedgerEntry::label),
      opt("refId", &SupplierLedgerEntry::ref_id)};
};

// Also has a `to_json` of its own, so a new column needs an entry in both.
template <>
struct Record<PurchaseBillRow> {
  static constexpr std::string_view name = "PurchaseBillRow";
  static constexpr auto fields = std::tuple{
      req("id", &PurchaseBillRow::id),
      req("billNumber", &PurchaseBillRow::bill_number),
      req("billDate", &PurchaseBillRow::bill_date),
      req("dueDate", &PurchaseBillRow::due_date),
      req("totalPaise", &PurchaseBillRow::total_paise),
      req("paidPaise", &PurchaseBillRow::paid_paise),
      req("duePaise", &PurchaseBillRow::due_paise),
      req("status", &PurchaseBillRow::status),
      req("overdueDays", &PurchaseBillRow::overdue_days)};
};

// The third table with a hand-written twin; keys and order agree with it now and should stay so.
template <>
struct Record<PurchaseLineRow> {
  static constexpr std::string_view name = "PurchaseLineRow";
  static constexpr auto fields = std::tuple{
      req("itemName", &PurchaseLineRow::item_name),
      req("unit", &PurchaseLineRow::unit),
      req("qty", &PurchaseLineRow::qty),
      req("ratePaise", &PurchaseLineRow::rate_paise),
      req("taxPct", &PurchaseLineRow::tax_pct),
      req("lineTotalPaise", &PurchaseLineRow::line_total_paise)};
};

// `supplier` stays a nested value under its own key; its members are not spread among the four
// figures.
template <>
struct Record<SupplierRow> {
  static constexpr std::string_view name = "SupplierRow";
  static constexpr auto fields = std::tuple{
      req("supplier", &SupplierRow::supplier),
      req("balancePaise", &SupplierRow::balance_paise),
      req("overduePaise", &SupplierRow::overdue_paise),
      req("lastActivity", &SupplierRow::last_activity),
      req("nextDueDate", &SupplierRow::next_due_date)};
};

// `entries` and `bills` hold records that have their own tables above, so this one names just the
// lists. `ageing` goes under a single key, and its four places are told apart by position alone,
// so their order is part of the format.
template <>
struct Record<SupplierLedger> {
  static constexpr std::string_view name = "SupplierLedger";
  static constexpr auto fields = std::tuple{
      req("supplier", &SupplierLedger::supplier),
      req("entries", &SupplierLedger::entries),
      req("bills", &SupplierLedger::bills),
      req("balancePaise", &SupplierLedger::balance_paise),
      req("totalPurchasedPaise", &SupplierLedger::total_purchased_paise),
      req("totalReturnedPaise", &SupplierLedger::total_returned_paise),
      req("totalPaidPaise", &SupplierLedger::total_paid_paise),
      req("openingDuePaise", &SupplierLedger::opening_due_paise),
      req("overduePaise", &SupplierLedger::overdue_paise),
      req("ageing", &SupplierLedger::ageing),
      req("lastActivity", &SupplierLedger::last_activity),
      req("nextDueDate", &SupplierLedger::next_due_date)};
};

// Carries whether there is a photo, not the photo itself.
template <>
struct Record<PurchaseDetail> {
  static constexpr std::string_view name = "PurchaseDetail";
  static constexpr auto fields = std::tuple{
      req("form", &PurchaseDetail::form),
      req("hasPhoto", &PurchaseDetail::has_photo)};
};

template <>
struct Record<PurchaseMonth> {
  static constexpr std::string_view name = "PurchaseMonth";
  static constexpr auto fields = std::tuple{req("month", &PurchaseMonth::month),
                                            req("purchasesPaise", &PurchaseMonth::purchases_paise),
                                            req("paidPaise", &PurchaseMonth::paid_paise)};
};

// One table serves three lists, so columns a list does not use are still named here. A 0 there
// means unused, not a measured zero.
template <>
struct Record<SupplierReportRow> {
  static constexpr std::string_view name = "SupplierReportRow";
  static constexpr auto fields = std::tuple{
      req("name", &SupplierReportRow::name),           req("amountPaise", &SupplierReportRow::amount_paise),
      req("qty", &SupplierReportRow::qty),             req("extra", &SupplierReportRow::extra),
      req("minRatePaise", &SupplierReportRow::min_rate_paise),
      req("lastRatePaise", &SupplierReportRow::last_rate_paise)};
};

template <>
struct Record<RateRise> {
  static constexpr std::string_view name = "RateRise";
  static constexpr auto fields =
      std::tuple{req("name", &RateRise::name), req("prevRatePaise", &RateRise::prev_rate_paise),
                 req("lastRatePaise", &RateRise::last_rate_paise), req("changePct", &RateRise::change_pct)};
};

// Figures of the period and figures of the present stand on one level with nothing in the keys to
// separate them; `ageing` and the amounts owed belong to the present.
template <>
struct Record<SupplierReport> {
  static constexpr std::string_view name = "SupplierReport";
  static constexpr auto fields = std::tuple{
      req("purchasesPaise", &SupplierReport::purchases_paise),
      req("returnsPaise", &SupplierReport::returns_paise),
      req("netPaise", &SupplierReport::net_paise),
      req("paidPaise", &SupplierReport::paid_paise),
      req("taxPaise", &SupplierReport::tax_paise),
      req("billCount", &SupplierReport::bill_count),
      req("outstandingPaise", &SupplierReport::outstanding_paise),
      req("advancePaise", &SupplierReport::advance_paise),
      req("overduePaise", &SupplierReport::overdue_paise),
      req("ageing", &SupplierReport::ageing),
      req("trend", &SupplierReport::trend),
      req("topSuppliers", &SupplierReport::top_suppliers),
      req("topItems", &SupplierReport::top_items),
      req("rateUp", &SupplierReport::rate_up),
      req("payModes", &SupplierReport::pay_modes)};
};

}  // namespace tv::ipc
