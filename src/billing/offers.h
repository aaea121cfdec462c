// Offers: quantity deals on one item or a whole category between two dates,
// buy X get Y free ("BUY_GET") or X for a price ("MULTI_PRICE"). The core
// keeps them and answers the running ones; the billing screen works the
// saving out on the cart's lines.
//
// Owns: `schemes` (local to this PC, never uploaded). Call with `Db` locked;
// store_scheme opens its own transaction.
#pragma once

#include <cstdint>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_bill.h"
#include "ipc/args_sales.h"

namespace tv {

// Checks the offer (name, numbers of its kind, a product or a category,
// dates), stores it with its "scheme.save" audit row and answers it as
// read back.
Result<Scheme> store_scheme(sqlite3* conn, const Scheme& s);
// Switched-on offers first, then the latest start first.
Result<std::vector<Scheme>> list_schemes_db(sqlite3* conn);
// Switched on and running at `now`, in id order.
Result<std::vector<Scheme>> running_schemes_db(sqlite3* conn, int64_t now);
Status delete_scheme_db(sqlite3* conn, int64_t id);

// The offer's saving on `qty` of an item at `price_paise`, as the cart works
// it out.
int64_t scheme_saving(const Scheme& s, double qty, int64_t price_paise);

// What the cashier took off the draft's lines by his own hand: for each line
// of an item, what it comes to at the item's price less what the counter
// takes off by itself (the item's own discount, a running sale, the best
// running offer), minus what the line charges; a line of a typed item counts
// its whole line discount. An edit passes the bill's stored lines: an item
// may keep the price and discount it was sold at.
Result<int64_t> given_line_discounts(sqlite3* conn, const BillDraft& d, const std::vector<BillLine>& sold,
                                     int64_t now);

}  // namespace tv
