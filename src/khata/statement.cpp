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


}  // namespace

Result<CustomerLedger> customer_statement(sqlite3* conn, int64_t customer_id) {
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
  std::vector<StatementRow> rows;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT t.id, t.timestamp, t.type, t.amount_paise, t.note, t.bill_id, b.cloud_id "
                                  "FROM udhaar_transactions t LEFT JOIN bills b ON b.id = t.bill_id "
                                  "WHERE t.customer_id = ?1 ORDER BY t.timestamp, t.id"));
    st.bind(1, customer_id);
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
  }
  int64_t net = 0;
  for (const StatementRow& r : rows) net = add_sat(net, entry_change(r.type, r.amount_paise));
  const int64_t balance = out.customer.balance_paise;
  out.opening_paise = sub_sat(balance, net);
  std::optional<std::string_view> device_code;
  if (code) device_code = *code;
  out.entries = statement_lines(rows, out.opening_paise, device_code);

  int64_t due_from = 0;
  std::vector<int64_t> paid_at;
  for (const LedgerEntry& e : out.entries) {
    if (e.balance_after_paise <= 0) due_from = 0;
    else if (due_from == 0) due_from = e.timestamp;
    if (entry_sign(e.kind) < 0) paid_at.push_back(e.timestamp);
  }
  out.due_since = balance > 0 ? due_from : 0;
  if (!paid_at.empty()) out.last_paid_at = paid_at.back();
  if (paid_at.size() >= 2) {
    const int64_t days = (paid_at.back() - paid_at.front()) / kDayMs;
    out.pays_every_days = std::max<int64_t>(1, days / static_cast<int64_t>(paid_at.size() - 1));
  }
  std::reverse(out.entries.begin(), out.entries.end());
  return out;
}

}  // namespace tv
