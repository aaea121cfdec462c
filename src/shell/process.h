// Starting the program afresh in place of the running one (a shop switch).
#pragma once

#include <string>
#include <vector>

namespace tv::shell {

// The variable through which serve mode hands its token across a restart.
inline constexpr const char* kTokenEnv = "TAVRELON_SERVE_TOKEN";

// Executes the program (the running one, or an update installed in its
// place: platform::restart_target) again with `args` (args[0] is its name); files and
// sockets of this run are closed. Returns only when that fails.
void reexec_self(const std::vector<std::string>& args);

}  // namespace tv::shell
