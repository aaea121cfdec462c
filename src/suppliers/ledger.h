// Suppliers (the shop's creditors), the payments made to them and each
// supplier's ledger: balance, what each purchase bill still owes, overdue
// amounts and ageing, worked out afresh from the rows on every read.
//
// Owns: `suppliers` and `supplier_payments` (with purchases.h, the only
// writers of the supplier tables). Call everything with `Db` locked;
// `save_supplier_record` and `record_supplier_payment` run one transaction
// of their own on the held connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/dates.h"
#include "base/error.h"
#include "ipc/result_supplier.h"

namespace tv {

// The supplier with this id among live rows; NotFound otherwise.
Result<Supplier> load_supplier(sqlite3* conn, int64_t id);

// Checks, tidies and stores a new supplier (no id) or an edit of a live one
// (NotFound for an unknown or deleted id, with nothing written); answers it
// as read back.
Result<Supplier> save_supplier_record(sqlite3* conn, const Supplier& s);

struct SupplierPayment {
  int64_t supplier_id = 0;
  std::optional<int64_t> purchase_id;  // none: paid on account
  int64_t amount_paise = 0;
  std::string mode;  // "CASH", "UPI", "BANK", "CHEQUE" or "OTHER"
  std::string reference;
  int64_t payment_date = 0;  // below 1: now
  std::string note;
};
// The payment and its "supplier.pay" audit row. A `purchase_id` must name a
// live purchase bill (not a return) of the same supplier.
Status record_supplier_payment(sqlite3* conn, const SupplierPayment& p);

// What the ledger reads of one bill or return, and of one payment.
struct StatementBill {
  int64_t id = 0;
  std::string type;
  std::string bill_number;
  int64_t bill_date = 0;
  int64_t due_date = 0;
  int64_t total_paise = 0;
};
struct StatementPayment {
  int64_t id = 0;
  std::optional<int64_t> purchase_id;
  int64_t amount_paise = 0;
  int64_t payment_date = 0;
  std::string label;  // the mode, then a blank and the reference when there is one
};

// The ledger of these rows as of `now`; reads nothing.
SupplierLedger supplier_statement(const Supplier& s, const std::vector<StatementBill>& bills,
                                  const std::vector<StatementPayment>& payments, int64_t now);

// The ledger of a live supplier (NotFound otherwise). `even_deleted` also
// reads a supplier the cloud marked deleted, for bills still standing.
Result<SupplierLedger> load_supplier_ledger(sqlite3* conn, int64_t id, int64_t now, bool even_deleted = false);

// Live suppliers whose name or phone holds the text (wildcards dropped), the
// first 500 by name, then by balance (highest first) and name bytes.
Result<std::vector<SupplierRow>> search_suppliers(sqlite3* conn, std::string_view query, int64_t now);

}  // namespace tv
