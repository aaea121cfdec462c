// The shop's customers and their udhaar (credit) ledger, the khata.
//
// Owns: `customers` and `udhaar_transactions`. A customer's `udhaar_paise`
// (what they owe) and `paid_paise` move only together with a ledger entry,
// through add_udhaar_entry. Call with `Db` locked; writers take the caller's
// `Tx&` and never begin their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/stored_bill.h"

namespace tv {

// The customer with this id, deleted ones too; none when no row has it.
Result<std::optional<Customer>> customer_by_id(sqlite3* conn, int64_t id);

// A sale to the customer: one more bill, last visit now, unsynced.
Status note_customer_bill(Tx& tx, int64_t customer_id, int64_t now);

// One ledger entry. "TAKE": credit given (the balance grows); "GIVE": money
// received against the balance (the balance shrinks, `paid_paise` grows).
struct UdhaarEntry {
  int64_t customer_id = 0;
  int64_t amount_paise = 0;  // above 0
  std::string_view type;     // "TAKE" or "GIVE"
  std::string_view note;     // "Bill", "Previous due", "Return", ...
  std::optional<int64_t> bill_id;
  int64_t now = 0;                // the entry's time and updated_at
  std::string_view device_id;     // this PC's install_id
  std::optional<std::string_view> device_code;  // for the "txn_" cloud id
};

// Inserts the entry with its "txn_" cloud id (NULL without a valid device
// code) and its 'txn' outbox row, and moves the customer's balance; the
// customer is marked unsynced. Answers the entry id.
Result<int64_t> add_udhaar_entry(Tx& tx, const UdhaarEntry& e);

}  // namespace tv
