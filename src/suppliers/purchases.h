// Purchase bills and returns of goods to suppliers: their totals and due
// dates, saving, editing and deleting them with their effect on item stock
// and prices, and reading one back.
//
// Owns: `purchases` and `purchase_lines`. Call everything with `Db` locked;
// the save, edit and delete each run one transaction of their own on the
// held connection, with the item stock moved through catalog/stock.h.
#pragma once

#include <cstdint>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "base/money.h"
#include "ipc/result_supplier.h"

namespace tv {

struct PurchaseTotals {
  int64_t subtotal = 0;
  int64_t tax = 0;
  int64_t total = 0;  // never below 0
};
// Each line's base (rate x qty) and tax are rounded on their own, then added.
PurchaseTotals purchase_totals(const std::vector<PurchaseLineIn>& lines, int64_t discount_paise,
                               int64_t other_charges_paise);

// The last millisecond of the local day `credit_days` after the bill's local
// day; 0 for a return, no credit days or no bill date.
int64_t purchase_due_date(std::string_view kind, int64_t bill_date, int64_t credit_days, int64_t offset_s);

// Checks the form, then stores the bill with its lines, moves the items'
// stock, sets their buying (and given selling) prices where no later
// purchase of the item exists, queues them for upload and writes the audit
// row. Answers the new purchase id.
Result<int64_t> save_purchase_bill(sqlite3* conn, const PurchaseForm& form, int64_t offset_s);

// Rewrites a live bill from the form (the kind never changes), moving each
// item's stock by the difference of new and old lines. A bill moved to
// another supplier takes its live payments along.
Status edit_purchase_bill(sqlite3* conn, int64_t id, const PurchaseForm& form, int64_t offset_s);

// Marks the bill and the payments against it deleted, taking its stock back
// when asked; a deleted bill is left as it is.
Status delete_purchase_bill(sqlite3* conn, int64_t id, bool reverse_stock);

// The stored lines of any bill, in line order (none for an unknown id).
Result<std::vector<PurchaseLineRow>> purchase_line_rows(sqlite3* conn, int64_t id);

// A live bill as an edit would send it; NotFound otherwise.
Result<PurchaseDetail> read_purchase_detail(sqlite3* conn, int64_t id);

}  // namespace tv
