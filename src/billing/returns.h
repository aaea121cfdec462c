// Returns: goods taken back against a live sale. A return is a bill of its
// own (kind "return", `return_of` = the sale) with negative quantities and
// amounts; it puts tracked stock back, refunds in cash, card, UPI, by
// lowering the customer's udhaar or by a credit note, and joins the hash
// chain like any bill.
//
// Writes `bills` and `bill_items` rows of kind "return" and `credit_notes`
// rows (the tables of billing/bills.h and billing/credit_notes.h), and,
// through their owners, stock, the udhaar ledger, the loyalty points taken
// back, audit and outbox rows.
// Call with `Db` locked; store_return opens and commits its own one
// transaction, so the rights check comes before it, in the command.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_sales.h"
#include "ipc/result_bill.h"

namespace tv {

// A live sale with its lines and what has come back of each; not found for
// a return bill, a deleted bill or an unknown id.
Result<ReturnSource> return_source_lines(sqlite3* conn, int64_t bill_id);

// The live sale a typed receipt number names ("d1 - 12", "D1-12", "12"): a
// sale whose cloud id matches wins over a local sale without a cloud id.
// None for a text that cannot be a receipt number or names no live sale.
Result<std::optional<int64_t>> find_sale_by_label(sqlite3* conn, std::string_view typed);

// Checks the input, then in one transaction stores the return bill and its
// lines, stock, refund record, chain link, audit and outbox rows and the
// customer's points taken back, and reads the stored bill back.
Result<ReturnResult> store_return(sqlite3* conn, const ReturnInput& in);

}  // namespace tv
