#include "base/dates.h"
#include "khata/statement.h"

#include <algorithm>

#include "db/settings.h"

#include "base/ids.h"
#include "base/money.h"
#include "base/text.h"

namespace tv {

std::vector<LedgerEntry> statement_lines(std::span<const StatementRow> rows, int64_t opening_paise,
                                         std::optional<std::string_view> device_code) {
  std::vector<LedgerEntry> entries;
  entries.reserve(rows.size());
  int64_t balance = opening_paise;
  for (const StatementRow& r : rows) {
    balance = add_sat(balance, entry_change(r.type, r.amount_paise));
    LedgerEntry e{.id = r.id,
                  .timestamp = r.timestamp,
                  .kind = ascii_upper(r.type),
                  .amount_paise = r.amount_paise,
                  .note = r.note,
                  .bill_id = r.bill_id,
                  .balance_after_paise = balance};
    if (r.bill_id) e.bill_label = bill_label(r.bill_cloud_id, *r.bill_id, device_code);
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {

// The payments of a customer through their own index: the first, the last
// and, when asked, how many, none of them reading the credits.
struct Payments {
  int64_t first = 0, last = 0, count = 0;
};

Result<Payments> payments_of(sqlite3* conn, int64_t customer_id, bool count) {
  constexpr std::string_view kWhere =
      " FROM udhaar_transactions INDEXED BY idx_udhaar_payments WHERE customer_id = ?1 AND "
      "upper(type) IN ('GIVE', 'CREDIT')";
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT (SELECT timestamp" + std::string(kWhere) +
                                          " ORDER BY timestamp LIMIT 1), (SELECT timestamp" + std::string(kWhere) +
                                          " ORDER BY timestamp DESC LIMIT 1), " +
                                          (count ? "(SELECT count(*)" + std::string(kWhere) + ")" : "0")));
  TV_TRY(bool row, st.bind(1, customer_id).step());
  if (!row) return Payments{};
  return Payments{st.col_int(0), st.col_int(1), st.col_int(2)};
}

// The start of the present run of money owed: walking back from the newest
// entry, whose balance after is the customer's, to the last one after which
// the balance stood at zero or below. Reads only that run.
Result<int64_t> due_since(sqlite3* conn, int64_t customer_id, int64_t balance) {
  if (balance <= 0) return 0;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT timestamp, type, amount_paise FROM udhaar_transactions "
                                      "INDEXED BY idx_udhaar_walk WHERE customer_id = ?1 "
                                      "ORDER BY timestamp DESC, id DESC"));
  st.bind(1, customer_id);
  int64_t after = balance, since = 0;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row || after <= 0) return since;
    since = st.col_int(0);
    after = sub_sat(after, entry_change(st.col_text(1), st.col_int(2)));
  }
}

}  // namespace

Result<CustomerLedger> customer_statement(sqlite3* conn, int64_t customer_id, std::optional<int64_t> from_ms,
                                          std::optional<int64_t> reach_ms) {
  CustomerLedger out;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT id, name, COALESCE(phone, ''), udhaar_paise, last_visit, bill_count, address "
                                  "FROM customers WHERE id = ?1"));
    TV_TRY(bool row, st.bind(1, customer_id).step());
    if (!row) return AppError::not_found();
    out.customer = KhataParty{.id = st.col_int(0),
                              .name = st.col_text(1),
                              .phone = st.col_text(2),
                              .balance_paise = st.col_int(3),
                              .last_visit = st.col_int(4),
                              .bill_count = st.col_int(5)};
    out.address = st.col_text(6);
  }
  TV_TRY(auto code, setting_get(conn, setting_key::kDeviceCode));
  // The newest page, or every entry from the period's start, oldest first.
  std::vector<StatementRow> rows;
  auto read_rows = [&](std::optional<int64_t> from) -> Status {
    rows.clear();
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT t.id, t.timestamp, t.type, t.amount_paise, t.note, t.bill_id, b.cloud_id "
                                  "FROM udhaar_transactions t LEFT JOIN bills b ON b.id = t.bill_id "
                                  "WHERE t.customer_id = ?1 AND t.timestamp >= ?2 "
                                  "ORDER BY t.timestamp DESC, t.id DESC LIMIT ?3"));
    st.bind(1, customer_id).bind(2, from.value_or(INT64_MIN)).bind(3, from ? int64_t{-1} : kLedgerPage);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      rows.push_back(StatementRow{.id = st.col_int(0),
                                  .timestamp = st.col_int(1),
                                  .type = st.col_text(2),
                                  .amount_paise = st.col_int(3),
                                  .note = st.col_text(4),
                                  .bill_id = st.col_int_opt(5),
                                  .bill_cloud_id = st.col_text_opt(6)});
    }
    std::reverse(rows.begin(), rows.end());
    return {};
  };
  TV_CHECK(read_rows(from_ms));
  // An entry just written with an older date than the page holds: the
  // answer reaches back to it (the newest id among equal dates is newer).
  if (!from_ms && reach_ms && !rows.empty() && rows.front().timestamp > *reach_ms) TV_CHECK(read_rows(reach_ms));
  // The newest entry leaves the customer's balance, so what the answered
  // entries moved gives the balance before the oldest of them.
  int64_t net = 0;
  for (const StatementRow& r : rows) net = add_sat(net, entry_change(r.type, r.amount_paise));
  const int64_t balance = out.customer.balance_paise;
  out.opening_paise = sub_sat(balance, net);
  std::optional<std::string_view> device_code;
  if (code) device_code = *code;
  out.entries = statement_lines(rows, out.opening_paise, device_code);

  // The running figures answer the whole history in one probe; while they
  // are stale the walks do.
  TV_TRY(std::optional<LedgerTotals> totals, ledger_totals(conn, customer_id));
  if (totals) {
    out.due_since = balance > 0 ? totals->owed_since : 0;
  } else {
    TV_TRY(out.due_since, due_since(conn, customer_id, balance));
  }
  TV_TRY(Payments paid, payments_of(conn, customer_id, !totals));
  if (totals) paid.count = totals->payments;
  out.last_paid_at = paid.last;
  if (paid.count >= 2) {
    const int64_t days = (paid.last - paid.first) / kDayMs;
    out.pays_every_days = std::max<int64_t>(1, days / (paid.count - 1));
  }
  std::reverse(out.entries.begin(), out.entries.end());
  return out;
}

}  // namespace tv
