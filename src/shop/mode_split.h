// Bill totals by payment mode: each bill under its own mode for what the
// counter took, and what a credit note paid under CREDIT_NOTE, so the modes
// add up to the bills' total.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ipc/result_bill.h"

namespace tv {

class ModeSplit {
 public:
  void add(const std::string& mode, int64_t total_paise, int64_t credit_paise);
  // `bills` bills at once: their sums, and `credit_note_paise` the sum of
  // their positive credits.
  void add_sums(const std::string& mode, int64_t bills, int64_t total_paise, int64_t credit_paise,
                int64_t credit_note_paise);
  // Largest total first; equal totals by mode.
  std::vector<ModeTotal> rows() const;

 private:
  std::map<std::string, ModeTotal> modes_;
};

}  // namespace tv
