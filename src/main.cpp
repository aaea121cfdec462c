// Process entry: windows where there is a display, otherwise (or with
// --serve) the same program on 127.0.0.1 for a browser.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boot/boot.h"
#include "platform/priority.h"
#include "shell/desktop/desktop.h"
#include "shell/process.h"
#include "shell/serve.h"

namespace {

// Serve mode's port when none is asked for: one fixed address from run to
// run keeps the page's browser storage (language, sign-in) across restarts.
constexpr uint16_t kDefaultServePort = 14210;

struct Options {
  bool serve = false;
  std::optional<uint16_t> port;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--serve") {
      o.serve = true;
    } else if (a == "--automation") {
      // WebDriver's start: the desktop program reads it from its arguments.
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || p < 0 || p > 65535) return false;
      o.port = static_cast<uint16_t>(p);
    } else {
      return false;
    }
  }
  return true;
}

bool has_display() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* s = std::getenv(v); s && *s) return true;
  return false;
}

// A token handed over by a restart of serve mode, taken once.
std::string inherited_token() {
  const char* t = std::getenv(tv::shell::kTokenEnv);
  std::string token = t ? t : "";
  ::unsetenv(tv::shell::kTokenEnv);
  bool ok = token.size() == 64 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
  return ok ? token : std::string();
}

// SIGTERM and SIGINT reach a thread of ours through a pipe (libraries may
// have started threads of their own before main, so a mask can't keep the
// signals from them): the server stops and the program closes as it does
// when its window closes.
int g_stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_stop_pipe[1], &c, 1);
}

void stop_on_signals(tv::shell::ServeShell& shell) {
  if (::pipe2(g_stop_pipe, O_CLOEXEC) != 0) return;
  std::thread([&shell] {
    char c;
    while (::read(g_stop_pipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    shell.stop();
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

int serve(std::optional<uint16_t> port) {
  std::signal(SIGPIPE, SIG_IGN);
  tv::States states;
  tv::shell::ServeShell shell(tv::shell::app_files(), tv::shell::app_acl(), inherited_token());
  auto dispatcher = tv::start(shell, states);
  if (!dispatcher) return 1;
  shell.attach(dispatcher->get());
  auto bound = shell.bind(port.value_or(kDefaultServePort));
  if (!bound && !port) bound = shell.bind(0);
  if (!bound) {
    std::fprintf(stderr, "tavrelon: %s\n", bound.error().message().c_str());
    tv::close_program(shell, states);
    return 1;
  }
  stop_on_signals(shell);
  std::printf("%s\n", shell.address().c_str());
  std::fflush(stdout);
  tv::start_chain_check(states);
  shell.run();
  if (shell.restart_requested()) {
    // Closed on this thread before the exec, so no checkpoint of the
    // database is cut short by the new image.
    tv::close_database(states);
    shell.run_again();
    std::fprintf(stderr, "tavrelon: the program could not be started again: %s\n", std::strerror(errno));
    std::_Exit(1);
  }
  tv::close_program(shell, states);
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // The shop's files are for this user alone, whatever makes them.
  ::umask(077);
  tv::platform::hold_freed_memory();
  tv::remove_browser_env();
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: tavrelon [--serve] [--port N] [--automation]\n");
    return 2;
  }
  if (!o.serve && has_display()) {
    if (auto code = tv::shell::run_desktop(std::vector<std::string>(argv, argv + argc))) return *code;
    std::fprintf(stderr, "tavrelon: no display could be opened; serving on 127.0.0.1 instead\n");
  }
  return serve(o.port);
}
