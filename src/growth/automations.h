// The six automations: their settings with running results, the check and
// save of one kind, and the customers due for each one now.
//
// Owns `automations` (automation_campaign_id of growth/campaigns.h writes
// its `campaign_id`). Reads the customer insight rows, the campaign tables,
// `feedback`, `bills` and `customers.referred_by`. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_growth.h"
#include "ipc/ts_type.h"
#include "ipc/result_crm.h"

namespace tv {

// The six, in kind order, each from its row or the defaults; a kind with a
// campaign carries its 14-day results and the queued messages of 30 days.
Result<std::vector<Automation>> load_automations(sqlite3* conn, int64_t now);
// The row's `enabled`; none without a row.
Result<std::optional<bool>> automation_enabled(sqlite3* conn, std::string_view kind);
// The entry of that kind, taken out of the list; none when absent.
std::optional<Automation> find_automation_by_kind(std::vector<Automation>&& list, std::string_view kind);

// Checks one kind's settings and stores them in one statement; answers the
// kind's entry read back. Refusals are Invalid and write nothing.
Result<Automation> automation_store(sqlite3* conn, const Automation& a, int64_t now);

// One customer due for an automation: the insight row, then `refId` and
// `friend` (written after the row's keys).
struct DueCustomer {
  CrmCustomer customer;
  int64_t ref_id = 0;
  std::string friend_name;
};
void to_json(ipc::ojson& j, const DueCustomer& d);

struct AutomationDue {
  Automation automation;
  std::vector<DueCustomer> customers;  // never empty
};

// A row of a candidate statement: the customer, the occasion, the friend.
struct DueCandidate {
  int64_t customer_id = 0;
  int64_t ref_id = 0;
  std::string friend_name;
};

using CustomerMap = std::unordered_map<int64_t, const CrmCustomer*>;
// By id; an id met twice keeps its later row. The map points into `rows`.
CustomerMap due_customer_map(const std::vector<CrmCustomer>& rows);
// Customer id → the latest `sent_at` of a recipient row of that kind's campaigns.
Result<std::unordered_map<int64_t, int64_t>> last_sent_by_customer(sqlite3* conn, std::string_view kind);
// Birthday, win-back and welcome: the due test customer by customer.
std::vector<DueCustomer> due_entries_for_customers(const Automation& a, const std::vector<CrmCustomer>& rows,
                                                   const std::unordered_map<int64_t, int64_t>& last, int64_t now);
// Feedback, stamps and referral: the candidates whose customer is live and has a phone.
std::vector<DueCustomer> due_entries_from_candidates(const std::vector<DueCandidate>& candidates,
                                                     const CustomerMap& customers);

// The customer insight rows, as crm_customer_stats reads them; a parameter
// so a caller can see whether they were read.
using CrmRowsSource = std::function<Result<std::vector<CrmCustomer>>(sqlite3*, int64_t)>;
// The switched-on automations with at least one customer due now, in kind
// order. The insight rows are read once, and not at all while all are off.
Result<std::vector<AutomationDue>> automations_due_list(sqlite3* conn, int64_t now, const CrmRowsSource& crm_rows);

}  // namespace tv

namespace tv::ipc {

template <>
struct TsType<DueCustomer> {
  static constexpr std::string_view text = "CrmCustomer & { refId: number; friend: string }";
};

template <>
struct Record<AutomationDue> {
  static constexpr std::string_view name = "AutomationDue";
  static constexpr auto fields =
      std::tuple{req("automation", &AutomationDue::automation), req("customers", &AutomationDue::customers)};
};

}  // namespace tv::ipc
