// Desktop mode: GTK windows, each a WebKitGTK view of the application's own
// pages under tavrelon://localhost/, with the page interface given by a user
// script and the calls checked by the windows' permissions.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tv::shell {

// Runs the program with windows until its last window has closed. Nothing
// when no display can be opened (the caller serves instead).
std::optional<int> run_desktop(const std::vector<std::string>& args);

}  // namespace tv::shell
