// The customer and khata commands. Each takes `Db` once, for the check of
// the acting user and the work: the khata needs the right `udhaar`; the
// counter's customer picker (search and add) is open to every user but not
// to a locked counter; the clean-up is the owner's.
#include "khata/commands.h"

#include "command/bind.h"
#include "khata/book.h"
#include "khata/customers.h"
#include "khata/ledger.h"
#include "khata/register.h"
#include "khata/statement.h"
#include "users/users.h"

namespace tv {

namespace {

// The right's name as lock_for receives it; the right itself goes along as a pointer to the Perms
// member in lock_udhaar.
constexpr std::string_view kUdhaar = "udhaar";
constexpr std::string_view kCustomers = "customers";

// Most commands below start here. A refusal comes back as an error, and TV_TRY in the command
// returns it before any transaction begins or any row is read.
Result<DbLock> lock_udhaar(Db& db, CounterSession& session) { return lock_for(db, session, kUdhaar, &Perms::udhaar); }

// The customer row and its outbox row are written in one transaction, so they are stored together
// or not at all. A refused name or number returns before the commit is reached.
Result<Customer> add_customer(Db& db, CounterSession& session, const std::string& name, const std::string& phone) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kCustomers));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Customer c, insert_customer(tx, name, phone));
  TV_CHECK(tx.commit());
  return c;
}

Result<CustomerLedger> add_customer_full(Db& db, CounterSession& session, BillDues& dues, const std::string& name,
                                         const std::string& phone, const std::string& address, int64_t opening_paise,
                                         const std::string& opening_note) {
  // The amount decides the gate. With an opening of 0 the command only needs an unlocked counter,
  // like add_customer; with 50000 paise it puts credit on the khata, so the udhaar right is
  // needed. No transaction is begun here, as customer_add_full takes the lock itself.
  TV_TRY(DbLock conn, opening_paise > 0 ? lock_udhaar(db, session) : lock_unlocked(db, session, kCustomers));
  return customer_add_full(conn, dues, NewCustomer{.name = name,
                                             .phone = phone,
                                             .address = address,
                                             .opening_paise = opening_paise,
                                             .opening_note = opening_note});
}

Result<CustomerLedger> update_customer(Db& db, CounterSession& session, int64_t id, const std::string& name,
                                       const std::string& phone, const std::string& address) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(update_customer_row(tx, id, name, phone, address));
  TV_CHECK(tx.commit());
  // The statement is read after the commit, so it shows the row as stored. An error from this read
  // comes when the change is already kept.
  return customer_statement(conn, id);
}

Result<std::vector<Customer>> search_customers(Db& db, CounterSession& session, const std::string& query) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kCustomers));
  return search_customer_rows(conn, query);
}

Result<CustomerPage> list_customers(Db& db, CounterSession& session, const CustomerFilter& filter) {
  TV_TRY(DbLock conn, lock_db(db));
  // A user without the udhaar right is not refused here: the right is passed on as a flag, and
  // list_customer_page gets to know whether the user holds it.
  TV_TRY(Perms perms, session_perms(session, conn));
  return list_customer_page(conn, filter, perms.udhaar);
}

Status delete_customer(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(delete_customer_row(tx, id));
  return tx.commit();
}

// The three entry commands hand on the lock and the writer of bill dues instead of a Tx, because a
// changed entry can change what the customer's bills owe.
Result<CustomerLedger> add_ledger_entry(Db& db, CounterSession& session, BillDues& dues, const LedgerInput& entry) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  return ledger_entry_add(conn, dues, entry);
}

Result<CustomerLedger> edit_ledger_entry(Db& db, CounterSession& session, BillDues& dues, int64_t id,
                                         int64_t amount_paise, const std::string& note, int64_t timestamp) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  return ledger_entry_edit(conn, dues, id, amount_paise, note, timestamp);
}

Result<CustomerLedger> delete_ledger_entry(Db& db, CounterSession& session, BillDues& dues, int64_t id) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  return ledger_entry_delete(conn, dues, id);
}

// Without from_ms the optional is passed on empty.
Result<CustomerLedger> customer_ledger(Db& db, CounterSession& session, int64_t id, std::optional<int64_t> from_ms) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  return customer_statement(conn, id, from_ms);
}

Result<KhataBook> khata_book_command(Db& db, CounterSession& session, const BookFilter& filter) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  return khata_book(conn, filter);
}

Status mark_reminded_command(Db& db, CounterSession& session, int64_t customer_id) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  return mark_reminded(conn, customer_id);
}

// Counting takes the udhaar right only, while clean_ledger, which takes the same customer and
// cutoff, is held to the owner.
Result<std::pair<int64_t, int64_t>> ledger_count_before(Db& db, CounterSession& session, int64_t customer_id,
                                                        int64_t cutoff) {
  TV_TRY(DbLock conn, lock_udhaar(db, session));
  return count_ledger_entries_before(conn, customer_id, cutoff);
}

Result<CustomerLedger> clean_ledger(Db& db, CounterSession& session, BillDues& dues, int64_t customer_id,
                                    int64_t cutoff, int64_t expected, const std::string& carry_note) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "deleting old entries"));
  return ledger_clean(conn, dues, customer_id, cutoff, expected, carry_note);
}

}  // namespace

// The quoted names stand for the parameters that follow Db, the session and, where there is one,
// BillDues, in the same order as in the function. Keep both orders alike: in add_customer both
// arguments are strings, so swapped names would still compile and put the phone in the name.
void register_khata_commands(CommandTable& t) {
  t.define("add_customer", bound(add_customer, "name", "phone"));
  t.define("add_customer_full",
           bound(add_customer_full, "name", "phone", "address", ranged("openingPaise", ipc::kAmount), "openingNote"));
  t.define("update_customer", bound(update_customer, "id", "name", "phone", "address"));
  t.define("search_customers", bound(search_customers, "query"));
  t.define("list_customers", bound(list_customers, "filter"));
  t.define("delete_customer", bound(delete_customer, "id"));
  t.define("add_ledger_entry", bound(add_ledger_entry, "entry"));
  t.define("edit_ledger_entry", bound(edit_ledger_entry, "id", ranged("amountPaise", ipc::kAmount), "note", "timestamp"));
  t.define("delete_ledger_entry", bound(delete_ledger_entry, "id"));
  t.define("customer_ledger", bound(customer_ledger, "id", "fromMs"));
  t.define("khata_book", bound(khata_book_command, "filter"));
  t.define("mark_reminded", bound(mark_reminded_command, "customerId"));
  t.define("ledger_count_before", bound(ledger_count_before, "customerId", "cutoff"));
  // The amounts and this count carry a limit from ipc through ranged; ids and times are bound by
  // name alone.
  t.define("clean_ledger", bound(clean_ledger, "customerId", "cutoff", ranged("expected", ipc::kCount), "carryNote"));
}

}  // namespace tv
