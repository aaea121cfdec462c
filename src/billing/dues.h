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
// before. Takes the caller's Tx; the khata's BillDuesWriter.
Status write_bill_dues(Tx& tx, int64_t customer_id, const std::vector<BillDue>& open);

}  // namespace tv
