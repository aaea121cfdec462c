// The members list, the members whose points expire soon and the
// programme's figures, all after the hourly expiry sweep.
//
// Writes only "expired" rows of `loyalty_txns` and the settings key
// `loyalty.expired_at` (the sweep's own transaction). Call with `Db` locked
// and no transaction open.
#pragma once

#include <cstdint>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_loyalty.h"
#include "ipc/result_loyalty.h"

namespace tv {

// Expires the due points of every customer with points, at most once an
// hour and only while points expire at all.
Status expiry_sweep(sqlite3* conn, const LoyaltySettings& s, int64_t now);

// The sweep, then the customers the filter names, highest balance first,
// then by name. The query is searched literally in name and phone.
Result<std::vector<LoyaltyMember>> loyalty_member_list(sqlite3* conn, const MemberFilter& filter);

// Members with points expiring within 30 days, `expiring` filled.
Result<std::vector<LoyaltyMember>> loyalty_expiring_members(sqlite3* conn);

Result<LoyaltySummary> loyalty_summary_of(sqlite3* conn);

}  // namespace tv
