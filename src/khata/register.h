// The customer register as the counter and the customers screen use it:
// the type-ahead search, the paged list with the shop's dues, a changed
// name, number or address, and deletion, which keeps the row.
//
// Call with `Db` locked; the writers take the caller's `Tx&`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_customers.h"
#include "ipc/result_khata.h"
#include "ipc/stored_bill.h"
#include "platform/random.h"

namespace tv {

// Up to 8 live customers whose name or number holds the trimmed query (its
// '%' and '_' dropped; ASCII letters match in either case), seen last first.
// An empty query answers the 8 seen last.
Result<std::vector<Customer>> search_customer_rows(sqlite3* conn, std::string_view query);

// A page of live customers by the filter, with the count of matches and the
// shop's dues over every live customer. Without `with_balances` (a user who
// may not see the khata) every balance and due total reads 0 and `onlyDue`
// is not applied, so the list tells nothing of who owes.
Result<CustomerPage> list_customer_page(sqlite3* conn, const CustomerFilter& filter, bool with_balances);

// A live customer's name, number (empty: none) and address, trimmed; marks
// the profile changed and queues the customer. The number is checked before
// the id, so a taken number is reported for any id.
Status update_customer_row(Tx& tx, int64_t id, std::string_view name, std::string_view phone,
                           std::string_view address);

// "DELETED_<id>_<now>_" and the first 5 of the 6 lower-case hex digits of 3
// bytes from `random`: a number no real phone has, unique by its make-up.
std::string deleted_phone_tag(int64_t id, int64_t now, const platform::RandomSource& random);

// Deletes a live customer who owes nothing: " (Deleted)" is added to the
// name, the number gives way to the deleted-phone tag (so it is free again)
// and the row, its balance and its entries stay.
Status delete_customer_row(Tx& tx, int64_t id, const platform::RandomSource& random = platform::system_random());

}  // namespace tv
