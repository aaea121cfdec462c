// The khata book: every live customer with what they owe, how old the debt
// is and when they were last reminded, with the shop's totals; and the
// record of reminders sent from this PC (`customer_reminders`, local, never
// synced). Worked out afresh on each call. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_customers.h"
#include "ipc/result_khata.h"

namespace tv {

// The age bucket of a balance whose reference time is `age_ms` old:
// "SETTLED" for nothing owed, else "FRESH" under 8 days, "WEEKS" under 31,
// "MONTH" under 61, "OLD" beyond. Overdue: owed and 31 days or older.
std::string_view khata_bucket(int64_t balance_paise, int64_t age_ms);
bool khata_overdue(int64_t balance_paise, int64_t age_ms);

// Local midnight on the first of the month that holds `clock_ms`, in a zone
// `offset_s` seconds east of UTC.
int64_t month_start_ms(int64_t clock_ms, int64_t offset_s);

// The book searched, filtered and sorted as `f` asks; the totals ignore all
// three. Months are local by the PC's standard offset (no summer time).
Result<KhataBook> khata_book(sqlite3* conn, const BookFilter& f);

// Records a reminder to the customer sent now; any id is recorded.
Status mark_reminded(sqlite3* conn, int64_t customer_id);

}  // namespace tv
