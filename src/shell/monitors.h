// Where the customer display opens: full screen on a monitor other than the
// main window's, or as an ordinary window when there is no such monitor.
#pragma once

#include <optional>
#include <vector>

namespace tv::shell {

struct Monitor {
  int x = 0, y = 0;    // top-left corner in physical pixels
  double scale = 1.0;  // physical pixels per logical pixel
};

struct DisplayPlacement {
  bool fullscreen = false;
  size_t monitor = 0;  // index in the monitor list, when full screen
  int x = 0, y = 0;    // outer position in logical pixels, when full screen
};

// `main` is the main window's monitor, or nothing when it is not known.
DisplayPlacement place_display(const std::vector<Monitor>& monitors, const std::optional<Monitor>& main);

}  // namespace tv::shell
