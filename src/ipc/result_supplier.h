// Result records of suppliers and purchases: statement lines, purchase bills
// with what is due on them, and stored purchase lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

struct SupplierLedgerEntry {
  std::string kind;  // "OPENING", "PURCHASE", "RETURN" or "PAYMENT"
  int64_t date = 0;
  int64_t debit_paise = 0;
  int64_t credit_paise = 0;
  int64_t balance_paise = 0;
  std::string label;
  std::optional<int64_t> ref_id;
};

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
  double qty = 0;
  int64_t rate_paise = 0;
  double tax_pct = 0;
  int64_t line_total_paise = 0;
};


}  // namespace tv

namespace tv::ipc {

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

}  // namespace tv::ipc
