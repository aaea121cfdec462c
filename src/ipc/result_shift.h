// The cash shift of the counter as the cash dialog reads it: `ShiftSummary`
// with its `CashMove` list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

// Amounts are whole paise, so 125.50 rupees is 12550, and `kind` tells the direction. Equality
// covers every member, so two moves that differ only in `id` are not equal.
struct CashMove {
  int64_t id = 0;
  int64_t at = 0;
  std::string kind;  // "IN" or "OUT"
  int64_t amount_paise = 0;
  std::string note;
  bool operator==(const CashMove&) const = default;
};

// Equality takes in `moves` with its order: the same moves listed in another order make two
// summaries unequal.
struct ShiftSummary {
  int64_t id = 0;
  int64_t opened_at = 0;
  // An optional, so a shift can carry no closing time without setting one date value aside for
  // that.
  std::optional<int64_t> closed_at;
  std::string opened_by;
  int64_t opening_paise = 0;
  int64_t bills = 0;
  int64_t sales_paise = 0;
  int64_t cash_sales_paise = 0;
  int64_t upi_card_paise = 0;
  int64_t udhaar_given_paise = 0;
  int64_t credit_note_paise = 0;
  int64_t cash_refunds_paise = 0;
  int64_t udhaar_received_paise = 0;
  int64_t cash_in_paise = 0;
  int64_t cash_out_paise = 0;
  int64_t expected_paise = 0;
  // An optional, so that a count of 0 paise stays distinct from no count at all.
  std::optional<int64_t> counted_paise;
  std::string note;
  std::vector<CashMove> moves;
  bool operator==(const ShiftSummary&) const = default;
};

}  // namespace tv

namespace tv::ipc {

// Pairs each JSON key with a pointer to its member. A member left out of the table still compiles
// but has no key here, and renaming a member leaves its key as it was.
template <>
struct Record<CashMove> {
  static constexpr std::string_view name = "CashMove";
  static constexpr auto fields =
      std::tuple{req("id", &CashMove::id), req("at", &CashMove::at), req("kind", &CashMove::kind),
                 req("amountPaise", &CashMove::amount_paise), req("note", &CashMove::note)};
};

// The two optional members are entered with `req` like the others. The elements of `moves` are
// described by the CashMove table above, so a new member of a move belongs there.
template <>
struct Record<ShiftSummary> {
  static constexpr std::string_view name = "ShiftSummary";
  static constexpr auto fields = std::tuple{
      req("id", &ShiftSummary::id),
      req("openedAt", &ShiftSummary::opened_at),
      req("closedAt", &ShiftSummary::closed_at),
      req("openedBy", &ShiftSummary::opened_by),
      req("openingPaise", &ShiftSummary::opening_paise),
      req("bills", &ShiftSummary::bills),
      req("salesPaise", &ShiftSummary::sales_paise),
      req("cashSalesPaise", &ShiftSummary::cash_sales_paise),
      req("upiCardPaise", &ShiftSummary::upi_card_paise),
      req("udhaarGivenPaise", &ShiftSummary::udhaar_given_paise),
      req("creditNotePaise", &ShiftSummary::credit_note_paise),
      req("cashRefundsPaise", &ShiftSummary::cash_refunds_paise),
      req("udhaarReceivedPaise", &ShiftSummary::udhaar_received_paise),
      req("cashInPaise", &ShiftSummary::cash_in_paise),
      req("cashOutPaise", &ShiftSummary::cash_out_paise),
      req("expectedPaise", &ShiftSummary::expected_paise),
      req("countedPaise", &ShiftSummary::counted_paise),
      req("note", &ShiftSummary::note),
      req("moves", &ShiftSummary::moves)};
};

}  // namespace tv::ipc
