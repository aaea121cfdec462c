// Process entry.
#include <cstdio>
#include <thread>

#include "app/commands.h"
#include "app/setup.h"
#include "shell/headless.h"

int main() {
  tv::remove_browser_env();
  tv::States states;
  tv::HeadlessShell shell;
  auto table = tv::build_command_table();
  if (auto st = tv::setup(shell, states); !st) {
    tv::report_setup_failure(st.error());
    return 1;
  }
  tv::Dispatcher dispatcher(table, states, shell);
  std::puts("tavrelon: shop opened; no window in this build, running headless");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
