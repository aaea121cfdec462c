#include "khata/statement.h"

#include "base/ids.h"
#include "base/text.h"

namespace tv {

int entry_sign(std::string_view type) {
  const std::string t = ascii_upper(type);
  if (t == "TAKE" || t == "DEBIT") return 1;
  if (t == "GIVE" || t == "CREDIT") return -1;
  return 0;
}

std::vector<LedgerEntry> statement_lines(std::span<const StatementRow> rows, int64_t opening_paise,
                                         std::optional<std::string_view> device_code) {
  std::vector<LedgerEntry> entries;
  entries.reserve(rows.size());
  int64_t balance = opening_paise;
  for (const StatementRow& r : rows) {
    balance += entry_sign(r.type) * r.amount_paise;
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

}  // namespace tv
