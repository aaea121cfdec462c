// A shell without windows or pages, for measuring the core on its own:
// nothing is shown and events go nowhere.
#pragma once

#include "command/shell_api.h"

namespace tv {

class HeadlessShell : public ShellApi {
 public:
  void show_main_window() override {}
  bool has_window(std::string_view) override { return false; }
  Status emit(std::string_view, std::string_view, const std::string&) override { return {}; }
  Status open_display() override { return AppError::invalid("no display in headless mode"); }
  void close_display() override {}
  void restart() override {}
};

}  // namespace tv
