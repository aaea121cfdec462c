/*
 * Keeps each customer's stored balance in step with his ledger entries and works out from both
 * what his bills still owe. Writing an entry moves the balance by the entry's signed amount and
 * marks the customer, and a later recount clears the mark. The recount brings the running figures
 * on the entries up to date and takes from them a settled line, the total credit given less the
 * positive balance: credit below the line is paid, credit above it is owed. Where the figures
 * cannot be used, it walks the entries newest first instead. The dues leave through the function
 * pointers in BillDues, so entries and balance must be written before the recount, in the same
 * transaction.
 */
#include "khata/customers.h"

#include <algorithm>
#include <set>

#include "base/money.h"
#include "base/text.h"
#include "db/outbox.h"
#include "platform/clock.h"
#include "wa/queue.h"

namespace tv {

// An unknown kind is no error: its 0 makes the callers treat the entry as neither credit nor
// payment, so it moves no balance and covers no due.
int entry_sign(std::string_view kind) {
  const std::string t = ascii_upper(kind);
  if (t == "TAKE" || t == "DEBIT") return 1;
  if (t == "GIVE" || t == "CREDIT") return -1;
  return 0;
}

int64_t entry_change(std::string_view kind, int64_t amount_paise) {
  const int sign = entry_sign(kind);
  // The payment side is a saturating subtraction from 0, since plain negation of the lowest 64-bit
  // value would overflow. A GIVE of 500 gives -500.
  return sign > 0 ? amount_paise : sign < 0 ? sub_sat(0, amount_paise) : 0;
}

bool mobile_number_ok(std::string_view phone) {
  // The length is tested first, so phone[0] is not read from an empty view. A number with a
  // country prefix fails here on its length.
  if (phone.size() != 10 || phone[0] < '6' || phone[0] > '9') return false;
  for (char c : phone)
    if (!is_ascii_digit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The trimmed values are the ones checked, compared with stored numbers and written, so a number
// typed with spaces around it still clashes with the same number stored. All checks come before
// the first write.
Result<Customer> insert_customer(Tx& tx, std::string_view name_in, std::string_view phone_in) {
  const std::string_view name = trim_white_space(name_in);
  const std::string_view phone = trim_white_space(phone_in);
  if (name.empty()) return AppError::invalid("name is required");
  if (!mobile_number_ok(phone)) return AppError::invalid("enter a 10-digit mobile number");
  TV_TRY(Stmt held, Stmt::prepare(tx, "SELECT 1 FROM customers WHERE phone = ?1"));
  TV_TRY(bool taken, held.bind(1, phone).step());
  if (taken) return AppError::conflict("a customer with this mobile number already exists");
  const int64_t now = platform::now_ms();
  // A new customer's first profile is no edit: any later one wins over it.
  TV_TRY(Stmt ins, Stmt::prepare(tx, "INSERT INTO customers (name, phone, created_at, updated_at, profile_dirty, profile_at) "
                                     "VALUES (?1, ?2, ?3, ?3, 1, 0)"));
  TV_CHECK(ins.bind(1, name).bind(2, phone).bind(3, now).exec());
  // Must be read before outbox_add, because the outbox row is an insert too and would replace the
  // last row id of the connection.
  const int64_t id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(outbox_add(tx, "customer", id));
  // Reads the row back, so the answer also carries the balance, which the insert leaves to the
  // column's default.
  TV_TRY(auto c, customer_by_id(tx, id));
  if (!c) return AppError::not_found();
  return std::move(*c);
}

// A missing row is a success with an empty optional, and a NULL phone reads as an empty string.
Result<std::optional<Customer>> customer_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, name, COALESCE(phone, ''), udhaar_paise FROM customers WHERE id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<Customer>{};
  return std::optional<Customer>{
      Customer{.id = st.col_int(0), .name = st.col_text(1), .phone = st.col_text(2), .udhaar_paise = st.col_int(3)}};
}

// Touches no money: the credit part of a sale moves the balance through its ledger entry.
Status note_customer_bill(Tx& tx, int64_t customer_id, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE customers SET bill_count = bill_count + 1, last_visit = ?2, is_synced = 0, "
                                "updated_at = ?2 WHERE id = ?1"));
  return st.bind(1, customer_id).bind(2, now).exec();
}

// A backdated entry keeps its own date in `timestamp`, while `updated_at` is still `now`, so it
// counts as just changed. The row id is taken straight after the insert, before the cloud id and
// outbox writes that need it.
Result<int64_t> insert_ledger_entry(Tx& tx, const UdhaarEntry& e) {
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, note, "
                                 "bill_id, updated_at, device_id, mode) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  TV_CHECK(ins.bind(1, e.customer_id)
               .bind(2, e.amount_paise)
               .bind(3, e.type)
               .bind(4, e.timestamp.value_or(e.now))
               .bind(5, e.note)
               .bind(6, e.bill_id)
               .bind(7, e.now)
               .bind(8, e.device_id)
               .bind(9, e.mode)
               .exec());
  const int64_t id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(set_cloud_id(tx, "udhaar_transactions", id, "txn_", e.device_code));
  TV_CHECK(outbox_add(tx, "txn", id));
  return id;
}

Status move_customer_balance(Tx& tx, int64_t customer_id, int64_t balance_paise, int64_t paid_paise,
                             std::optional<int64_t> now) {
  // The amounts are added inside the SQL, so no balance read earlier can be written back stale. An
  // empty `now` arrives as NULL and leaves is_synced and updated_at alone, but dues_stale is set
  // either way.
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE customers SET udhaar_paise = udhaar_paise + ?2, paid_paise = paid_paise + ?3, "
                                "is_synced = CASE WHEN ?4 IS NULL THEN is_synced ELSE 0 END, "
                                "updated_at = COALESCE(?4, updated_at), dues_stale = 1 WHERE id = ?1"));
  TV_CHECK(st.bind(1, customer_id).bind(2, balance_paise).bind(3, paid_paise).bind(4, now).exec());
  // Both signs are tested to single out a payment coming in. A GIVE of 500 arrives as balance -500
  // and paid +500; taking that payment back arrives as +500 and -500, and a TAKE has paid 0, so
  // neither of these cancels reminders.
  if (paid_paise > 0 && balance_paise < 0) TV_CHECK(cancel_khata_reminders(tx, customer_id));
  return {};
}

// Taking an entry off negates both of its effects. Removing a GIVE of 300, whose change is -300
// and paid 300, moves the balance by +300 and the payments by -300.
Status move_entry_balance(Tx& tx, int64_t customer_id, std::string_view kind, int64_t amount_paise, int way,
                          std::optional<int64_t> now) {
  const int64_t change = entry_change(kind, amount_paise);
  const int64_t paid = entry_sign(kind) < 0 ? amount_paise : 0;
  if (way < 0) return move_customer_balance(tx, customer_id, sub_sat(0, change), sub_sat(0, paid), now);
  return move_customer_balance(tx, customer_id, change, paid, now);
}

// Stricter than entry_sign: only the exact words TAKE and GIVE pass, so DEBIT or lower case is
// refused, as is an amount of 0. Nothing is written before this check.
Result<int64_t> add_udhaar_entry(Tx& tx, const UdhaarEntry& e) {
  if (e.amount_paise <= 0 || (e.type != "TAKE" && e.type != "GIVE"))
    return AppError::invalid("wrong udhaar entry");
  TV_TRY(int64_t id, insert_ledger_entry(tx, e));
  TV_CHECK(move_entry_balance(tx, e.customer_id, e.type, e.amount_paise, +1, e.now));
  return id;
}

// Hands the balance out from the newest credit back. With a balance of 700 and credits of 500, 400
// and 300, newest first, the first owes 500, the second 200 and the third is never reached. An
// advance leaves nothing to hand out, and a credit with no positive amount is passed over.
std::vector<OpenCredit> open_credits(int64_t balance_paise, const std::vector<DueLine>& newest_first) {
  std::vector<OpenCredit> open;
  int64_t left = std::max<int64_t>(balance_paise, 0);
  for (const DueLine& e : newest_first) {
    if (left == 0) break;
    if (entry_sign(e.kind) <= 0) continue;
    const int64_t share = std::min(std::max<int64_t>(e.amount_paise, 0), left);
    if (share == 0) continue;
    left -= share;
    open.push_back({e.entry_id, e.bill_id, share});
  }
  return open;
}

namespace {

// Beyond this a running figure could overflow: the walks answer instead.
constexpr int64_t kFiguresMost = int64_t{1} << 60;

// A bill's share added to its due, the bills kept in the order first met.
void add_due(std::vector<BillDue>& bills, int64_t bill, int64_t share) {
  // A bill can have more than one credit entry; a further share is added to the first one, so the
  // writer gets one line per bill.
  auto same = std::find_if(bills.begin(), bills.end(), [&](const BillDue& d) { return d.bill_id == bill; });
  if (same == bills.end()) bills.push_back({bill, share});
  else same->due_paise = add_sat(same->due_paise, share);
}

// What restate_ledger found.
struct Restated {
  bool usable = false;    // every entry's figures hold
  bool kept = true;       // no entry's credit figure changed: only new entries
  // The running credit at the newest entry, from which recount_customer takes the settled line; it
  // stays 0 for a customer without entries.
  int64_t total_credit = 0;
  std::vector<int64_t> new_bills;  // bills of the entries new since the last restate
};

// The optionals hold the figures as stored before this restate. An empty `credit` is how an entry
// new since the last one is told apart.
struct FigureRow {
  int64_t id = 0, timestamp = 0, amount = 0;
  std::string kind;
  std::optional<int64_t> bill_id, credit, net, pays, owed;
};

// With both columns NULL the next restate starts from the first entry, and ledger_totals answers
// none until then.
Status drop_figures(Tx& tx, int64_t customer_id) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET ledger_from = NULL, ledger_offset = NULL WHERE id = ?1"));
  return st.bind(1, customer_id).exec();
}

// Works the running figures out again from where the triggers marked them
// stale (from the first entry when the balance moved without one), so they
// are the same whatever order the entries were written in.
Result<Restated> restate_ledger(Tx& tx, int64_t customer_id, int64_t balance) {
  TV_TRY(Stmt cs, Stmt::prepare(tx, "SELECT ledger_from, ledger_offset FROM customers WHERE id = ?1"));
  TV_TRY(bool found, cs.bind(1, customer_id).step());
  if (!found) return Restated{};
  std::optional<int64_t> from = cs.col_int_opt(0);
  const std::optional<int64_t> offset = cs.col_int_opt(1);
  Restated out;
  // The short way: with nothing marked stale, the newest entry alone shows whether the figures
  // still hold. A balance of 900 with a net of 700 fits a stored offset of 200. Without entries
  // the balance itself must equal the offset.
  if (!from && offset) {
    TV_TRY(Stmt newest, Stmt::prepare(tx, "SELECT run_credit, run_net FROM udhaar_transactions WHERE customer_id = ?1 "
                                          "ORDER BY timestamp DESC, id DESC LIMIT 1"));
    TV_TRY(bool row, newest.bind(1, customer_id).step());
    const bool held = !row || (!newest.col_null(0) && !newest.col_null(1));
    const int64_t net = row && held ? newest.col_int(1) : 0;
    if (held && sub_sat(balance, net) == *offset) {
      out.usable = true;
      out.total_credit = row ? newest.col_int(0) : 0;
      return out;
    }
  }
  // Arriving here unmarked means the short way failed, and without an offset there is no base to
  // build on; both call for every entry.
  if (!from || !offset) from = INT64_MIN;

  std::vector<FigureRow> rows;
  int64_t credit = 0, net = 0, pays = 0, owed = 0;
  bool has_prev = false;
  // Runs up to twice, so it resets rows and sums each time. The sums are seeded from the last
  // entry strictly before `since` and the rows start at `since`, so entries sharing one timestamp
  // are not split between seed and rows. If the seed entry lacks a figure, all entries are read.
  auto read = [&](int64_t since) -> Status {
    rows.clear();
    credit = net = pays = owed = 0;
    has_prev = false;
    if (since != INT64_MIN) {
      TV_TRY(Stmt prev, Stmt::prepare(tx, "SELECT run_credit, run_net, run_pays, owed_since FROM udhaar_transactions "
                                          "WHERE customer_id = ?1 AND timestamp < ?2 "
                                          "ORDER BY timestamp DESC, id DESC LIMIT 1"));
      TV_TRY(bool row, prev.bind(1, customer_id).bind(2, since).step());
      if (row && (prev.col_null(0) || prev.col_null(1) || prev.col_null(2) || prev.col_null(3))) since = INT64_MIN;
      else if (row) {
        credit = prev.col_int(0), net = prev.col_int(1), pays = prev.col_int(2), owed = prev.col_int(3);
        has_prev = true;
      }
    }
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, timestamp, type, amount_paise, bill_id, run_credit, run_net, run_pays, "
                                      "owed_since FROM udhaar_transactions WHERE customer_id = ?1 AND timestamp >= ?2 "
                                      "ORDER BY timestamp, id"));
    st.bind(1, customer_id).bind(2, since);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) return {};
      rows.push_back(FigureRow{.id = st.col_int(0), .timestamp = st.col_int(1), .amount = st.col_int(3),
                               .kind = st.col_text(2), .bill_id = st.col_int_opt(4), .credit = st.col_int_opt(5),
                               .net = st.col_int_opt(6), .pays = st.col_int_opt(7), .owed = st.col_int_opt(8)});
    }
  };
  TV_CHECK(read(*from));
  // The figures only hold while every amount and total stays far from the
  // 64-bit edge.
  auto net_of = [&]() -> std::optional<int64_t> {
    int64_t n = net;
    for (const FigureRow& r : rows) {
      // Each amount is bounded before it is added and the sum after, so n stays near 2^61 at the
      // most and cannot overflow on the way.
      if (r.amount > kFiguresMost || r.amount < -kFiguresMost) return std::nullopt;
      n += entry_change(r.kind, r.amount);
      if (n > kFiguresMost || n < -kFiguresMost) return std::nullopt;
    }
    return n;
  };
  std::optional<int64_t> total = net_of();
  // Returning `usable` false sends recount_customer to the walk over the entries.
  auto unusable = [&]() -> Result<Restated> {
    TV_CHECK(drop_figures(tx, customer_id));
    return Restated{};
  };
  if (!total || balance > kFiguresMost || balance < -kFiguresMost) return unusable();
  // The part of the balance that no entry explains. Entries that net 700 under a balance of 900
  // give 200, as if the customer had owed 200 before his first entry.
  int64_t d = balance - *total;
  // The balance moved without an entry: when each run of money owed began
  // changes all along.
  if (has_prev && d != *offset) {
    TV_CHECK(read(INT64_MIN));
    total = net_of();
    if (!total) return unusable();
    d = balance - *total;
  }

  TV_TRY(Stmt set, Stmt::prepare(tx, "UPDATE udhaar_transactions SET run_credit = ?2, run_net = ?3, run_pays = ?4, "
                                     "owed_since = ?5 WHERE id = ?1"));
  // The balance just before the first row read, needed to see whether that row begins a new run of
  // money owed.
  int64_t before = has_prev ? d + net : d;
  bool first = !has_prev;
  for (const FigureRow& r : rows) {
    const int sign = entry_sign(r.kind);
    credit += sign > 0 ? std::max<int64_t>(r.amount, 0) : 0;
    net += entry_change(r.kind, r.amount);
    pays += sign < 0 ? 1 : 0;
    const int64_t after = d + net;
    // The time the present run of debt began. With d 0, a TAKE of 500 at time 10 sets 10, a TAKE
    // at 20 keeps 10, a GIVE that clears the balance sets 0, and a TAKE at 40 sets 40. If money
    // was owed before any entry, `first` makes the first entry's time stand for the start.
    owed = after <= 0 ? 0 : (first || before <= 0) ? r.timestamp : owed;
    first = false;
    before = after;
    if (credit > kFiguresMost) return unusable();
    // An entry without a figure is new and only names its bill. A stored figure that no longer
    // matches means the credit before it changed, for instance by a backdated TAKE, so the old
    // settled line cannot be compared with the new one.
    if (!r.credit) {
      if (r.bill_id) out.new_bills.push_back(*r.bill_id);
    } else if (*r.credit != credit) {
      out.kept = false;
    }
    // Rows whose four figures already match are not written again; an empty figure never equals a
    // number, so new entries do get written.
    if (r.credit == credit && r.net == net && r.pays == pays && r.owed == owed) continue;
    TV_CHECK(set.reset());
    TV_CHECK(set.bind(1, r.id).bind(2, credit).bind(3, net).bind(4, pays).bind(5, owed).exec());
  }
  // Comes after all the entry updates, so the mark goes only once the figures are complete. The
  // offset stored here is what the short way and ledger_totals later test the balance against.
  TV_TRY(Stmt done, Stmt::prepare(tx, "UPDATE customers SET ledger_from = NULL, ledger_offset = ?2 WHERE id = ?1"));
  TV_CHECK(done.bind(1, customer_id).bind(2, d).exec());
  out.usable = true;
  out.total_credit = credit;
  return out;
}

// What the customer's bills of `bills` owe once `settled` of his credit
// given is settled, from the running credit figures of their own entries.
Result<std::vector<BillDue>> dues_of_bills(Tx& tx, int64_t customer_id, const std::set<int64_t>& bills,
                                           int64_t settled) {
  std::vector<BillDue> out;
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT type, amount_paise, run_credit FROM udhaar_transactions "
                                    "WHERE bill_id = ?1 AND customer_id = ?2"));
  for (int64_t bill : bills) {
    TV_CHECK(st.reset());
    st.bind(1, bill).bind(2, customer_id);
    int64_t due = 0;
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      if (entry_sign(st.col_text(0)) <= 0) continue;
      const int64_t amount = std::max<int64_t>(st.col_int(1), 0);
      // An entry covers the stretch of credit that ends at its run_credit. For 500 ending at 1200,
      // a settled line of 900 leaves 300 owed, one of 600 leaves the full 500 and one of 1300
      // leaves 0.
      due += std::clamp<int64_t>(st.col_int(2) - settled, 0, amount);
    }
    // A bill that owes 0 is listed too: write_named leaves unlisted bills as they are, so a bill
    // just paid would keep its old due.
    out.push_back({bill, due});
  }
  return out;
}

// The bills whose due can differ once the settled credit moves from `was`
// to `now`: those with a credit entry the move crosses.
Status bills_crossed(Tx& tx, int64_t customer_id, int64_t was, int64_t now, std::set<int64_t>& bills) {
  if (was == now) return {};
  const int64_t lo = std::min(was, now), hi = std::max(was, now);
  // SQLite refuses to prepare this statement if the index named by INDEXED BY is gone or cannot
  // serve the query, so the index and the query must change together. Entries ending at or below
  // `lo` were settled before the move and still are.
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT type, amount_paise, bill_id, run_credit FROM udhaar_transactions "
                                    "INDEXED BY idx_udhaar_run_credit WHERE customer_id = ?1 AND bill_id IS NOT NULL "
                                    "AND run_credit > ?2 ORDER BY run_credit"));
  st.bind(1, customer_id).bind(2, lo);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return {};
    const int64_t amount = st.col_int(1);
    if (entry_sign(st.col_text(0)) <= 0 || amount <= 0) continue;
    // Rows come by rising run_credit, so the first credit that begins at or past `hi` ends the
    // search. For a move from 300 to 800, a credit of 400 ending at 1000 begins at 600 and counts;
    // one of 500 ending at 1500 begins at 1000 and stops it.
    if (st.col_int(3) - amount >= hi) return {};
    bills.insert(st.col_int(2));
  }
}

// Every bill's due once `settled` of the credit given is settled: the bills'
// credit entries past that line, newest first, as the walk finds them.
Result<std::vector<BillDue>> dues_past(Tx& tx, int64_t customer_id, int64_t settled) {
  std::vector<BillDue> bills;
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT type, amount_paise, bill_id, run_credit FROM udhaar_transactions "
                                    "INDEXED BY idx_udhaar_run_credit WHERE customer_id = ?1 AND bill_id IS NOT NULL "
                                    "AND run_credit > ?2 ORDER BY run_credit DESC"));
  st.bind(1, customer_id).bind(2, settled);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return bills;
    // Payments carry the running credit as well and can pass the query's test, so the kind has to
    // be checked here.
    if (entry_sign(st.col_text(0)) <= 0) continue;
    const int64_t share = std::clamp<int64_t>(st.col_int(3) - settled, 0, std::max<int64_t>(st.col_int(1), 0));
    if (share == 0) continue;
    add_due(bills, st.col_int(2), share);
  }
}

// Every bill's due from the customer's entries read newest first until his
// balance is covered.
Result<std::vector<BillDue>> dues_from_walk(Tx& tx, int64_t customer_id, int64_t balance) {
  std::vector<DueLine> lines;
  if (balance > 0) {
    TV_TRY(Stmt st, Stmt::prepare(tx,
                                  "SELECT id, type, amount_paise, bill_id FROM udhaar_transactions "
                                  "WHERE customer_id = ?1 ORDER BY timestamp DESC, id DESC"));
    st.bind(1, customer_id);
    // Only as far back as the credits cover the balance: the older ones owe
    // nothing.
    int64_t covered = 0;
    // Payments read on the way are kept in `lines` but cover nothing; open_credits skips them.
    while (covered < balance) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      DueLine l{.entry_id = st.col_int(0), .kind = st.col_text(1), .amount_paise = st.col_int(2),
                .bill_id = st.col_int_opt(3)};
      if (entry_sign(l.kind) > 0) covered = add_sat(covered, std::max<int64_t>(l.amount_paise, 0));
      lines.push_back(std::move(l));
    }
  }
  std::vector<BillDue> bills;
  // A credit without a bill still uses up its share of the balance but gives no due.
  for (const OpenCredit& c : open_credits(balance, lines))
    if (c.bill_id) add_due(bills, *c.bill_id, c.pending_paise);
  return bills;
}

}  // namespace

Status recount_customer(Tx& tx, const BillDues& dues, int64_t customer_id) {
  // Tested first, so a missing writer leaves the figures and the mark untouched.
  if (!dues.write) return AppError::db("no writer of bill dues");
  TV_TRY(Stmt owed, Stmt::prepare(tx, "SELECT udhaar_paise, dues_credit FROM customers WHERE id = ?1"));
  TV_TRY(bool found, owed.bind(1, customer_id).step());
  if (!found) return {};
  const int64_t balance = owed.col_int(0);
  const std::optional<int64_t> was = owed.col_int_opt(1);
  TV_TRY(Restated r, restate_ledger(tx, customer_id, balance));
  std::optional<int64_t> settled;
  // Credit of 1200 with a balance of 500 means 700 is settled; an advance counts as 0, so all 1200
  // is. A balance above the credit makes this negative, and the clamps then let each credit owe
  // its full amount.
  if (r.usable) settled = r.total_credit - std::max<int64_t>(balance, 0);
  // The narrow way needs an old line to compare with, unchanged older figures and a writer that
  // leaves other bills alone; lacking one of these, every open bill is worked out.
  if (settled && was && r.kept && dues.write_named) {
    // Only new entries since the last recount: the bills they name and those
    // whose credit the settled line crossed are all whose dues can move.
    std::set<int64_t> bills(r.new_bills.begin(), r.new_bills.end());
    TV_CHECK(bills_crossed(tx, customer_id, *was, *settled, bills));
    TV_TRY(std::vector<BillDue> named, dues_of_bills(tx, customer_id, bills, *settled));
    TV_CHECK(dues.write_named(tx, customer_id, named));
  } else if (settled) {
    TV_TRY(std::vector<BillDue> open, dues_past(tx, customer_id, *settled));
    TV_CHECK(dues.write(tx, customer_id, open));
  } else {
    TV_TRY(std::vector<BillDue> open, dues_from_walk(tx, customer_id, balance));
    TV_CHECK(dues.write(tx, customer_id, open));
  }
  // The line is kept as the next recount's `was`. After a walk it is stored empty, so the next
  // recount cannot take the narrow way.
  TV_TRY(Stmt done, Stmt::prepare(tx, "UPDATE customers SET dues_stale = 0, dues_credit = ?2 WHERE id = ?1"));
  return done.bind(1, customer_id).bind(2, settled).exec();
}

Result<std::optional<LedgerTotals>> ledger_totals(sqlite3* conn, int64_t customer_id) {
  TV_TRY(Stmt cs, Stmt::prepare(conn, "SELECT udhaar_paise, ledger_from, ledger_offset FROM customers WHERE id = ?1"));
  TV_TRY(bool found, cs.bind(1, customer_id).step());
  // A set ledger_from means entries wait for a restate, and an empty ledger_offset that no figures
  // are in force.
  if (!found || !cs.col_null(1) || cs.col_null(2)) return std::optional<LedgerTotals>{};
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT run_net, run_pays, owed_since FROM udhaar_transactions "
                                      "WHERE customer_id = ?1 ORDER BY timestamp DESC, id DESC LIMIT 1"));
  TV_TRY(bool row, st.bind(1, customer_id).step());
  LedgerTotals t;
  if (row) {
    if (st.col_null(0) || st.col_null(1) || st.col_null(2)) return std::optional<LedgerTotals>{};
    t = LedgerTotals{.net = st.col_int(0), .payments = st.col_int(1), .owed_since = st.col_int(2)};
  }
  // Catches a balance moved without an entry: balance less net must still be the stored offset. A
  // customer without entries is tested with a net of 0.
  if (sub_sat(cs.col_int(0), t.net) != cs.col_int(2)) return std::optional<LedgerTotals>{};
  return std::optional<LedgerTotals>{t};
}

Status recount_marked_customers(Tx& tx, const BillDues& dues) {
  std::vector<int64_t> marked;
  {
    // The ids are gathered and the statement closed before the first recount, because each recount
    // clears dues_stale, the very column this query selects by.
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id FROM customers WHERE dues_stale = 1"));
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      marked.push_back(st.col_int(0));
    }
  }
  // The first failure ends the loop and goes to the caller, whose transaction holds the recounts
  // done so far.
  for (int64_t id : marked) TV_CHECK(recount_customer(tx, dues, id));
  return {};
}

// Clearing dues_credit leaves the next recount without its `was`, which rules out the narrow way;
// the running figures stay and can still be used.
Status mark_dues_stale(Tx& tx, int64_t customer_id) {
  // His bills may have changed beside his entries: the next recount reads all.
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET dues_stale = 1, dues_credit = NULL WHERE id = ?1"));
  return st.bind(1, customer_id).exec();
}

}  // namespace tv
