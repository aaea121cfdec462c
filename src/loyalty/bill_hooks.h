// What a saved bill does to the loyalty programme: its coupon use and its
// points, and the loyalty figures shown with a bill.
//
// Runs inside the bill's transaction (writers take its `Tx&`) with `Db`
// locked; an error makes the caller roll the whole bill back.
#pragma once

#include <cstdint>
#include <optional>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_bill.h"
#include "ipc/stored_bill.h"
#include "loyalty/programme.h"

namespace tv {

// Replaces the bill's coupon uses with the draft's coupon (checked again,
// its discount must be the draft's) and gives a bill with a customer its
// points. `udhaar_paise`: the part of the bill put on udhaar; `at`: the
// bill's time. Answers what the bill earned (nothing for a walk-in bill).
Result<EarnResult> loyalty_on_bill_saved(Tx& tx, std::optional<int64_t> customer_id, int64_t bill_id, const BillDraft& draft,
                             int64_t udhaar_paise, int64_t at);

// A saved bill whose content changed: drops the points it earned, then
// records its coupon use and points again as loyalty_on_bill_saved does.
Result<EarnResult> loyalty_bill_redo(Tx& tx, std::optional<int64_t> customer_id, int64_t bill_id, const BillDraft& draft,
                         int64_t udhaar_paise, int64_t at);

// A deleted bill: its coupon uses are reversed and the points it earned go.
Status loyalty_bill_deleted(Tx& tx, int64_t bill_id);

// A return against a sale of the customer: takes back the points the sale
// earned in proportion to `refund_paise`, less what earlier returns of that
// sale took back, as one "return" row of the return bill. Answers the
// points taken back (0 and nothing written for a refund below 1). A sale
// with no "earned" row gives nothing back; one whose rows carry no spend
// gives back what the refund would earn, at most what it still holds.
Result<int64_t> loyalty_on_return(Tx& tx, int64_t customer_id, int64_t return_bill_id, int64_t sale_bill_id,
                                  int64_t refund_paise);

// Fills `couponCode`, `couponDiscountPaise`, `pointsEarned` and
// `pointsBalance` of a bill's extras. `just_earned`: what the bill earned in
// the transaction that saved it, which gives the points without reading the
// customer's ledger again.
Status bill_loyalty_info(sqlite3* conn, int64_t bill_id, std::optional<int64_t> customer_id, SavedExtras& extra,
                         const EarnResult* just_earned = nullptr);

}  // namespace tv
