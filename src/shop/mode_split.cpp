/*
 * Folds bills into a map of totals keyed by payment mode, then hands them out sorted. One bill is
 * a group of one, so both entries share the same split.
 */
#include "shop/mode_split.h"

#include <algorithm>

#include "base/money.h"

namespace tv {

void ModeSplit::add(const std::string& mode, int64_t total_paise, int64_t credit_paise, bool points) {
  const int64_t credit = std::max<int64_t>(credit_paise, 0);
  add_sums(mode, 1, total_paise, credit_paise, credit, points ? credit : 0);
}

void ModeSplit::add_sums(const std::string& mode, int64_t bills, int64_t total_paise, int64_t credit_paise,
                         int64_t credit_note_paise, int64_t points_paise) {
  ModeTotal& m = modes_.try_emplace(mode, ModeTotal{.mode = mode}).first->second;
  m.count += bills;
  // The mode keeps what the credit leaves: total 1000 with credit 300, of which 100 points, gives
  // 700 here, 200 under CREDIT_NOTE and 100 under POINTS. Those two parts add no bill to the
  // count.
  m.total_paise = add_sat(m.total_paise, sub_sat(total_paise, credit_paise));
  const int64_t points = std::clamp<int64_t>(points_paise, 0, std::max<int64_t>(credit_note_paise, 0));
  for (const auto& [name, paise] : {std::pair{"CREDIT_NOTE", credit_note_paise - points}, std::pair{"POINTS", points}}) {
    if (paise <= 0) continue;
    ModeTotal& part = modes_.try_emplace(name, ModeTotal{.mode = name}).first->second;
    part.total_paise = add_sat(part.total_paise, paise);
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
