// Where the customer display opens, given the monitors and the main window's.
#include <gtest/gtest.h>

#include "shell/monitors.h"

namespace tv::shell {
namespace {

// Runs place_display over a table of monitor lists and compares all four fields of each placement.
// With two monitors the display goes fullscreen on the one that isn't main's, or on index 0 when
// main's is unknown; with one or none it stays a window, index and corner zero.
TEST(ShellDisplay, PlacementByMonitors) {
  // The corner is divided by the scale: hidpi's 3840 at 2.0 becomes the logical x 1920 wanted
  // below.
  const Monitor left{0, 0, 1.0}, right{1920, 0, 1.0}, hidpi{3840, 0, 2.0};
  struct Case {
    const char* what;
    std::vector<Monitor> monitors;
    std::optional<Monitor> main;
    DisplayPlacement want;
  };
  const Case cases[] = {
      {"main on the first: the second", {left, right}, left, {true, 1, 1920, 0}},
      {"main moved to the second: the first", {left, right}, right, {true, 0, 0, 0}},
      {"one monitor: a window", {left}, left, {false, 0, 0, 0}},
      {"main's monitor unknown: the first", {left, right}, std::nullopt, {true, 0, 0, 0}},
      {"scaled monitor: logical corner", {left, hidpi}, left, {true, 1, 1920, 0}},
      {"no monitors: a window", {}, std::nullopt, {false, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto got = place_display(c.monitors, c.main);
    EXPECT_EQ(got.fullscreen, c.want.fullscreen) << c.what;
    EXPECT_EQ(got.monitor, c.want.monitor) << c.what;
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
  }
}

}  // namespace
}  // namespace tv::shell
