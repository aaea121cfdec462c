// What each bill of a customer still owes: the khata spreads his balance
// over his bills (khata/customers.h) and this writes it into the bills'
// `balance_paise`, the column the bill list's Due figures and filters read.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "db/sqlite.h"
#include "khata/customers.h"

namespace tv {

// These bills of the customer owe these amounts and his other bills owe
// nothing. Touches only the bills named and those that owed something
// before. A bill whose due changed goes up again with its new due (the
// 'bill_due' outbox row), unless its whole document is queued already or it
// has no cloud id yet: its first upload carries the due. Takes the caller's
// Tx; the khata's BillDuesWriter.
Status write_bill_dues(Tx& tx, int64_t customer_id, const std::vector<BillDue>& open);

// Only these bills of the customer, each to the due named; the others keep
// theirs.
Status write_named_bill_dues(Tx& tx, int64_t customer_id, const std::vector<BillDue>& named);

// Billing's writer as the khata takes it: billing's own changes recount with
// it, boot registers it for the others.
inline constexpr BillDues kBillDues{.write = write_bill_dues, .write_named = write_named_bill_dues};

}  // namespace tv
