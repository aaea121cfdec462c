/*
 * Pure rules over list elements: running balances for a statement, the channel choice, a report
 * order and a row filter. They keep no state between calls. `statement_lines` gets each row's
 * direction from `entry_sign`, and `crm_row_matches` turns segment names into codes through
 * `parse_segment`.
 */
#include "db/lists.h"

#include <bit>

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
    // From an opening 10000, a TAKE of 2500 gives 12500 and a GIVE of 4000 then gives 8500. A row
    // of unknown type adds 0 but still gets its line.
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

std::string_view wa_channel(std::string_view mode) { return mode == "cloud" ? "cloud" : "linked"; }

namespace {

// IEEE 754 totalOrder as a signed integer key: -0 before +0, NaNs at the ends.
int64_t total_order_key(double d) {
  auto bits = std::bit_cast<int64_t>(d);
  // For a negative number the shift yields all ones and then 0x7FFF…, so the XOR flips every bit
  // but the sign and larger magnitudes sort lower. -0 becomes -1, just below +0 at 0. Positive
  // numbers pass unchanged.
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

}  // namespace

bool stock_profit_order(const ProfitKey& a, const ProfitKey& b) {
  // A plain `<` on doubles would make a NaN equivalent to every number, which breaks the strict
  // weak ordering a sort requires.
  if (a.margin_pct && b.margin_pct) return total_order_key(*a.margin_pct) < total_order_key(*b.margin_pct);
  if (a.margin_pct || b.margin_pct) return a.margin_pct.has_value();
  return to_lower(a.name) < to_lower(b.name);
}

std::optional<int> parse_segment(std::string_view name) {
  static constexpr std::string_view kNames[] = {"vip", "new", "at_risk", "lost", "regular", "occasional", "no_visits"};
  // The position in `kNames` is the segment code itself, so reordering the names changes which
  // rows a filter keeps.
  for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
    if (name == kNames[i]) return i;
  return std::nullopt;
}

bool crm_row_matches(const CrmKey& row, std::string_view segment, std::string_view search) {
  if (segment == "udhaar") {
    if (row.udhaar_paise < 1) return false;
  } else if (segment == "birthday") {
    if (!row.birthday_soon) return false;
  } else if (!segment.empty()) {
    auto code = parse_segment(segment);
    // An unknown segment name keeps no row, rather than acting as no filter.
    if (!code || *code != row.segment) return false;
  }
  if (search.empty()) return true;
  return to_lower(row.name).find(search) != std::string::npos || row.phone.find(search) != std::string_view::npos;
}

}  // namespace tv
