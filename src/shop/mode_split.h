// Bill totals by payment mode: each bill under its own mode for what the
// counter took, what a credit note paid under CREDIT_NOTE and what loyalty
// points paid under POINTS, so the modes add up to the bills' total.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/result_bill.h"

namespace tv {

// A column of a query over `bills b`: 1 when the bill's credit note was made
// from loyalty points (numbered "PTS-").
inline constexpr std::string_view kPointsPaid =
    "EXISTS (SELECT 1 FROM credit_notes pn WHERE pn.id = b.credit_note_id AND substr(pn.number, 1, 4) = 'PTS-')";

class ModeSplit {
 public:
  // `points`: the bill's credit note was made from loyalty points.
  void add(const std::string& mode, int64_t total_paise, int64_t credit_paise, bool points);
  // `bills` bills at once: their sums, `credit_note_paise` the sum of their
  // positive credits and `points_paise` the part of it points paid.
  void add_sums(const std::string& mode, int64_t bills, int64_t total_paise, int64_t credit_paise,
                int64_t credit_note_paise, int64_t points_paise);
  // Largest total first; equal totals by mode.
  std::vector<ModeTotal> rows() const;

 private:
  std::map<std::string, ModeTotal> modes_;
};

}  // namespace tv
