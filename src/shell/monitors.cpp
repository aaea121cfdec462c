/*
 * Takes the first monitor whose corner differs from the main one's; with `main` unknown, that is
 * the first in the list.
 */
#include "shell/monitors.h"

#include <cmath>

namespace tv::shell {

DisplayPlacement place_display(const std::vector<Monitor>& monitors, const std::optional<Monitor>& main) {
  for (size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    if (main && m.x == main->x && m.y == main->y) continue;
    double scale = m.scale > 0 ? m.scale : 1.0;
    // 1920 at scale 1.5 gives 1280.
    return {true, i, static_cast<int>(std::lround(m.x / scale)), static_cast<int>(std::lround(m.y / scale))};
  }
  return {};
}

}  // namespace tv::shell
