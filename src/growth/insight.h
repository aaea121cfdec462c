// The customer insight: what the bills say about every live customer (visits,
// spend, first and last visit, segment), with their udhaar balance, loyalty
// points and birthday; the growth screens' customer list, the customer
// dashboard and one customer's profile. Nothing is stored: each call reads
// the bills again.
//
// Reads `customers`, `bills`, `bill_items`, `loyalty_members`, `loyalty_txns`,
// `loyalty_tiers`, `feedback` and `automations`; writes nothing. Call with
// `Db` locked. `now` is Unix ms (UTC).
//
// The growth automations rely on `crm_customer_stats` (every live customer
// once), `birthday_within` (never fails) and `serialize_crm_customer`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_customers.h"
#include "ipc/result_crm.h"

namespace tv {

// One row per customer whose `is_deleted` is 0, in id order, segmented
// against the whole shop.
Result<std::vector<CrmCustomer>> crm_customer_stats(sqlite3* conn, int64_t now);

// True when the "MM-DD" birthday falls on one of the `days` UTC calendar days
// starting with today's. A text that is not two unsigned numbers around a
// "-", a month outside 1..12, a day outside 1..31, or `days` below 1: false.
bool birthday_within(std::string_view birthday, int64_t now, int64_t days);

// Adds the keys of the row, in their order, to an object the caller opened;
// the caller may add keys after them.
void serialize_crm_customer(const CrmCustomer& row, ipc::ojson& object);

// The rows passing the filter (search trimmed and lower-cased), stably
// sorted, at most the filter's limit (0 or less: 500; at most 5000).
Result<std::vector<CrmCustomer>> crm_customer_list(sqlite3* conn, const CrmFilter& filter, int64_t now);

Result<CrmDashboard> crm_dashboard_build(sqlite3* conn, int64_t now);

// None for an id that is not a live customer.
Result<std::optional<CrmProfile>> crm_customer_profile(sqlite3* conn, int64_t customer_id, int64_t now);

// (`referred_by`, that customer's name, deleted or not, or "").
Result<std::pair<std::optional<int64_t>, std::string>> crm_referrer_of(sqlite3* conn, int64_t customer_id);
// Live customers whose `referred_by` is this one.
Result<int64_t> crm_referral_count(sqlite3* conn, int64_t customer_id);

}  // namespace tv
