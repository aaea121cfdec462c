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

}  // namespace tv
