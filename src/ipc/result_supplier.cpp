/*
 * Writes three of the supplier records as JSON objects by hand. Keys and their order repeat the
 * Record tables of the header, so a change to one of these records has to be made in both places.
 */
#include "ipc/result_supplier.h"

namespace tv::ipc {

void to_json(ojson& j, const SupplierLedgerEntry& e) {
  // Drops whatever `j` held before, so no old key survives.
  j = ojson::object();
  j["kind"] = e.kind;
  j["date"] = e.date;
  j["debitPaise"] = e.debit_paise;
  j["creditPaise"] = e.credit_paise;
  j["balancePaise"] = e.balance_paise;
  j["label"] = e.label;
  // The key is present even when `ref_id` is empty.
  j["refId"] = e.ref_id;
}

void to_json(ojson& j, const PurchaseBillRow& r) {
  j = ojson::object();
  j["id"] = r.id;
  j["billNumber"] = r.bill_number;
  j["billDate"] = r.bill_date;
  j["dueDate"] = r.due_date;
  j["totalPaise"] = r.total_paise;
  j["paidPaise"] = r.paid_paise;
  j["duePaise"] = r.due_paise;
  j["status"] = r.status;
  j["overdueDays"] = r.overdue_days;
}

void to_json(ojson& j, const PurchaseLineRow& r) {
  j = ojson::object();
  j["itemName"] = r.item_name;
  j["unit"] = r.unit;
  j["qty"] = r.qty;
  j["ratePaise"] = r.rate_paise;
  j["taxPct"] = r.tax_pct;
  j["lineTotalPaise"] = r.line_total_paise;
}

}  // namespace tv::ipc
