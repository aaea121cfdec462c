// Points of the bills made on the shop's phones, given on this PC when the
// cloud download stores them, and the members whose points line the phones
// need again.
//
// Writes `loyalty_txns` rows of phone bills (loyalty/programme.h owns the
// table), the settings key `loyalty.phone_from`, and clears the delete
// markers of `loyalty_tombstones` that a re-earn leaves behind. Runs in the
// download's transaction with `Db` locked; opens none.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/read.h"

namespace tv {

// "bill_M2_57" and "bill_57" are phones' ids; "bill_D1_57" is not. The main
// PC's bills carry ids of the second form too: the cloud download asks this
// only of a document that does not say a PC made it.
bool is_phone_bill_id(std::string_view cloud_id);

// Gives, changes or takes back the points of the stored bill `bill_id` when
// it was made on a phone; true when the ledger changed.
Result<bool> loyalty_from_cloud_bill(Tx& tx, int64_t bill_id, int64_t now);

// When phone bills start to earn on this PC: the stored time, or one day
// before `now`, stored on the first call.
Result<int64_t> phone_points_from(sqlite3* conn, int64_t now);

// Queues the member with this cloud id for the points upload again when his
// customer document came without "loyaltyPoints".
Status mark_points_dirty(sqlite3* conn, std::string_view customer_cloud_id, const ipc::json& data);

}  // namespace tv
