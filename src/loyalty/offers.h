// Bonus-points offers: extra points on some bills (a multiplier or a fixed
// bonus), limited by weekday, dates, bill amount and tier.
//
// Owns: `loyalty_offers`. Call with `Db` locked. Every change of the table
// raises the programme's revision through the schema's triggers.
#pragma once

#include <cstdint>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_loyalty.h"

namespace tv {

// Every offer: switched-on ones first, newest first within each group.
Result<std::vector<Offer>> load_offers(sqlite3* conn);

// Checks and stores an offer (id below 1: a new one) as one statement.
// Refusals: "give the offer a name", "points × 1.1 to 10, or 1 to 100000
// extra points", "check the offer's dates and amounts".
Status save_offer(sqlite3* conn, const Offer& offer);
Status delete_offer(sqlite3* conn, int64_t id);

}  // namespace tv
