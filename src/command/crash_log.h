// The crash log: one line per fault in `crash.log` of the active shop's
// folder ("<ms>\t<version>\t<text>\n"), emptied first once it passes 64 KiB.
// A fault is an uncaught exception or a broken internal assumption; in the
// core it ends the work of its task, and the process goes on where it can.
#pragma once

#include <filesystem>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/version.h"

namespace tv {

// Set once; later calls do nothing. Also chains the terminate handler.
void install_crash_log(const std::filesystem::path& shop_dir);
std::optional<std::filesystem::path> crash_log_path();

// Points the log into `dir` for as long as it lives, then back to where it
// was: the seam that lets a test read the lines of its own faults.
class CrashLogRedirect {
 public:
  explicit CrashLogRedirect(const std::filesystem::path& dir);
  ~CrashLogRedirect();
  CrashLogRedirect(const CrashLogRedirect&) = delete;
  CrashLogRedirect& operator=(const CrashLogRedirect&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

// Writes one line for a fault text ("panicked at file:line:col:\nmessage").
void write_crash_line(std::string_view panic_text);
std::string panic_text(const std::source_location& where, std::string_view message);

// A broken internal assumption: thrown, caught at the task boundary, logged.
struct Panic : std::runtime_error {
  Panic(std::string msg, std::source_location where) : std::runtime_error(std::move(msg)), where(where) {}
  std::source_location where;
};
[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

}  // namespace tv
