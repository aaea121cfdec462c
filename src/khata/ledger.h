// The khata changed by hand: entries added, edited and deleted at the
// counter, a new customer's opening balance, and the clean-up that folds a
// customer's old entries into one carry-forward entry.
//
// Each change checks its input first, then makes every write (the entry,
// the balance move, the audit row, the outbox row, a tombstone) in one
// transaction of its own, recounts the customer's bills' dues through
// `dues` once its entries are all written (customers.h), and answers the
// customer's statement read after the commit. Call with `Db` locked and no
// transaction open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_customers.h"
#include "ipc/result_khata.h"
#include "khata/customers.h"

namespace tv {

// A TAKE or a GIVE from the khata screen, dated by its `timestamp` (up to a
// minute ahead of the clock) or now. The new entry is the one with the
// highest id in the answer, whatever its date: a back-dated payment is not
// the newest line, and its receipt is found by that id.
Result<CustomerLedger> ledger_entry_add(sqlite3* conn, const BillDues& dues, const LedgerInput& in);
// A new amount, note and date for an entry the khata made.
Result<CustomerLedger> ledger_entry_edit(sqlite3* conn, const BillDues& dues, int64_t id, int64_t amount_paise,
                                         std::string_view note, int64_t timestamp);
// Deletes an entry the khata made, leaving a tombstone when it has a cloud id.
Result<CustomerLedger> ledger_entry_delete(sqlite3* conn, const BillDues& dues, int64_t id);

// A new customer with an address and an opening balance owed (0 to one
// crore rupees), which is written as one TAKE with its audit row and moves
// the balance as every entry does.
struct NewCustomer {
  std::string_view name, phone, address;
  int64_t opening_paise = 0;
  std::string_view opening_note;
};
// The opening balance is checked first ("opening balance is wrong"), then the
// name and number as insert_customer checks them.
Status check_opening(int64_t opening_paise);
Result<CustomerLedger> customer_add_full(sqlite3* conn, const BillDues& dues, const NewCustomer& c);

// A ledger entry the khata may change: it exists and no bill made it.
struct EditableEntry {
  int64_t customer_id = 0;
  std::string kind;  // upper-cased
  int64_t amount_paise = 0;
  std::optional<int64_t> bill_id;
  std::optional<std::string> cloud_id;
};
// Not found without a row; "this entry belongs to a bill; change the bill
// instead" for a bill's entry.
Result<EditableEntry> editable_ledger_entry(sqlite3* conn, int64_t id);

// Deletes the entry row and, when it has a cloud id, writes its tombstone
// dated `now`. Moves no balance.
Status delete_ledger_entry_row(Tx& tx, int64_t id, const std::optional<std::string>& cloud_id, int64_t now);

// The customer's entries dated before the cutoff: all of them, and those a
// bill made.
Result<std::pair<int64_t, int64_t>> count_ledger_entries_before(sqlite3* conn, int64_t customer_id, int64_t cutoff);

// Replaces the customer's entries dated before the cutoff by carry-forward
// entries dated cutoff - 1 ms that together carry the difference between the
// stored balance and the entries kept (none when that is 0); the balance
// stays as stored. What an old bill still owes is carried by an entry of its
// own that names the bill, so the bill keeps its due; the rest is one entry
// of no bill (more only where owing entries of no bill sat between owing
// bills). The folded entries leave tombstones and no queued outbox rows.
// Refuses with "the entries changed meanwhile; look again" unless `expected`
// is the count of entries before the cutoff.
Result<CustomerLedger> ledger_clean(sqlite3* conn, const BillDues& dues, int64_t customer_id, int64_t cutoff,
                                    int64_t expected, std::string_view carry_note);

}  // namespace tv
