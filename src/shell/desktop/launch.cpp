// The windows live in a program of their own beside this one, so that serve
// mode never maps GTK and WebKit (hundreds of libraries, bound at load).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/child.h"
#include "shell/desktop/desktop.h"

namespace tv::shell {

std::optional<int> run_desktop(const std::vector<std::string>& args) {
  const auto found = platform::program_beside_self({TAVRELON_DESKTOP_PROGRAM});
  if (!found) {
    std::fprintf(stderr, "tavrelon: cannot find %s beside this program\n", TAVRELON_DESKTOP_PROGRAM);
    return std::nullopt;
  }
  const std::string program = found->string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "tavrelon: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return std::nullopt;
}

}  // namespace tv::shell
