// The shop's customers and their udhaar (credit) ledger, the khata: the
// contract for billing, growth and the cloud download.
//
// Owns: `customers`, `udhaar_transactions`, `txn_tombstones` and
// `customer_reminders`; nothing else writes them. A customer's
// `udhaar_paise` (what they owe; below 0 an advance) and `paid_paise` move
// only together with a ledger entry, in the entry's transaction, by the one
// sign rule entry_sign; nothing recounts them from the entries. The cloud
// download (src/cloud/) also writes customers and entries, from cloud
// documents, by cloud id, by the same rule. A customer's `dues_stale` marks
// him for a recount of his bills' dues.
//
// Call with `Db` locked. Writers take the caller's `Tx&` and never begin
// their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/stored_bill.h"

namespace tv {

// +1 for TAKE and DEBIT (credit given), -1 for GIVE and CREDIT (payment
// received), 0 for any other kind; ASCII letter case does not count, nothing
// is trimmed. An entry moves `udhaar_paise` by sign × amount and, when the
// sign is -1, `paid_paise` by the amount.
int entry_sign(std::string_view kind);
// sign × amount, held to 64 bits.
int64_t entry_change(std::string_view kind, int64_t amount_paise);

// A mobile number as stored: exactly 10 ASCII digits, the first 6 to 9.
bool mobile_number_ok(std::string_view phone);

// A new customer with the name and number trimmed, and its 'customer' outbox
// row. Refuses an empty name ("name is required"), a number that is not a
// mobile number ("enter a 10-digit mobile number") and a number any row
// holds, deleted ones included (conflict); a refusal writes nothing.
Result<Customer> insert_customer(Tx& tx, std::string_view name, std::string_view phone);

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
  int64_t now = 0;                // updated_at, and the entry's time unless `timestamp`
  std::string_view device_id;     // this PC's install_id
  std::optional<std::string_view> device_code;  // for the "txn_" cloud id
  std::optional<int64_t> timestamp;             // the entry's date when not `now`
  std::string_view mode = "";  // a payment's "CASH", "UPI" or "OTHER"; empty when not asked
};

// Inserts the entry with its "txn_" cloud id (NULL without a valid device
// code) and its 'txn' outbox row. Checks nothing and moves no balance: the
// caller checks, moves the balance and writes any audit row. Answers the
// entry id, which is above every id the ledger gave before.
Result<int64_t> insert_ledger_entry(Tx& tx, const UdhaarEntry& e);

// insert_ledger_entry and the balance move of the entry; the customer is
// marked unsynced. Billing's writer.
Result<int64_t> add_udhaar_entry(Tx& tx, const UdhaarEntry& e);

// Moves the customer's balance and payments by these amounts, marking the
// row unsynced at `now`; none (an entry pulled from the cloud copy, which
// counts it already) leaves the row's sync marks. A payment that lowers the
// balance cancels the customer's queued khata reminders (wa/queue.h). The
// customer is marked for a recount of his bills' dues (recount_customer),
// which the end of the change runs once, after all its entries are written.
Status move_customer_balance(Tx& tx, int64_t customer_id, int64_t balance_paise, int64_t paid_paise,
                             std::optional<int64_t> now);
// Adds (way +1) or takes off (way -1) one entry's effect on its customer by
// entry_sign, through move_customer_balance.
Status move_entry_balance(Tx& tx, int64_t customer_id, std::string_view kind, int64_t amount_paise, int way,
                          std::optional<int64_t> now);

// What one bill of a customer still owes.
struct BillDue {
  int64_t bill_id = 0;
  int64_t due_paise = 0;
};
// Billing's writer of its bills' dues: these bills of the customer owe these
// amounts, and every other bill of his owes nothing. Takes the caller's Tx.
using BillDuesWriter = Status (*)(Tx& tx, int64_t customer_id, const std::vector<BillDue>& open);
// The state through which the khata reaches that writer; boot registers it.
struct BillDues {
  static constexpr const char* kStateKey = "bill_dues";
  BillDuesWriter write = nullptr;
  // These bills owe these amounts; the others are left as they are. Without
  // it every recount goes through `write`.
  BillDuesWriter write_named = nullptr;
};

// One ledger entry as the recount reads it.
struct DueLine {
  int64_t entry_id = 0;
  std::string kind;
  int64_t amount_paise = 0;
  std::optional<int64_t> bill_id;
};
// What of one credit entry is still owed.
struct OpenCredit {
  int64_t entry_id = 0;
  std::optional<int64_t> bill_id;
  int64_t pending_paise = 0;
};
// The customer's balance set against his credits with payments, returns and
// an advance settling the oldest first: what he still owes is the newest
// credits' share. `newest_first` is his entries newest first (by time, then
// id); answers the credits that still owe something, newest first. What of a
// positive balance no credit explains is owed by none of them.
std::vector<OpenCredit> open_credits(int64_t balance_paise, const std::vector<DueLine>& newest_first);

// Works the customer's bills' dues out again from his stored balance and his
// entries, writes them through `dues` and clears his mark. First brings his
// entries' running figures up to date (from the oldest entry written or
// changed since, or from the first when his balance moved without an entry).
// When only new entries came since the last recount and his credit figures
// held, only the bills they name and those whose credit the settled line
// crossed are worked out (`write_named`); otherwise every bill's due comes
// from the bills' credit entries past the settled line, or, when the figures
// do not hold, from his entries read newest first until his balance is
// covered. Refused without a writer; nothing for a customer with no row.
Status recount_customer(Tx& tx, const BillDues& dues, int64_t customer_id);
// recount_customer for every marked customer.
Status recount_marked_customers(Tx& tx, const BillDues& dues);
// Marks the customer for the recount: a pulled document changed his balance,
// his entries or his bills. That recount reads all his owing entries.
Status mark_dues_stale(Tx& tx, int64_t customer_id);

// The running figures at the customer's newest entry: his entries' net
// change, how many payments, and when the present run of money owed began
// (0: none owed).
struct LedgerTotals {
  int64_t net = 0, payments = 0, owed_since = 0;
};
// None while an entry was written or changed since the last recount, or his
// balance moved without an entry: the caller walks his entries then.
Result<std::optional<LedgerTotals>> ledger_totals(sqlite3* conn, int64_t customer_id);

}  // namespace tv
