// Result records of suppliers and purchases: statement lines, purchase bills
// with what is due on them, and stored purchase lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/writer.h"

namespace tv::ipc {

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

void to_json(ojson& j, const SupplierLedgerEntry& e);
void to_json(ojson& j, const PurchaseBillRow& r);
void to_json(ojson& j, const PurchaseLineRow& r);

}  // namespace tv::ipc
