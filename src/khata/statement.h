// The lines of a customer's khata statement: each entry with the running
// balance and the label of its bill. A rule on rows the caller read; no
// database access.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/result_khata.h"

namespace tv {

// +1 for TAKE and DEBIT, -1 for GIVE and CREDIT, 0 for any other type;
// the type is compared without regard to ASCII case.
int entry_sign(std::string_view type);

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

}  // namespace tv
