// The application handle: what the core asks of the shell (windows, events,
// restart). Desktop mode, serve mode and tests each provide one. Every
// method may be called from any thread; the shell moves work to its own
// thread where it has to.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

class ShellApi {
 public:
  virtual ~ShellApi() = default;

  // Maximise, show and focus `main` unless it is already visible.
  virtual void show_main_window() = 0;
  virtual bool has_window(std::string_view label) = 0;
  // Sends an event with a JSON payload to one window, or to all when empty.
  virtual Status emit(std::string_view window, std::string_view event, const std::string& payload_json) = 0;
  // The customer display: open (or focus) it, and close it.
  virtual Status open_display() = 0;
  virtual void close_display() = 0;
  // Closes the shop's database, then executes the program again (shop
  // switch); a real shell does not return from it.
  virtual void restart() = 0;
};

}  // namespace tv
