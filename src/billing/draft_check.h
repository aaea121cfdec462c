// The checks a bill draft passes before anything of it is stored. The core
// does not compute a bill: it verifies that the amounts the billing screen
// sent are consistent, so the line formula here repeats the front end's
// `lineTotal` (web/core/money.ts) operation for operation: price × quantity
// exactly (base/money.h), then the percent step in double precision. This
// file is built with -ffp-contract=off so that no fused multiply-add changes
// a rounding the front end does not make.
//
// The checks are pure functions: no database, no clock (callers pass "now").
// check_draft, the one entry sale and edit run them through, also loads
// what they need (customer, salesman, credit note); call it with `Db`
// locked. Every refusal is an Invalid error carrying the text the cashier
// sees.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/money.h"
#include <sqlite3.h>

#include "ipc/args_bill.h"
#include "ipc/result_bill.h"
#include "ipc/stored_bill.h"

namespace tv {

// A bill date may be this far ahead of now, and this far back.
inline constexpr int64_t kBillDateAheadMs = 60'000;
inline constexpr int64_t kBillDateBackMs = 31'622'400'000;  // 366 days
inline constexpr double kMaxLineQty = 100'000;

// The line total the draft's line must carry, or none for a discount type
// other than "FIXED" and "PERCENTAGE".
std::optional<int64_t> expected_line_total(const BillLine& line);

// max(0, price × qty − line total): the line's own discount in money.
int64_t line_item_discount(const BillLine& line);
// The lines' own discounts added up (saturating): the bill's item discount.
int64_t bill_item_discount(const BillDraft& d);

// The arithmetic and mode checks of the draft, first failure wins: items,
// payment mode, each line, subtotal, discount, GST amounts, round-off,
// total, udhaar customer, credit-note amount, cash received.
Status validate_bill(const BillDraft& d);

// The checks that need the clock or a loaded record; the save runs them
// before its transaction, the edit of a bill repeats them.
Status check_bill_date(std::optional<int64_t> bill_date, int64_t now);
Status check_paid_now(const BillDraft& d);
Status check_prev_due(int64_t prev_due_paise, const std::optional<Customer>& customer);
// The buyer's GSTIN without white space and upper-cased; a non-empty one
// must be a valid GSTIN ("buyer GSTIN is not correct").
Result<std::string> clean_buyer_gstin(std::string_view typed);

// What a draft's checks load and derive for the bill they pass.
struct DraftFacts {
  std::optional<Customer> customer;
  std::string salesman;  // "" without one, or when the road does not ask
  std::optional<CreditNote> credit_note;
  std::string buyer_gstin;  // cleaned
};

// How a road differs: its own refusals, run after the draft's arithmetic and
// before anything is loaded, and whether the salesman must be active.
struct DraftRoad {
  std::function<Status()> own_checks;
  bool active_salesman = true;
};

// Every check of a draft, first failure wins: the arithmetic, the GST lines,
// the road's own refusals, the customer, the salesman, the bill date,
// paid-now, previous due, buyer GSTIN and what the credit note has left.
Result<DraftFacts> check_draft(sqlite3* conn, const BillDraft& d, int64_t now, const DraftRoad& road);

}  // namespace tv
