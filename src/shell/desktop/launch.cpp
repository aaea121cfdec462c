// The windows live in a program of their own beside this one, so that serve
// mode never maps GTK and WebKit (hundreds of libraries, bound at load).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/desktop/desktop.h"

namespace tv::shell {

std::optional<int> run_desktop(const std::vector<std::string>& args) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "tavrelon: cannot find this program's folder: %s\n", ec.message().c_str());
    return std::nullopt;
  }
  const std::string program = (self.parent_path() / TAVRELON_DESKTOP_PROGRAM).string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "tavrelon: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return std::nullopt;
}

}  // namespace tv::shell
