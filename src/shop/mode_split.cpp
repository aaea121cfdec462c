#include "shop/mode_split.h"

#include <algorithm>

#include "base/money.h"

namespace tv {

void ModeSplit::add(const std::string& mode, int64_t total_paise, int64_t credit_paise) {
  add_sums(mode, 1, total_paise, credit_paise, std::max<int64_t>(credit_paise, 0));
}

void ModeSplit::add_sums(const std::string& mode, int64_t bills, int64_t total_paise, int64_t credit_paise,
                         int64_t credit_note_paise) {
  ModeTotal& m = modes_.try_emplace(mode, ModeTotal{.mode = mode}).first->second;
  m.count += bills;
  m.total_paise = add_sat(m.total_paise, sub_sat(total_paise, credit_paise));
  if (credit_note_paise > 0) {
    ModeTotal& cn = modes_.try_emplace("CREDIT_NOTE", ModeTotal{.mode = "CREDIT_NOTE"}).first->second;
    cn.total_paise = add_sat(cn.total_paise, credit_note_paise);
  }
}

std::vector<ModeTotal> ModeSplit::rows() const {
  std::vector<ModeTotal> out;
  out.reserve(modes_.size());
  for (const auto& [name, m] : modes_) out.push_back(m);
  std::stable_sort(out.begin(), out.end(),
                   [](const ModeTotal& a, const ModeTotal& b) { return a.total_paise > b.total_paise; });
  return out;
}

}  // namespace tv
