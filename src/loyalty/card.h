// Everything the screens show of one customer's place in the programme, in
// one read: the card, the newest ledger rows, the coupons he can use now
// and the rewards on offer.
//
// Call with `Db` locked; building the card may expire points
// (loyalty/member.h), nothing else writes.
#pragma once

#include <cstdint>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_loyalty.h"

namespace tv {

// Invalid "customer not found" without a `customers` row.
Result<CustomerLoyalty> customer_loyalty(sqlite3* conn, int64_t customer_id);

}  // namespace tv
