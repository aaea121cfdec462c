// A customer's khata statement: each entry with the running balance and the
// label of its bill (statement_lines, a rule on rows the caller read), and
// the whole statement as the khata commands answer it. Read only; call
// customer_statement with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_khata.h"
#include "khata/customers.h"

namespace tv {

// One khata row, in statement order, with the cloud id of its bill.
struct StatementRow {
  int64_t id = 0;
  int64_t timestamp = 0;
  std::string type;
  int64_t amount_paise = 0;
  std::string note;
  std::optional<int64_t> bill_id;
  std::optional<std::string> bill_cloud_id;
};

// One ledger entry per row, in order, with the running balance from
// `opening_paise`; `kind` is the type with its ASCII letters upper-cased and
// `bill_label` is empty for a row without a bill.
std::vector<LedgerEntry> statement_lines(std::span<const StatementRow> rows, int64_t opening_paise,
                                           std::optional<std::string_view> device_code);

// How many of the newest entries the khata screen's answer holds.
inline constexpr int64_t kLedgerPage = 100;

// The customer's row (deleted or not) with the newest kLedgerPage entries,
// or with every entry from `from_ms` on (0: the whole ledger), newest first
// (by date, then id); the balance before the oldest of them, the last
// payment, the start of the present run of money owed and the usual days
// between payments, these three over the whole ledger. Its cost follows the
// entries answered, the payments and the present run of money owed, not
// the whole history. `reach_ms`: the page goes back at least to that date,
// so an entry just written with an old date is in it. Not found when no row
// has the id.
Result<CustomerLedger> customer_statement(sqlite3* conn, int64_t customer_id,
                                          std::optional<int64_t> from_ms = std::nullopt,
                                          std::optional<int64_t> reach_ms = std::nullopt);

}  // namespace tv
